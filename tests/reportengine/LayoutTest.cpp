/*
 * Checks how report definitions and rows become pages, and how pages become PDF files and a
 * painted preview. Most tests parse a small XML report, feed it rows from memory and compare the
 * dump of the page model with a golden file or with single texts and positions. The tests of the
 * output run the poppler tools on the PDF written, to read back text, fonts, pictures or a
 * rendered page, and some hold the result against what paintPage draws. Those tests therefore need
 * the tools and certain fonts installed. Expected numbers follow from the small helpers that make
 * the rows, so changing a helper affects several tests at once.
 */
#include "reportengine/MemoryRows.h"
#include "reportengine/PageModel.h"
#include "reportengine/PdfExport.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportLayout.h"
#include "reportengine/TrueTypeFont.h"

#include "TempProgramFolder.h"

#include <QProcess>

#include "Golden.h"
#include "QtPrinters.h"

#include <QFile>
#include <QMap>
#include <QPaintEngine>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A page dump as the golden file holds it; CRPRINT_UPDATE_GOLDEN=1 writes
// the dump there instead, for a change of layout made on purpose.
QString golden(const QString& name, const QString& dump) {
    return Golden(QStringLiteral("reportengine/golden/") + name, dump);
}

// Shared by several tests, which change the parsed definition instead of this text. It has one
// band of each kind; the FILTER formula gives three lines in a box 5 high, so it has to grow, and
// a line is designed right below it. Sum and Count stand in the group's footer and Sum again in
// the report's footer, where the same formula covers more rows.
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

// Rows come ready in the order of the groups. The amounts are 1.5, 3, 4.5 and so on: with 2 rows a
// group sums to 4.5, with 20 rows to 315 and the three groups to 945. Tests look for these totals
// as printed text.
MemoryRows sampleRows(int perGroup, const QList<NamedFormula>& formulas) {
    MemoryRows rows(formulas);
    rows.columns = {QStringLiteral("T.GRP"), QStringLiteral("T.NAME"), QStringLiteral("T.AMOUNT")};
    for (const char* group : {"A", "B", "C"})
        for (int i = 1; i <= perGroup; ++i)
            rows.rows.push_back({FormulaValue(QString::fromLatin1(group)),
                                 FormulaValue(QStringLiteral("%1-%2").arg(QLatin1StringView(group)).arg(i)),
                                 FormulaValue(i * 1.5)});
    return rows;
}

TEST(Layout, GroupsSummariesPageBreaksAndPageNofM) {
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    MemoryRows rows = sampleRows(20, report.formulas);
    LayoutContext context;
    context.title = report.title;
    const PageModel model = LayOutReport(report, rows, context);
    // Twenty rows a group make 3 * (5 + 20 * 5 + 5) = 330 mm of group bands, too much for one
    // page. The count is checked first so that a wrong number of pages stops the test before the
    // long comparison of dumps.
    ASSERT_EQ(model.pages.size(), 2);
    const QString dump = model.dump();
    EXPECT_EQ(dump, golden(QStringLiteral("groups.txt"), dump)) << dump.toStdString();
}

TEST(Layout, NewPageAfterAGroupAndAnEmptyReport) {
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    // Overrides the false in the XML. The break after the last group is made as well, which is why
    // the report footer gets a page to itself.
    report.groups[0].newPageAfter = true;
    MemoryRows rows = sampleRows(2, report.formulas);
    const PageModel model = LayOutReport(report, rows, LayoutContext());
    ASSERT_EQ(model.pages.size(), 4) << "one page per group, the report footer on a fourth";
    EXPECT_TRUE(model.dump().contains(QStringLiteral("\"Stran 2 od 4\"")));

    // Without rows there is still one page, and the sum over nothing prints as zero, not as an
    // empty text. The columns are set all the same, so that the names in the report's formulas can
    // be found.
    MemoryRows none(report.formulas);
    none.columns = rows.columns;
    const PageModel empty = LayOutReport(report, none, LayoutContext());
    ASSERT_EQ(empty.pages.size(), 1);
    EXPECT_TRUE(empty.dump().contains(QStringLiteral("\"0,00\""))) << "the report footer's total of no rows";
}

