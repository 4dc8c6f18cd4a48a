/*
 * Checks PercentOfSum, a value's share of the total of a group, of the whole report or of a
 * subreport. The main test fills a database table, lets the engine lay out the report and turns
 * the page items back into lines keyed by their position; one pass over these lines compares the
 * printed shares and adds them up per contract, region and report. The other tests lay out rows
 * held in memory and look at the texts alone, or at the error that a wrong argument raises. The
 * expected numbers follow from the few amounts entered, so a changed amount means working out the
 * shares again.
 */
#include "reportengine/Crpe.h"
#include "reportengine/FormulaError.h"
#include "reportengine/MemoryRows.h"
#include "reportengine/ReportCheck.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportLayout.h"

#include "QtPrinters.h"
#include "TestDatabases.h"

#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Amounts by region and contract; a details row shows its share of the
// contract's, the region's and the report's total, a contract's footer its
// share of the region's.
const char* kReport = R"xml(<report version="1" title="Deleži">
  <tables><table name="DELEZI" alias="D">
    <field name="REG" kind="text"/><field name="POG" kind="integer"/>
    <field name="ID" kind="integer"/><field name="ZNESEK" kind="number"/>
  </table></tables>
  <groups><group expression="{D.REG}"/><group expression="{D.POG}"/></groups>
  <sections>
    <section kind="groupHeader" group="1" height="5"><field x="0" y="0" width="20" height="5" source="{D.REG}"/></section>
    <section kind="details" height="5">
      <field x="0" y="0" width="10" height="5" source="{D.ID}" format="0"/>
      <field x="20" y="0" width="25" height="5" align="right" source="{D.ZNESEK}" format="0.00"/>
      <field x="50" y="0" width="25" height="5" align="right" source="PercentOfSum({D.ZNESEK}, {d.pog})" format="0.00"/>
      <field x="80" y="0" width="25" height="5" align="right" source="PercentOfSum({D.ZNESEK}, {D.REG})" format="0.00"/>
      <field x="110" y="0" width="25" height="5" align="right" source="PercentOfSum({D.ZNESEK})" format="0.00"/>
    </section>
    <section kind="groupFooter" group="2" height="5">
      <text x="0" y="0" width="10" height="5">Pogodba</text>
      <field x="20" y="0" width="25" height="5" align="right" source="Sum({D.ZNESEK})" format="0.00"/>
      <field x="80" y="0" width="25" height="5" align="right" source="PercentOfSum({D.ZNESEK}, {D.REG})" format="0.00"/>
    </section>
  </sections>
</report>)xml";

// The texts of the report's lines, by their left edge in the section, top to bottom.
QList<QMap<int, QString>> lines(const PageModel& model) {
    // The maps do the sorting: items with the same top edge form one line, lines come out from top
    // to bottom, and pages follow one another. Taking 10 off the left edge gives back the x of the
    // report definition, so a field designed at x="50" is found under key 50.
    QList<QMap<int, QString>> shown;
    for (const Page& page : model.pages) {
        QMap<double, QMap<int, QString>> byTop;
        for (const PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Text)
                byTop[item.rect.top()][int(std::lround(item.rect.left())) - 10] = item.text;  // the left margin
        shown += byTop.values();
    }
    return shown;
}

double percent(const QString& text) { return QString(text).replace(u',', u'.').toDouble(); }

class GroupPercent : public OnBothServers {};

