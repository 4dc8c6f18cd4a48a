#include "reportengine/Crpe.h"
#include "reportengine/MemoryRows.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportLayout.h"

#include "TestDatabases.h"

#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The summaries of a region (the outer group) in the page header (of the
// page's last row), in its header, in the details, in a contract's footer
// (the inner group), in its own footer and in the report's footer; beside them (but in the details, whose order in a
// contract the database chooses) the sum without a group, of the band's level.
const char* kReport = R"xml(<report version="1" title="Regije">
  <tables><table name="REGIJE" alias="D"><field name="REG" kind="text"/><field name="POG" kind="integer"/><field name="ZNESEK" kind="number"/></table></tables>
  <groups><group expression="{D.REG}"/><group expression="{D.POG}"/></groups><sections>
    <section kind="pageHeader" height="5"><text x="0" y="0" width="10" height="5">H</text>%1%2</section>
    <section kind="groupHeader" group="1" height="5">
      <field x="0" y="0" width="10" height="5" source="{D.REG}"/>%1%2</section>
    <section kind="details" height="5">
      <field x="0" y="0" width="10" height="5" source="{D.POG}" format="0"/>%1</section>
    <section kind="groupFooter" group="2" height="5"><text x="0" y="0" width="10" height="5">P</text>%1%2</section>
    <section kind="groupFooter" group="1" height="5"><text x="0" y="0" width="10" height="5">R</text>%1%2</section>
    <section kind="reportFooter" height="5"><text x="0" y="0" width="10" height="5">S</text>%1%2</section>
  </sections>
</report>)xml";

const char* kSummaries = R"xml(
      <field x="20" y="0" width="20" height="5" source="Sum({D.ZNESEK}, {D.REG})" format="0.00"/>
      <field x="40" y="0" width="20" height="5" source="Count({D.ZNESEK}, {d.reg})" format="0"/>
      <field x="60" y="0" width="20" height="5" source="Average({D.ZNESEK}, {D.REG})" format="0.00"/>
      <field x="80" y="0" width="20" height="5" source="Min({D.ZNESEK}, {D.REG})" format="0.00"/>
      <field x="100" y="0" width="20" height="5" source="Max({D.ZNESEK}, {D.REG})" format="0.00"/>
    )xml";

const char* kSum = R"xml(<field x="120" y="0" width="20" height="5" source="Sum({D.ZNESEK})" format="0.00"/>)xml";

ReportDefinition report() {
    return ParseReportXml(
        QString::fromUtf8(kReport).arg(QString::fromUtf8(kSummaries), QString::fromUtf8(kSum)).toUtf8(),
        QStringLiteral("regije.rpt"));
}

// Region A: contract 1 with 10 and 30, contract 2 with 20; region B:
// contract 3 with 5 and null, contract 4 with 7.
const QStringList kShown{
    QStringLiteral("H|12,00|2|6,00|5,00|7,00|72,00"),    QStringLiteral("A|60,00|3|20,00|10,00|30,00|0,00"),
    QStringLiteral("1|60,00|3|20,00|10,00|30,00"),       QStringLiteral("1|60,00|3|20,00|10,00|30,00"),
    QStringLiteral("P|60,00|3|20,00|10,00|30,00|40,00"), QStringLiteral("2|60,00|3|20,00|10,00|30,00"),
    QStringLiteral("P|60,00|3|20,00|10,00|30,00|20,00"), QStringLiteral("R|60,00|3|20,00|10,00|30,00|60,00"),
    QStringLiteral("B|12,00|2|6,00|5,00|7,00|60,00"),    QStringLiteral("3|12,00|2|6,00|5,00|7,00"),
    QStringLiteral("3|12,00|2|6,00|5,00|7,00"),          QStringLiteral("P|12,00|2|6,00|5,00|7,00|5,00"),
    QStringLiteral("4|12,00|2|6,00|5,00|7,00"),          QStringLiteral("P|12,00|2|6,00|5,00|7,00|7,00"),
    QStringLiteral("R|12,00|2|6,00|5,00|7,00|12,00"),    QStringLiteral("S||||||72,00"),
};

// The texts of each line, left to right, joined by "|".
QStringList shown(const PageModel& model) {
    QStringList lines;
    for (const Page& page : model.pages) {
        QMap<double, QMap<double, QString>> byTop;
        for (const PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Text)
                byTop[item.rect.top()][item.rect.left()] = item.text;
        for (const QMap<double, QString>& line : byTop)
            lines << QStringList(line.values()).join(u'|');
    }
    return lines;
}

TEST(GroupSummary, AnOuterGroupsSummariesWhereItsRowsAreNotAllRead) {
    MemoryRows rows;
    rows.columns = {QStringLiteral("D.REG"), QStringLiteral("D.POG"), QStringLiteral("D.ZNESEK")};
    const auto row = [&rows](const char* region, int contract, std::optional<int> amount) {
        rows.rows.push_back({FormulaValue(QString::fromLatin1(region)), FormulaValue(qint64(contract)),
                             amount ? FormulaValue(qint64(*amount)) : FormulaValue()});
    };
    row("A", 1, 10);
    row("A", 1, 30);
    row("A", 2, 20);
    row("B", 3, 5);
    row("B", 3, std::nullopt);
    row("B", 4, 7);
    const PageModel model = LayOutReport(report(), rows, {});
    EXPECT_EQ(shown(model), kShown) << model.dump().toStdString();
}

class GroupSummaryRetrieved : public OnBothServers {};

// Read from the database, twice (the pass before the layout, then the layout).
TEST_P(GroupSummaryRetrieved, AnOuterGroupsSummariesFromTheDatabase) {
    QSqlQuery q(db().connection());
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE REGIJE (REG VARCHAR(2), POG INTEGER, ZNESEK NUMERIC(18,2))")));
    // Not in the groups' order: the rows are read sorted by them
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO REGIJE VALUES ('B', 4, 7), ('A', 2, 20), ('B', 3, NULL), ('A', 1, 10), "
                              "('B', 3, 5), ('A', 1, 30)")));
    QTemporaryDir dir;
    TCrpe engine;
    engine.Connect.ConnectionName = db().connectionName();
    engine.setDefinition(report(), dir.filePath(QStringLiteral("regije.rpt")));
    const PageModel model = engine.LayOut();
    EXPECT_EQ(shown(model), kShown) << model.dump().toStdString();
}

CRPRINT_ON_BOTH_SERVERS(GroupSummaryRetrieved);

}  // namespace