// Rows of tall details: three groups of three (two fit a page, not three),
// then a group longer than a page.
MemoryRows tallRows(const QList<NamedFormula>& formulas) {
    MemoryRows rows(formulas);
    rows.columns = {QStringLiteral("T.GRP"), QStringLiteral("T.NAME"), QStringLiteral("T.AMOUNT")};
    // The amounts count up from 1 in each group: the first three groups sum to 6 each and D to 36,
    // 54 in all, the total the test looks for.
    const QList<QPair<QString, int>> groups = {
        {QStringLiteral("A"), 3}, {QStringLiteral("B"), 3}, {QStringLiteral("C"), 3}, {QStringLiteral("D"), 8}};
    for (const auto& [group, count] : groups)
        for (int i = 1; i <= count; ++i)
            rows.rows.push_back({FormulaValue(group), FormulaValue(QStringLiteral("%1-%2").arg(group).arg(i)),
                                 FormulaValue(double(i))});
    return rows;
}

TEST(Layout, AKeptTogetherGroupStartsOnTheNextPageWhenItDoesNotFit) {
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    report.groups[0].keepTogether = true;
    // Details grow from 5 to 40 mm, so a group of three takes 5 + 120 + 5 = 130 mm, and the eight
    // rows of D alone take 320 mm. D cannot be kept whole on any page, so the layout has to break
    // it and still come to an end.
    for (ReportSection& s : report.sections)
        if (s.kind == ReportSection::Kind::Details)
            s.height = 40;
    MemoryRows rows = tallRows(report.formulas);
    const PageModel model = LayOutReport(report, rows, LayoutContext());
    const QString dump = model.dump();
    EXPECT_EQ(dump, golden(QStringLiteral("keep_together.txt"), dump)) << dump.toStdString();
    // Taking a group back leaves each row once and the totals right.
    for (const char* name : {"A-1", "B-3", "C-2", "D-8"})
        EXPECT_EQ(dump.count(QStringLiteral("\"%1\"").arg(QLatin1StringView(name))), 1) << name;
    EXPECT_TRUE(dump.contains(QStringLiteral("\"54,00\""))) << "the report total";
}

TEST(Layout, EachGroupCountsItsOwnPages) {
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    report.groups[0].newPageAfter = true;
    report.groups[0].resetPageNumber = true;
    // The last group is followed by a new page too, and a report footer would need that page, a
    // seventh one. Without the footer nothing is left to print there, so the page must not appear.
    report.sections.erase(
        std::remove_if(report.sections.begin(), report.sections.end(),
                       [](const ReportSection& s) { return s.kind == ReportSection::Kind::ReportFooter; }),
        report.sections.end());
    MemoryRows rows = sampleRows(60, report.formulas);  // two pages a group
    const PageModel model = LayOutReport(report, rows, LayoutContext());
    ASSERT_EQ(model.pages.size(), 6) << "no empty page after the last group";
    const QStringList expected = {QStringLiteral("Stran 1 od 2"), QStringLiteral("Stran 2 od 2")};
    // The page footer's text is the last item of a page. With two pages a group, the even indexes
    // are the groups' first pages, and both numbers, the page and the count, belong to the group
    // and not to the report.
    for (int p = 0; p < model.pages.size(); ++p)
        EXPECT_EQ(model.pages[p].items.last().text, expected[p % 2]) << "page " << p + 1;
}

TEST(Layout, ASubreportInItsSectionWithItsOwnTotal) {
    // The subreport's box is only 5 mm high, but its bands need 15 mm for the first main row (two
    // lots and the total) and 20 mm for the second. The line designed at y="10" lies below that
    // box, so the golden file also records where it ends up.
    ReportDefinition report = ParseReportXml(QByteArray(R"xml(<report version="1" title="Pogodbe">
  <sections>
    <section kind="details" height="12">
      <field x="0" y="0" width="40" height="5" source="{P.ID}" format="0"/>
      <subreport x="50" y="0" width="100" height="5" name="Orders"/>
      <line x="0" y="10" width="150" height="0"/>
    </section>
  </sections>
  <subreports><subreport name="Orders">
    <linkFields><linkField main="{P.ID}" sub="N.ID"/></linkFields>
    <sections>
      <section kind="details" height="5"><field x="0" y="0" width="30" height="5" source="{N.LOT}" format="#,##0.00"/></section>
      <section kind="reportFooter" height="5">
        <field x="0" y="0" width="30" height="5" bold="true" source="Sum({N.LOT})" format="#,##0.00"/>
        <field x="40" y="0" width="30" height="5" source="Count({N.LOT})" format="0"/>
      </section>
    </sections>
  </subreport></subreports>
</report>)xml"),
                                             QStringLiteral("pogodbe.rpt"));
    MemoryRows rows;
    rows.columns = {QStringLiteral("P.ID")};
    rows.rows = {{FormulaValue(1.0)}, {FormulaValue(2.0)}};
    LayoutContext context;
    // Called with the values of the link fields, here just P.ID. Row 1 gets the lots 11 and 12
    // with a total of 23, row 2 gets 21, 22 and 23 with a total of 66, so the lots of one row
    // cannot be mistaken for those of the other.
    context.subreportRows = [](const SubreportDefinition&, const QList<QPair<QString, FormulaValue>>& links) {
        auto orders = std::make_unique<MemoryRows>();
        orders->columns = {QStringLiteral("N.ID"), QStringLiteral("N.LOT")};
        const double id = links.value(0).second.number();
        for (int i = 1; i <= int(id) + 1; ++i)
            orders->rows.push_back({FormulaValue(id), FormulaValue(id * 10 + i)});
        // Ownership goes to the caller; the conversion to the base type makes the lambda return
        // what the context's function type asks for.
        return std::unique_ptr<ReportRows>(std::move(orders));
    };
    const QString dump = LayOutReport(report, rows, context).dump();
    EXPECT_EQ(dump, golden(QStringLiteral("subreport.txt"), dump)) << dump.toStdString();
}

