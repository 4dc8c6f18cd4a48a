#include "reportengine/ReportFile.h"
#include "reportengine/PdfExport.h"
#include "reportengine/ReportLayout.h"

#include "TempProgramFolder.h"

#include <QProcess>

#include "QtPrinters.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Rows held in memory, columns named ALIAS.FIELD.
class MemoryRows : public ReportRows {
public:
    QStringList columns;
    std::vector<std::vector<FormulaValue>> rows;
    QList<NamedFormula> formulas;

    void open() override { m_next = 0; }
    bool next() override {
        if (m_next >= rows.size())
            return false;
        m_current = rows[m_next++];
        return true;
    }
    int columnCount() const override { return int(columns.size()); }
    int fieldIndex(const QString& alias, const QString& field) const override {
        return int(columns.indexOf((alias + u'.' + field).toUpper()));
    }
    std::optional<QString> formulaText(const QString& name) const override {
        for (const NamedFormula& f : formulas)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return f.text;
        return std::nullopt;
    }
    std::optional<FormulaValue> parameter(const QString&) const override { return std::nullopt; }
    const FormulaValue& field(int index) const override { return m_current[size_t(index)]; }

private:
    size_t m_next = 0;
    std::vector<FormulaValue> m_current;
};

QString golden(const QString& name) {
    QFile file(QStringLiteral(CRPRINT_SOURCE_DIR "/tests/reportengine/golden/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

const char* kReport = R"xml(<report version="1" title="Promet">
  <formulas><formula name="FILTER">'Obdobje: marec 2024'+Chr(13)+'Enota: Ljubljana'+Chr(13)+'Stranke: vse'</formula></formulas>
  <groups><group expression="{T.GRP}" newPageAfter="false"/></groups>
  <sections>
    <section kind="reportHeader" height="12">
      <special x="0" y="0" width="100" height="6" bold="true" what="reportTitle"/>
      <formula x="0" y="6" width="100" height="5" canGrow="true" name="FILTER"/>
      <line x="0" y="11" width="190" height="0"/>
    </section>
    <section kind="pageHeader" height="6"><text x="0" y="0" width="50" height="5" bold="true">Stranka</text></section>
    <section kind="groupHeader" group="1" height="5"><field x="0" y="0" width="50" height="5" source="'Skupina ' &amp; {T.GRP}"/></section>
    <section kind="details" height="5">
      <field x="0" y="0" width="50" height="5" source="{T.NAME}"/>
      <field x="60" y="0" width="30" height="5" align="right" source="{T.AMOUNT}" format="#,##0.00"/>
    </section>
    <section kind="groupFooter" group="1" height="5">
      <field x="60" y="0" width="30" height="5" align="right" source="Sum({T.AMOUNT})" format="#,##0.00"/>
      <field x="100" y="0" width="20" height="5" source="Count({T.NAME})" format="0"/>
    </section>
    <section kind="reportFooter" height="5"><field x="60" y="0" width="30" height="5" align="right" source="Sum({T.AMOUNT})" format="#,##0.00"/></section>
    <section kind="pageFooter" height="5"><special x="150" y="0" width="40" height="5" align="right" what="pageNofM"/></section>
  </sections>
</report>)xml";

MemoryRows sampleRows(int perGroup) {
    MemoryRows rows;
    rows.columns = {QStringLiteral("T.GRP"), QStringLiteral("T.NAME"), QStringLiteral("T.AMOUNT")};
    for (const char* group : {"A", "B", "C"})
        for (int i = 1; i <= perGroup; ++i)
            rows.rows.push_back({FormulaValue(QString::fromLatin1(group)), FormulaValue(QStringLiteral("%1-%2").arg(QLatin1StringView(group)).arg(i)),
                                 FormulaValue(i * 1.5)});
    return rows;
}

TEST(Layout, GroupsSummariesPageBreaksAndPageNofM) {
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    MemoryRows rows = sampleRows(20);
    rows.formulas = report.formulas;
    LayoutContext context;
    context.title = report.title;
    const PageModel model = LayOutReport(report, rows, context);
    ASSERT_EQ(model.pages.size(), 2);
    const QString dump = model.dump();
    EXPECT_EQ(dump, golden(QStringLiteral("groups.txt"))) << dump.toStdString();
}

TEST(Layout, NewPageAfterAGroupAndAnEmptyReport) {
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    report.groups[0].newPageAfter = true;
    MemoryRows rows = sampleRows(2);
    rows.formulas = report.formulas;
    const PageModel model = LayOutReport(report, rows, LayoutContext());
    ASSERT_EQ(model.pages.size(), 4) << "one page per group, the report footer on a fourth";
    EXPECT_TRUE(model.dump().contains(QStringLiteral("\"Stran 2 od 4\"")));

    MemoryRows none;
    none.columns = rows.columns;
    none.formulas = report.formulas;
    const PageModel empty = LayOutReport(report, none, LayoutContext());
    ASSERT_EQ(empty.pages.size(), 1);
    EXPECT_TRUE(empty.dump().contains(QStringLiteral("\"0,00\""))) << "the report footer's total of no rows";
}

TEST(Layout, APdfHoldsTheTextsInReadingOrderWithTheFontsEmbedded) {
    TempProgramFolder folder;
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    MemoryRows rows = sampleRows(20);
    rows.formulas = report.formulas;
    LayoutContext context;
    context.title = report.title;
    const QString pdf = folder.filePath(QStringLiteral("promet.pdf"));
    WritePdf(LayOutReport(report, rows, context), pdf, report.title);

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))));
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    const QStringList fontLines = QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty());
    for (const QString& line : fontLines)
        EXPECT_TRUE(line.contains(QStringLiteral(" yes yes ")) || line.contains(QStringLiteral(" yes no "))) << line.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    const qsizetype title = all.indexOf(QStringLiteral("Promet"));
    const qsizetype a1 = all.indexOf(QStringLiteral("A-1 "));
    const qsizetype total = all.indexOf(QStringLiteral("945,00"));
    EXPECT_TRUE(title >= 0 && a1 > title && total > a1) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Stran 2 od 2")));
}

}  // namespace