// Each row's share of its contract and its region, printed; the shares of
// every group add up to 100; a group whose total is zero shows none.
TEST_P(GroupPercent, EachRowsShareOfItsGroupsTotal) {
    // The amounts give contract 1 a total of 50 and contract 2 one of 150, so region A has 200;
    // contracts 3 and 4 have 4 and 8, so region B has 12. Row 1 with 12.5 is thus 25 % of its
    // contract and 6.25 % of its region. Region C holds just a zero and a null, which leaves its
    // total at zero.
    QSqlQuery q(db().connection());
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TABLE DELEZI (REG VARCHAR(2), POG INTEGER, ID INTEGER, ZNESEK "
                              "NUMERIC(18,2))")));
    // Not in the groups' order: the rows are read sorted by them
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO DELEZI VALUES ('B', 4, 7, 2), ('A', 1, 1, 12.5), ('C', 5, 9, 0), ('B', 3, 4, 1), "
        "('A', 2, 3, 150), ('B', 4, 6, 2), ('A', 1, 2, 37.5), ('C', 5, 10, NULL), ('B', 3, 5, 3), ('B', 4, 8, 4)")));
    QTemporaryDir dir;
    TCrpe engine;
    engine.Connect.ConnectionName = db().connectionName();
    // The definition is parsed from the text above; the path only says where the report would lie,
    // and the test writes no file there.
    engine.setDefinition(ParseReportXml(QByteArray(kReport), QStringLiteral("delezi.rpt")),
                         dir.filePath(QStringLiteral("delezi.rpt")));
    const PageModel model = engine.LayOut();
    const QList<QMap<int, QString>> shown = lines(model);

    // id: of the contract, of the region
    const QMap<QString, QPair<QString, QString>> rows{
        {QStringLiteral("1"), {QStringLiteral("25,00"), QStringLiteral("6,25")}},
        {QStringLiteral("2"), {QStringLiteral("75,00"), QStringLiteral("18,75")}},
        {QStringLiteral("3"), {QStringLiteral("100,00"), QStringLiteral("75,00")}},
        {QStringLiteral("4"), {QStringLiteral("25,00"), QStringLiteral("8,33")}},
        {QStringLiteral("5"), {QStringLiteral("75,00"), QStringLiteral("25,00")}},
        {QStringLiteral("6"), {QStringLiteral("25,00"), QStringLiteral("16,67")}},
        {QStringLiteral("7"), {QStringLiteral("25,00"), QStringLiteral("16,67")}},
        {QStringLiteral("8"), {QStringLiteral("50,00"), QStringLiteral("33,33")}},
        {QStringLiteral("9"), {QString(), QString()}},
        {QStringLiteral("10"), {QString(), QString()}},
    };
    // The contracts' shares of their regions, in the order printed: 50 and 150 of 200, 4 and 8 of
    // 12, and an empty text for the contract in region C.
    const QStringList contracts{QStringLiteral("25,00"), QStringLiteral("75,00"), QStringLiteral("33,33"),
                                QStringLiteral("66,67"), QString()};
    QStringList seen, footers;
    // Running sums of the printed shares. Each is set back where its own group ends or the next
    // one starts, except ofReport, which runs through to the end.
    double ofContract = 0, ofRegion = 0, ofReport = 0, contractsOfRegion = 0;
    QString region;
    // Closes the region whose name is still in region, so it has to run before a new header
    // overwrites that name and the sums. The shares are added as printed, rounded to two decimals,
    // hence the tolerance; in region B they are 8.33 + 25.00 + 16.67 + 16.67 + 33.33.
    const auto regionEnds = [&] {
        if (region == QStringLiteral("C"))
            return;  // nothing to share
        EXPECT_NEAR(ofRegion, 100, 0.015) << region.toStdString();
        EXPECT_NEAR(contractsOfRegion, 100, 0.015) << region.toStdString();
    };
    for (const QMap<int, QString>& line : shown) {
        // The region's header band has a single field, while the contract's footer has three and a
        // row has five, so the number of texts tells a header from the rest.
        if (line.size() == 1) {  // a region's header
            // Before the first header there is no region to close.
            if (!region.isEmpty())
                regionEnds();
            region = line.first();
            ofRegion = contractsOfRegion = 0;
        } else if (line.value(0) == QStringLiteral("Pogodba")) {
            footers << line.value(80);
            // With a total of zero the rows show no share, so their sum stays 0 and must not be
            // held against 100.
            if (region != QStringLiteral("C")) {
                EXPECT_NEAR(ofContract, 100, 0.015) << "contract ending at " << seen.last().toStdString();
            }
            contractsOfRegion += percent(line.value(80));
            // The footer closes the contract, so the next row starts a new sum.
            ofContract = 0;
        } else {
            const QString id = line.value(0);
            seen << id;
            // An id missing from the table would give empty expected texts here; the comparison of
            // the ids after the loop catches such a row.
            EXPECT_EQ(line.value(50), rows.value(id).first) << "row " << id.toStdString();
            EXPECT_EQ(line.value(80), rows.value(id).second) << "row " << id.toStdString();
            ofContract += percent(line.value(50));
            ofRegion += percent(line.value(80));
            ofReport += percent(line.value(110));
        }
    }
    // No header follows the last region, so it is closed by hand.
    regionEnds();
    QStringList ids = rows.keys();
    // Both lists are sorted as text, because the order of rows within a contract is left to the
    // database. Being equal then means that each id was printed exactly once.
    seen.sort();
    ids.sort();
    EXPECT_EQ(seen, ids);
    EXPECT_EQ(footers, contracts);
    // Ten rows, each rounded by at most 0.005, can be off by 0.05 together.
    EXPECT_NEAR(ofReport, 100, 0.05) << model.dump().toStdString();
}

CRPRINT_ON_BOTH_SERVERS(GroupPercent);