TEST(Layout, APdfHoldsTheTextsInReadingOrderWithTheFontsEmbedded) {
    TempProgramFolder folder;
    ReportDefinition report = ParseReportXml(QByteArray(kReport), QStringLiteral("promet.rpt"));
    MemoryRows rows = sampleRows(20, report.formulas);
    LayoutContext context;
    context.title = QStringLiteral("Promet Šiška, čšž ČŠŽ");  // letters built of two glyphs in some fonts
    const QString pdf = folder.filePath(QStringLiteral("promet.pdf"));
    WritePdf(LayOutReport(report, rows, context), pdf, report.title);

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    // Also fails when the tool could not be started, so a machine without it shows up here and not
    // as an odd mismatch later.
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(
        QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2"))));
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    // The first two lines of the output are the column titles and the rule under them; what is
    // left is one line for each font.
    const QStringList fontLines =
        QString::fromUtf8(fonts.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty());
    // The columns for embedded, subset and Unicode map are printed as yes or no. The line must
    // have a yes followed by either answer.
    for (const QString& line : fontLines)
        EXPECT_TRUE(line.contains(QStringLiteral(" yes yes ")) || line.contains(QStringLiteral(" yes no ")))
            << line.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString all = QString::fromUtf8(text.readAllStandardOutput());
    const qsizetype title = all.indexOf(QStringLiteral("Promet"));
    // The space after A-1 keeps the search from stopping at A-10 to A-19.
    const qsizetype a1 = all.indexOf(QStringLiteral("A-1 "));
    // The report's total, three groups of 315, stands at the very end, so the three positions
    // found in rising order show that the text runs from the title through the rows to the footer.
    const qsizetype total = all.indexOf(QStringLiteral("945,00"));
    EXPECT_TRUE(title >= 0 && a1 > title && total > a1) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Stran 2 od 2")));
    EXPECT_TRUE(all.contains(QStringLiteral("Promet Šiška, čšž ČŠŽ")));

    // The embedded font subsets draw: poppler renders the pages without a complaint.
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), pdf,
                                              folder.filePath(QStringLiteral("page"))});
    // Rendering makes poppler load the fonts, which listing them does not. It can finish with code
    // 0 and still complain about a font, so its error output has to be empty too.
    ASSERT_TRUE(render.waitForFinished(30000));
    EXPECT_EQ(render.exitCode(), 0);
    EXPECT_EQ(render.readAllStandardError(), QByteArray());
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("page-1.png"))));
}

// Documents with the same glyphs in another order embed the same font
// program; another glyph gives another subset. Each reads back its own text.
TEST(Layout, DocumentsOfTheSameGlyphsShareTheirFontSubset) {
    TempProgramFolder folder;
    // Writes a page with one text, checks that the text reads back and returns the bytes of the
    // embedded font program. The checks inside are EXPECT because ASSERT returns without a value
    // and cannot be used in a function that returns one.
    const auto pdfOf = [&](const QString& name, const QString& text) -> QByteArray {
        PageModel model;
        PageItem item;
        item.rect = QRectF(20, 20, 150, 10);
        item.text = text;
        item.font.family = QStringLiteral("DejaVu Sans");
        model.pages.append(Page{{item}});
        const QString path = folder.filePath(name);
        WritePdf(model, path, name);
        QProcess extract;
        extract.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        EXPECT_TRUE(extract.waitForFinished(30000));
        // Trimming also takes off the form feed that pdftotext puts after a page.
        EXPECT_EQ(QString::fromUtf8(extract.readAllStandardOutput()).trimmed(), text);
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray pdf = file.readAll();
        // Length1 is the PDF key for the size of a TrueType font program. The slice runs from
        // there to the end of that stream, so the rest of its dictionary is compared along with
        // the data.
        const qsizetype program = pdf.indexOf("/Length1");
        return pdf.mid(program, pdf.indexOf("endstream", program) - program);  // the font program's stream
    };
    const QByteArray first = pdfOf(QStringLiteral("a.pdf"), QStringLiteral("Čebelica 123 €"));
    // Without this, two documents in which no font program was found would count as equal below.
    EXPECT_FALSE(first.isEmpty());
    // The same letters, digits, euro sign and space in another order, so the subset must not
    // depend on the order in which glyphs are used. The ž in the next text is the one glyph more
    // that has to change it.
    EXPECT_EQ(pdfOf(QStringLiteral("b.pdf"), QStringLiteral("€ 321 aČilebec")), first);
    EXPECT_NE(pdfOf(QStringLiteral("c.pdf"), QStringLiteral("Čebelica 123 € ž")), first);
}

TEST(Layout, AFontWithoutTrueTypeOutlinesStillMakesAPdf) {
    TempProgramFolder folder;
    ReportFont cff;
    cff.family = QStringLiteral("Nimbus Sans");  // an OpenType font with CFF outlines
    // Makes sure that the font found is of the kind this test is about. With a font that has
    // TrueType outlines, the text check below would pass without reaching the other way of writing
    // a PDF.
    ASSERT_EQ(TrueTypeFont::load(ReportQFont(cff)), nullptr) << "the font should have no TrueType outlines";
    PageModel model;
    PageItem text;
    text.rect = QRectF(20, 20, 150, 10);
    text.text = QStringLiteral("Izpisek stanja Čebelica");
    text.font = cff;
    model.pages.append(Page{{text}});
    const QString pdf = folder.filePath(QStringLiteral("cff.pdf"));
    WritePdf(model, pdf, QStringLiteral("CFF"));
    QProcess extract;
    extract.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(extract.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(extract.readAllStandardOutput()).contains(QStringLiteral("Izpisek stanja Čebelica")));
}

// What a painter is asked to draw, text by text, top to bottom.
class DrawnTexts : public QPaintDevice {
public:
    // The engine's map is ordered by baseline, so the lines come from top to bottom. Pieces drawn
    // on the same baseline are joined with a space, which gives the same line whether it was drawn
    // as a whole or word by word, as long as the words came from left to right.
    QStringList lines() const {
        QStringList shown;
        for (auto it = m_engine.texts.begin(); it != m_engine.texts.end(); ++it)
            shown << it.value().join(u' ');
        return shown;
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    // Describes an A4 sheet at 300 dpi, and the figures have to agree with each other: 210 mm are
    // 210 / 25.4 * 300 = 2480 pixels and 297 mm are 3508. Drawing code that scales by resolution
    // or by size then arrives at the same place.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return 2480;
            case PdmHeight:
                return 3508;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 300;
            case PdmDepth:
                return 32;
            case PdmWidthMM:
                return 210;
            case PdmHeightMM:
                return 297;
            default:
                return 1;
        }
    }

private:
    struct Engine : QPaintEngine {
        // A false here would keep the painter from becoming active, and nothing would be recorded.
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        // The baseline is rounded so that pieces whose heights differ by a tiny fraction still
        // land on the same line.
        void drawTextItem(const QPointF& p, const QTextItem& item) override { texts[qRound(p.y())] << item.text(); }
        Type type() const override { return User; }
        QMap<int, QStringList> texts;  // by the line's baseline
    };
    // Mutable because paintEngine is const but has to return a pointer through which the painter
    // can change the engine.
    mutable Engine m_engine;
};

// A long text in a narrow box: the preview (and printer) and the PDF break it
// at the same words, and every line of it is drawn.
TEST(Layout, PreviewAndPdfBreakATextAtTheSameWords) {
    TempProgramFolder folder;
    PageModel model;
    PageItem text;
    text.rect = QRectF(20, 20, 62, 60);
    text.text = QStringLiteral(
        "Izpisek je informativne narave. Vrednosti so izračunane po zadnjih znanih tečajih in se lahko razlikujejo "
        "od vrednosti ob poravnavi. Morebitna neskladja nam sporočite v 30 dneh od prejema izpiska.\nLep pozdrav, Kym "
        "d.d.");
    text.font.family = QStringLiteral("Arial");
    text.font.size = 9;
    // Justified lines get wider gaps between words, but they must break where the left-aligned
    // ones do.
    for (const ReportObject::Align align : {ReportObject::Align::Left, ReportObject::Align::Justify}) {
        text.align = align;
        // The page holds a copy of the item, so it is built anew after the alignment has changed.
        model.pages = {Page{{text}}};
        const QString pdf = folder.filePath(QStringLiteral("prelom.pdf"));
        WritePdf(model, pdf);
        QProcess extract;
        extract.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        ASSERT_TRUE(extract.waitForFinished(30000));
        QStringList written;
        // With -layout the tool pads lines with spaces to show positions. Collapsing them, and
        // dropping the blank lines, leaves the words alone, as the recording device has them.
        for (const QString& line : QString::fromUtf8(extract.readAllStandardOutput()).split(u'\n'))
            if (!line.trimmed().isEmpty())
                written << line.simplified();
        DrawnTexts device;
        QPainter painter(&device);
        paintPage(model, 0, painter);
        painter.end();
        // Guards the comparison that follows: a text that fitted in one or two lines would say
        // little about breaking.
        EXPECT_GE(written.size(), 5) << "a text of several lines";
        EXPECT_EQ(device.lines(), written);
    }
}

}  // namespace