// A report without groups gives each row's share of the report's total; a
// second argument that is no group's expression, or a text summed, is an
// error of the formula before a row is laid out.
TEST(GroupPercentFormula, OfTheReportAndWhatIsRefused) {
    // Builds a report with one field whose source is the given formula. Escaping keeps quotes and
    // angle brackets in the formula from breaking the XML attribute.
    const auto report = [](const QString& source) {
        return ParseReportXml(
            QStringLiteral(R"(<report version="1"><groups><group expression="{T.G}"/></groups><sections>
               <section kind="details" height="5"><field x="0" y="0" width="30" height="5" source="%1" format="0.00"/></section>
               </sections></report>)")
                .arg(source.toHtmlEscaped())
                .toUtf8(),
            QStringLiteral("t.rpt"));
    };
    // The values of T.X add up to 8, so the shares are 1/8, 3/8 and 4/8, or 12.50, 37.50 and
    // 50.00. T.G is the one group's expression; T.S is a real column too, but no group uses it.
    MemoryRows rows;
    rows.columns = {QStringLiteral("T.G"), QStringLiteral("T.X"), QStringLiteral("T.S")};
    for (int x : {1, 3, 4})
        rows.rows.push_back(
            {FormulaValue(QStringLiteral("g")), FormulaValue(qint64(x)), FormulaValue(QStringLiteral("s"))});
    QStringList texts;
    for (const Page& page : LayOutReport(report(QStringLiteral("PercentOfSum({T.X})")), rows, {}).pages)
        for (const PageItem& item : page.items)
            texts << item.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("12,50"), QStringLiteral("37,50"), QStringLiteral("50,00")}));

    // The second argument is a known column, so it is refused for not being a group's expression
    // and not as an unknown field.
    try {
        LayOutReport(report(QStringLiteral("PercentOfSum({T.X}, {T.S})")), rows, {});
        ADD_FAILURE() << "laid out";
    } catch (const EFormulaError& e) {
        EXPECT_EQ(e.problem(), QStringLiteral("PercentOfSum: drugi argument ni izraz nobene od skupin poročila"));
    }
    // Here the declared type is enough: no rows exist and compiling alone must refuse to sum a
    // text.
    DefinitionScope declared;
    declared.addField(QStringLiteral("T"), QStringLiteral("T"), {QStringLiteral("S"), QStringLiteral("text")});
    try {
        CompiledFormula::compile(QStringLiteral("PercentOfSum({T.S})"), QStringLiteral("polju"), declared);
        ADD_FAILURE() << "compiled";
    } catch (const EFormulaError& e) {
        EXPECT_TRUE(e.problem().startsWith(QStringLiteral("neujemanje tipov"))) << e.message().toStdString();
    }
}

// A subreport's percent is of its own rows' total, read twice for each main row.
TEST(GroupPercentFormula, InASubreportOfItsOwnRows) {
    const ReportDefinition report = ParseReportXml(QByteArray(R"xml(<report version="1">
  <sections><section kind="details" height="20"><subreport x="0" y="0" width="100" height="5" name="N"/></section></sections>
  <subreports><subreport name="N">
    <linkFields><linkField main="{P.ID}" sub="N.ID"/></linkFields>
    <sections><section kind="details" height="5">
      <field x="0" y="0" width="30" height="5" source="PercentOfSum({N.LOT})" format="0.00"/>
    </section></sections>
  </subreport></subreports>
</report>)xml"),
                                                   QStringLiteral("n.rpt"));
    MemoryRows rows;
    rows.columns = {QStringLiteral("P.ID")};
    rows.rows = {{FormulaValue(qint64(1))}, {FormulaValue(qint64(2))}};
    LayoutContext context;
    // Stands in for the subreport's query: it gets the link values of the current main row and
    // returns that row's orders. It builds a fresh set at each call and gives it away, so repeated
    // reading for the same main row finds the same rows.
    context.subreportRows = [](const SubreportDefinition&, const QList<QPair<QString, FormulaValue>>& links) {
        auto orders = std::make_unique<MemoryRows>();
        orders->columns = {QStringLiteral("N.ID"), QStringLiteral("N.LOT")};
        // The lots total 4 for the first main row and 8 for the second, which gives 25 and 75,
        // then 25, 25 and 50. Shares of a total over both main rows would be of 12 and come out
        // different.
        const QList<int> lots = links.value(0).second.number() == 1 ? QList<int>{1, 3} : QList<int>{2, 2, 4};
        for (int lot : lots)
            orders->rows.push_back({links.value(0).second, FormulaValue(qint64(lot))});
        return std::unique_ptr<ReportRows>(std::move(orders));
    };
    QStringList texts;
    for (const Page& page : LayOutReport(report, rows, context).pages)
        for (const PageItem& item : page.items)
            texts << item.text;
    EXPECT_EQ(texts, (QStringList{QStringLiteral("25,00"), QStringLiteral("75,00"), QStringLiteral("25,00"),
                                  QStringLiteral("25,00"), QStringLiteral("50,00")}));
}

}  // namespace