namespace {

// The first page as the PDF prints it (rendered at 72 dpi) and as the
// preview paints it, on images of the same size.
std::pair<QImage, QImage> printedAndPreviewed(const PageModel& model, const TempProgramFolder& folder) {
    const QString pdf = folder.filePath(QStringLiteral("stran.pdf"));
    WritePdf(model, pdf);
    QProcess render;
    // Just the first page is rendered. At 72 dpi a pixel is one PDF point, the same scale that
    // at() uses.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                              QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                              QStringLiteral("-png"), pdf, folder.filePath(QStringLiteral("s"))});
    EXPECT_TRUE(render.waitForFinished(30000));
    // The file name carries a bare 1 as long as the document has fewer than ten pages; with more,
    // poppler pads the number with zeros.
    QImage printed(folder.filePath(QStringLiteral("s-1.png")));
    EXPECT_FALSE(printed.isNull()) << render.readAllStandardError().toStdString();
    // Taking the size from the rendered page and setting the same resolution makes a given pixel
    // mean the same spot in both images.
    QImage preview(printed.size(), QImage::Format_RGB32);
    preview.setDotsPerMeterX(int(72 / 0.0254));
    preview.setDotsPerMeterY(int(72 / 0.0254));
    // A new QImage has undefined content, and stray dark pixels would upset the checks for empty
    // areas.
    preview.fill(Qt::white);
    QPainter painter(&preview);
    paintPage(model, 0, painter);
    // Ends the painting before the image is copied into the result.
    painter.end();
    return {printed, preview};
}

// A page's pixel of millimetres from the body's corner (10 mm margins) at 72 dpi.
QPoint at(double x, double y) { return QPoint(int((10 + x) * 72 / 25.4), int((10 + y) * 72 / 25.4)); }

// Whether a pixel of the area is as asked.
bool anyPixel(const QImage& image, QRect area, const std::function<bool(QColor)>& is) {
    // Both edges of the area are included, and the search stops at the first hit. An empty area
    // has no such pixel and gives false.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (is(image.pixelColor(x, y)))
                return true;
    return false;
}

const QString kNote = QStringLiteral(
    "Izpisek je informativne narave. Vrednosti so izračunane po zadnjih znanih tečajih in se lahko razlikujejo od "
    "vrednosti ob poravnavi.");

// A report of one details section laid out for one row whose {T.NOTE} is `note`.
PageModel layOutNote(const char* sections, const QString& note) {
    // The given objects all go into one details band 30 mm high. The text starts as a QByteArray
    // because two plain character pointers could not be added with +.
    const ReportDefinition report = ParseReportXml(
        QByteArray(R"(<report version="1" title="Opombe"><sections><section kind="details" height="30">)") + sections +
            "</section></sections></report>",
        QStringLiteral("opombe.rpt"));
    MemoryRows rows(report.formulas);
    rows.columns = {QStringLiteral("T.NOTE")};
    rows.rows.push_back({FormulaValue(note)});
    return LayOutReport(report, rows, LayoutContext());
}

// A text that grows gets exactly the height of the lines the PDF draws, and
// what lies below it moves down by as much.
TEST(Layout, AGrowingTextTakesTheHeightOfTheLinesItIsDrawnIn) {
    TempProgramFolder folder;
    // The second field is designed at y="4", exactly where the first one's box ends. The line
    // break in the note starts a new line of its own, so both automatic and explicit breaks count
    // towards the height.
    const PageModel model = layOutNote(R"(
      <field x="0" y="0" width="62" height="4" size="9" canGrow="true" source="{T.NOTE}"/>
      <field x="0" y="4" width="62" height="4" source="'Konec'"/>)",
                                       kNote + QStringLiteral("\nLep pozdrav, Kym d.d."));
    ASSERT_EQ(model.pages.size(), 1);
    const PageItem& note = model.pages[0].items[0];
    const PageItem& below = model.pages[0].items[1];

    const QString pdf = folder.filePath(QStringLiteral("opombe.pdf"));
    WritePdf(model, pdf);
    QProcess extract;
    extract.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(extract.waitForFinished(30000));
    // Starting at -1 leaves that last line out of the count.
    int drawn = -1;  // the last line is "Konec"
    for (const QString& line : QString::fromUtf8(extract.readAllStandardOutput()).split(u'\n'))
        drawn += line.trimmed().isEmpty() ? 0 : 1;
    ASSERT_GE(drawn, 3) << "a text of several lines";

    // The font's line height is in points, the items are in millimetres, hence 25.4 / 72.
    const double lineHeight = TextLines(note.font).height * 25.4 / 72.0;
    // The height must be a whole number of lines with nothing added, and that number comes from
    // the PDF itself, not from the layout that chose the height.
    EXPECT_NEAR(note.rect.height(), drawn * lineHeight, 1e-6);
    EXPECT_NEAR(below.rect.top(), note.rect.bottom(), 1e-6) << "the next object starts where the text ends";
}

// A text that does not grow shows the lines whose baselines lie in its box:
// the rest is not on the page, so nothing is drawn over the rows below in
// the PDF or the preview.
TEST(Layout, ATextThatDoesNotGrowIsClippedToItsBox) {
    TempProgramFolder folder;
    // The same note goes into a box of 5 mm and one of 9 mm, side by side. The third field starts
    // at 20 mm, so there is an empty stretch under both boxes in which leftover lines would show.
    const PageModel model = layOutNote(R"(
      <field x="0" y="0" width="50" height="5" source="{T.NOTE}"/>
      <field x="100" y="0" width="50" height="9" source="{T.NOTE}"/>
      <field x="0" y="20" width="50" height="9" canGrow="true" source="'Konec'"/>)",
                                       kNote);
    ASSERT_EQ(model.pages.size(), 1);
    const QList<PageItem>& items = model.pages[0].items;
    ASSERT_EQ(items.size(), 3);
    struct Case {
        int item, lines;
    };
    // Item index and lines expected: the box 5 mm high has room for one baseline, the one 9 mm
    // high for two.
    for (const Case c : {Case{0, 1}, Case{1, 2}}) {
        SCOPED_TRACE(c.item);
        const PageItem& item = items[c.item];
        EXPECT_NEAR(item.rect.height(), c.item == 0 ? 5 : 9, 1e-9) << "the box keeps its height";
        // The cut is made in the layout: the item holds only the beginning of the note, so
        // whatever draws the page has no further text to draw.
        EXPECT_TRUE(kNote.startsWith(item.text) && item.text.size() < kNote.size()) << item.text.toStdString();
        const auto widthOf = [&item](const QString& word) { return TextAdvance(item.font, word); };
        // Breaks the shortened text again at the box's width in points, 50 * 72 / 25.4 = 141.7.
        // The note has no line break of its own, so there is one paragraph, and its lines are the
        // lines shown.
        const auto broken = BreakText(item.text, item.rect.width() * 72 / 25.4, widthOf(QStringLiteral(" ")), widthOf);
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_EQ(int(broken[0].lines.size()), c.lines);
    }

    const auto [printed, preview] = printedAndPreviewed(model, folder);
    // Counts a pixel as dark when its three channels sum to less than 300 of 765, so the pale
    // edges of smoothed letters are not taken for text.
    const auto dark = [](const QImage& image, QRect area) {
        return anyPixel(image, area, [](QColor c) { return c.red() + c.green() + c.blue() < 300; });
    };
    for (const QImage* image : {&printed, &preview}) {
        SCOPED_TRACE(image == &printed ? "pdf" : "preview");
        EXPECT_TRUE(dark(*image, QRect(at(0, 0), at(50, 4.5)))) << "the first line";
        // The areas checked for emptiness start half a millimetre below the box and end before the
        // next row, so that rounding to pixels does not bring in a neighbour.
        EXPECT_FALSE(dark(*image, QRect(at(0, 5.5), at(50, 19)))) << "nothing under the one-line box";
        EXPECT_TRUE(dark(*image, QRect(at(100, 4.5), at(150, 8.5)))) << "the second line of the taller box";
        EXPECT_FALSE(dark(*image, QRect(at(100, 9.5), at(150, 28)))) << "nothing under the taller box";
        EXPECT_TRUE(dark(*image, QRect(at(0, 20), at(50, 24)))) << "the row below";
    }
}

}  // namespace

namespace {

// A picture is taken as it was when its page was laid out: the batch writes
// a row's PDF while the next row's signatures replace the picture files.
TEST(Layout, APictureIsWrittenAsItWasWhenLaidOut) {
    TempProgramFolder folder;
    const QString file = folder.filePath(QStringLiteral("Podpis.png"));
    // Overwrites the same file at each call, as a later row's picture would. An ASSERT is possible
    // here because the lambda returns nothing.
    const auto paint = [&file](const QColor& colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(file));
    };
    paint(Qt::red);
    const ReportDefinition report = ParseReportXml(QByteArray(R"xml(<report version="1" title="Podpis">
  <sections><section kind="reportHeader" height="20"><picture x="0" y="0" width="20" height="10" file="Podpis.png"/></section></sections>
</report>)xml"),
                                                   folder.filePath(QStringLiteral("podpis.rpt")));
    MemoryRows rows(report.formulas);
    LayoutContext context;
    // The report names the picture without a folder; this is where it is looked up.
    context.pictureFolder = folder.path();
    const PageModel model = LayOutReport(report, rows, context);
    // The order is the point of the test: the file changes after the layout and before PdfDocument
    // runs. If the model kept only the file's name, the PDF would show blue.
    paint(Qt::blue);  // the next row's picture

    QFile pdf(folder.filePath(QStringLiteral("podpis.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(PdfDocument(model, report.title));
    pdf.close();
    QProcess extract;
    // Takes the embedded picture out of the PDF as it is stored, so the colour is not affected by
    // scaling or page rendering. The tool numbers its files from 000.
    extract.start(QStringLiteral("pdfimages"),
                  {QStringLiteral("-png"), pdf.fileName(), folder.filePath(QStringLiteral("slika"))});
    ASSERT_TRUE(extract.waitForFinished(30000));
    const QImage written(folder.filePath(QStringLiteral("slika-000.png")));
    ASSERT_FALSE(written.isNull()) << extract.readAllStandardError().toStdString();
    // The picture is a single colour, so one pixel near the middle stands for the whole.
    EXPECT_EQ(written.pixelColor(4, 4), QColor(Qt::red));
}

}  // namespace

namespace {

// Colours, frames and suppression as designed: a group's header with its
// name starting a new page, a footer hidden by its formula, a field hidden for some rows; the
// PDF and the preview paint the same colours where the layout put them.
TEST(Layout, ColoursFramesSuppressionAndNewPagesOfSections) {
    TempProgramFolder folder;
    const ReportDefinition report = ParseReportXml(QByteArray(R"xml(<report version="1" title="Barve">
  <groups><group expression="{T.GRP}"/></groups>
  <sections>
    <section kind="reportHeader" height="10"><text x="0" y="0" width="60" height="8" size="14" color="#c00000">Naslov</text></section>
    <section kind="groupHeader" group="1" height="6" newPageBefore="true">
      <field x="0" y="0" width="60" height="6" background="#ffff00" border="0.5" source="'Skupina ' &amp; {T.GRP}"/>
      <special x="70" y="0" width="20" height="6" what="groupName"/>
    </section>
    <section kind="details" height="5">
      <field x="0" y="0" width="40" height="5" source="{T.NAME}"/>
      <field x="50" y="0" width="30" height="5" align="right" suppressIf="{T.AMOUNT} &gt; 2" source="{T.AMOUNT}" format="0.00"/>
      <text x="90" y="0" width="20" height="5" suppress="true">skrito</text>
      <line x="0" y="5" width="80" height="0" lineWidth="1" color="#0000ff"/>
    </section>
    <section kind="groupFooter" group="1" height="5" suppressIf="{T.GRP} = 'B'" newPageAfter="true">
      <field x="50" y="0" width="30" height="5" align="right" source="Sum({T.AMOUNT})" format="0.00"/>
    </section>
    <section kind="reportFooter" height="5"><text x="0" y="0" width="30" height="5">Konec</text></section>
  </sections>
</report>)xml"),
                                                   folder.filePath(QStringLiteral("barve.rpt")));
    // Each group has the amounts 1.5 and 3. The field is hidden above 2, so only 1.50 is printed
    // in the rows, while the group's sum of 4.50 still includes the hidden 3.
    MemoryRows rows = sampleRows(2, report.formulas);
    const PageModel model = LayOutReport(report, rows, LayoutContext());
    const QString dump = model.dump();
    EXPECT_EQ(dump, golden(QStringLiteral("colours.txt"), dump)) << dump.toStdString();
    // A on the first page under the title, B and C each on a page of its own,
    // the report footer after C's footer on a fourth
    ASSERT_EQ(model.pages.size(), 4) << dump.toStdString();
    EXPECT_FALSE(dump.contains(QStringLiteral("skrito")));
    EXPECT_FALSE(dump.contains(QStringLiteral("\"3,00\""))) << "hidden where the amount is over 2";
    EXPECT_TRUE(dump.contains(QStringLiteral("\"1,50\"")));
    EXPECT_EQ(dump.count(QStringLiteral("\"4,50\"")), 2) << "the footers of A and C, not of B";
    // The group's name may be set to either side in the dump. Looking for the quoted name with the
    // alignment before it keeps texts such as 'Skupina A' or A-1 from matching.
    for (const char* group : {"A", "B", "C"})
        EXPECT_TRUE(dump.contains(QStringLiteral("right \"%1\"").arg(QLatin1StringView(group))) ||
                    dump.contains(QStringLiteral("left \"%1\"").arg(QLatin1StringView(group))))
            << "the group's name " << group;

    const auto [printed, preview] = printedAndPreviewed(model, folder);
    const auto reddish = [](const QImage& image, QRect area) {
        return anyPixel(image, area, [](QColor c) { return c.red() > 120 && c.green() < 90 && c.blue() < 90; });
    };
    for (const QImage* image : {&printed, &preview}) {
        SCOPED_TRACE(image == &printed ? "pdf" : "preview");
        // The positions follow from the bands: the title takes 0 to 10 mm and the group header 10
        // to 16, so 13 is its middle. At 55 mm the point lies inside the box, 60 wide, but to the
        // right of its short text, so it shows the plain background.
        EXPECT_EQ(image->pixelColor(at(55, 13)), QColor(255, 255, 0)) << "the header's background";
        EXPECT_TRUE(reddish(*image, QRect(at(0, 1), at(20, 7)))) << "the title's letters";
        // At x = 60 the point is on the right edge of the box, where only the frame can be dark.
        const QColor frame = image->pixelColor(at(60, 13));
        EXPECT_LT(frame.red() + frame.green() + frame.blue(), 200) << "the frame's right edge";
        // The line is at the bottom of the first row, 10 + 6 + 5 = 21 mm down. Ranges instead of
        // an exact colour allow for smoothing at its edges.
        const QColor line = image->pixelColor(at(40, 21));
        EXPECT_TRUE(line.blue() > 150 && line.red() < 120) << "the blue line under the first row";
    }
}

}  // namespace

namespace {

// The looks an object's formulas give it for each row, in the report's
// bands and a subreport's alike: the text's colour, the background and bold;
// an empty or null colour keeps the designed one.
TEST(Layout, ColoursAndBoldByFormulaForEachRow) {
    const ReportDefinition report = ParseReportXml(QByteArray(R"xml(<report version="1" title="Videz">
  <sections>
    <section kind="details" height="5">
      <field x="0" y="0" width="40" height="5" color="#0000ff" source="{T.NAME}"
             colorFormula="if {T.AMOUNT} &lt; 2 then '#c00000'" backgroundFormula="if {T.AMOUNT} &gt; 2 then '#ffff00' else ''"
             boldIf="{T.GRP} = 'B'"/>
    </section>
  </sections>
</report>)xml"),
                                                   QStringLiteral("videz.rpt"));
    MemoryRows rows = sampleRows(2, report.formulas);  // amounts 1.5 and 3 in each of A, B, C
    const PageModel model = LayOutReport(report, rows, LayoutContext());
    ASSERT_EQ(model.pages.size(), 1);
    // Puts each item into one short text, with + for bold, so that a single comparison covers the
    // colours, the order of the items and the absence of others.
    QStringList looks;
    for (const PageItem& item : model.pages[0].items)
        looks << (item.kind == PageItem::Kind::Rect
                      ? QString(QStringLiteral("fill ") + item.fill)
                      : QString(item.text + u' ' + item.color + QLatin1StringView(item.font.bold ? "+" : "")));
    // The first row of a group has 1.5: under 2, so its text is red, and the empty background adds
    // no rectangle. The second has 3: the colour formula has no else and gives null, so the
    // designed blue stays, and the yellow rectangle comes before the text so that it lies beneath
    // it. Only B is bold.
    EXPECT_EQ(
        looks,
        (QStringList{QStringLiteral("A-1 #c00000"), QStringLiteral("fill #ffff00"), QStringLiteral("A-2 #0000ff"),
                     QStringLiteral("B-1 #c00000+"), QStringLiteral("fill #ffff00"), QStringLiteral("B-2 #0000ff+"),
                     QStringLiteral("C-1 #c00000"), QStringLiteral("fill #ffff00"), QStringLiteral("C-2 #0000ff")}));
}

}  // namespace
