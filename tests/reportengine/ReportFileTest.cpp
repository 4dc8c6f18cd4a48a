/*
 * Checks reading, writing and refusing report files, and that the XML schema agrees with the
 * reader. The demo report serves as the known good input: its contents are compared with fixed
 * values, and it is written back, renumbered and extended in memory. Small XML texts supply the
 * bad input, first for the exact error messages and then for the reader and xmllint side by side.
 * Written files go to a temporary folder, so the demo report stays as it is.
 */
#include "reportengine/ReportFile.h"

#include "QtPrinters.h"
#include "TempProgramFolder.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// The source folder is joined on at compile time, so the tests find the report from whatever
// folder they are started in.
const QString kDemoReport = QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt");

TEST(ReportFile, ReadsTablesLinksFormulasSectionsAndSubreports) {
    const ReportDefinition r = ReadReportFile(kDemoReport);
    EXPECT_EQ(r.title, QStringLiteral("Seznam pogodb"));
    // The sizes of the tables, links, sections and subreports are asserted, not just expected,
    // because the lines after them index into these lists.
    ASSERT_EQ(r.data.tables.size(), 2);
    EXPECT_EQ(r.data.tables[1].alias, QStringLiteral("OSB"));
    EXPECT_EQ(r.data.tables[0].fields[3], (TableField{QStringLiteral("DAN"), QStringLiteral("date")}));
    ASSERT_EQ(r.data.links.size(), 1);
    EXPECT_EQ(r.data.links[0].join, TableLink::Join::LeftOuter);
    EXPECT_EQ(r.data.links[0].toField, QStringLiteral("SFOSB"));
    EXPECT_EQ(r.data.selection, QStringLiteral("{POG.IDPOG} > 0"));
    // The default of a parameter is kept as the text in the file and is not turned into a date
    // here.
    EXPECT_EQ(r.parameters[0].defaultValue, QStringLiteral("2024,03,01"));
    EXPECT_EQ(r.formulas[1].text, QStringLiteral("Trim({OSB.IME} & ' ' & {OSB.NZV})"));
    EXPECT_EQ(r.groups[0].expression, QStringLiteral("{POG.SFORG}"));
    ASSERT_EQ(r.sections.size(), 7);
    EXPECT_EQ(r.sections[2].kind, ReportSection::Kind::GroupHeader);
    EXPECT_EQ(r.sections[3].objects[3].align, ReportObject::Align::Right);
    EXPECT_EQ(r.sections[3].objects[3].format, QStringLiteral("dd.mm.yyyy"));
    EXPECT_TRUE(r.sections[0].objects[1].canGrow);
    ASSERT_EQ(r.subreports.size(), 1);
    EXPECT_EQ(r.subreports[0].name, QStringLiteral("Naročila"));
    EXPECT_EQ(r.subreports[0].links[0], (SubreportLink{QStringLiteral("{POG.IDPOG}"), QStringLiteral("NRC.IDPOG")}));
}

TEST(ReportFile, WritesBackAnEqualFile) {
    TempProgramFolder folder;
    const ReportDefinition original = ReadReportFile(kDemoReport);
    const QString copy = folder.filePath(QStringLiteral("Copy.rpt"));
    WriteReportFile(original, copy);
    const ReportDefinition again = ReadReportFile(copy);
    // The first comparison is of the definitions in memory, the second of the text made from them.
    EXPECT_TRUE(again == original);
    EXPECT_EQ(ReportXml(again), ReportXml(original));
}

// The reader numbers the objects in the file's order, the subreports' after
// the report's; the file holds no ids, so one written back reads the same.
TEST(ReportFile, ObjectsAreNumberedInTheFilesOrder) {
    const ReportDefinition report = ReadReportFile(kDemoReport);
    QList<int> ids;
    // The ids are gathered in the order the reader should have given them: section by section
    // through the report, then the same through each subreport.
    for (const ReportSection& section : report.sections)
        for (const ReportObject& o : section.objects)
            ids << o.id;
    for (const SubreportDefinition& sub : report.subreports)
        for (const ReportSection& section : sub.sections)
            for (const ReportObject& o : section.objects)
                ids << o.id;
    // Without a minimum count, the loop below would pass on an empty list.
    ASSERT_GE(ids.size(), 10);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], i + 1);
    // The ids are worked out anew on reading, so they must not reach the XML. The leading space
    // limits the match to an attribute whose name starts with id.
    EXPECT_FALSE(ReportXml(report).contains(" id=")) << "ids are not in the file";

    // An object of no id, and a copy after its original, get the next free ones
    ReportDefinition edited = report;
    // The new object pushes the former first one, which has id 1, to index 1. Having no id itself,
    // it gets the first free one, the old count plus 1.
    edited.sections[0].objects.prepend(ReportObject{});
    // The copy brings along the id of an object in section 1. It stands later in the order, so it
    // is the one renumbered, to the old count plus 2.
    edited.sections.last().objects << edited.sections[1].objects[0];
    NumberObjects(edited);
    EXPECT_EQ(edited.sections[0].objects[0].id, ids.size() + 1);
    EXPECT_EQ(edited.sections[0].objects[1].id, 1);
    EXPECT_EQ(edited.sections[1].objects[0].id, report.sections[1].objects[0].id) << "the original keeps its id";
    EXPECT_EQ(edited.sections.last().objects.last().id, ids.size() + 2);
}

TEST(ReportFile, RefusesWhatItDoesNotKnowNamingFileAndLine) {
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"not xml at all", "x.rpt, vrstica 1: Start tag expected."},
        {"<report version=\"1\">\n  <tables>\n    <tabel name=\"POG\"/>\n  </tables>\n</report>",
         "x.rpt, vrstica 3: neznan element <tabel>"},
        {"<report version=\"1\">\n<sections><section kind=\"details\" colour=\"red\"/></sections></report>",
         "x.rpt, vrstica 2: neznan atribut colour elementa <section>"},
        {"<report version=\"1\"><sections><section kind=\"middle\"/></sections></report>",
         "x.rpt, vrstica 1: kind=\"middle\" ni znano"},
        {"<report version=\"1\"><sections><section kind=\"groupHeader\"/></sections></report>",
         "x.rpt, vrstica 1: razdelek skupine potrebuje group=\"1\" ali več"},
        {"<report version=\"2\"/>", "x.rpt, vrstica 1: različica 2 ni znana"},
        {"<rapport/>", "x.rpt, vrstica 1: korenski element mora biti <report>"},
        {"<report version=\"1\"><links><link from=\"POG\" to=\"OSB.SFOSB\"/></links></report>",
         "x.rpt, vrstica 1: from=\"POG\" mora biti zapisano kot alias.polje"},
        {"<report version=\"1\"><sections><section><field x=\"a\" source=\"1\"/></section></sections></report>",
         "x.rpt, vrstica 1: x=\"a\" ni število"},
        {"<report version=\"1\"><tables>\n</report>", "x.rpt, vrstica 2: Opening and ending tag mismatch."},
        {"<report version=\"1\" marginTop=\"nan\"/>", "x.rpt, vrstica 1: marginTop=\"nan\" ni število"},
        {"<report version=\"1\"><sections><section kind=\"groupHeader\" group=\"1e30\"/></sections></report>",
         "x.rpt, vrstica 1: group=\"1e+30\" ni celo število"},
    };
    for (const auto& c : cases) {
        try {
            ParseReportXml(QByteArray(c.xml), QStringLiteral("x.rpt"));
            // Reached only if the parser did not throw. It records a failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "accepted " << c.xml;
        } catch (const EReportFileError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.xml;
        }
    }
    // A file that cannot be opened raises the same exception type as one with bad contents.
    EXPECT_THROW(ReadReportFile(QStringLiteral("/nonexistent/Report.rpt")), EReportFileError);
}

// xmllint's verdict on a report file against the format's schema.
bool validBySchema(const QString& file, QString* complaint = nullptr) {
    // The arguments go to the program as a list, with no shell between, so spaces in a path need
    // no quoting.
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                           QStringLiteral(CRPRINT_SOURCE_DIR "/docs/report-format.xsd"), file});
    // Waiting fails if xmllint cannot be started or takes longer than 30 seconds, and that fails
    // the calling test whatever verdict it expected.
    EXPECT_TRUE(lint.waitForFinished(30000)) << "xmllint (libxml2-utils) runs";
    if (complaint)
        *complaint = QString::fromUtf8(lint.readAllStandardError());
    // The exit code has a meaning only after a normal exit, so both are checked.
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

// The schema an author's editor checks with takes every report shipped and
// every kind of thing the writer writes, and refuses what the reader refuses.
TEST(ReportFile, TheSchemaTakesWhatTheReaderTakes) {
    for (const QString& name :
         QDir(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report")).entryList({QStringLiteral("*.rpt")})) {
        QString complaint;
        EXPECT_TRUE(validBySchema(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/") + name, &complaint))
            << complaint.toStdString();
    }
    TempProgramFolder folder;
    // From here the demo report is filled with settings until the writer has to write nearly every
    // optional attribute, and the result goes to the schema and the reader.
    ReportDefinition r = ReadReportFile(kDemoReport);
    r.printer = QStringLiteral("PDF");
    r.page = PageSetup{QStringLiteral("A3"), true, 5, 6, 7, 8.5};
    r.data.sqlQuery = QStringLiteral("SELECT 1 AS X");
    r.groups[0].descending = r.groups[0].newPageAfter = r.groups[0].resetPageNumber = r.groups[0].keepTogether = true;
    ReportSection every;
    every.kind = ReportSection::Kind::GroupFooter;
    every.group = 1;
    every.keepTogether = every.suppress = every.newPageBefore = every.newPageAfter = true;
    every.suppressIf = QStringLiteral("{POG.IDPOG} = 'X'");
    // The loop makes one object of each kind by counting from 0 to Subreport, so a kind added
    // after Subreport would not be covered.
    for (int k = 0; k <= int(ReportObject::Kind::Subreport); ++k) {
        ReportObject o;
        o.kind = ReportObject::Kind(k);
        o.content = o.kind == ReportObject::Kind::Special ? QStringLiteral("pageNofM") : QStringLiteral("X");
        // So small a number is usually printed with an exponent; the schema and the reader must
        // both take the form the writer chooses.
        o.x = 1e-7;
        o.font = ReportFont{QStringLiteral("DejaVu Sans"), 8.5, true, true, true};
        o.align = ReportObject::Align::Justify;
        o.format = QStringLiteral("#,##0.00");
        o.canGrow = true;
        o.lineWidth = 0.5;
        // One colour has upper case hex digits and the next lower case, so both spellings are
        // tried.
        o.color = QStringLiteral("#C00000");
        o.background = QStringLiteral("#ffff00");
        o.border = 0.3;
        o.suppress = true;
        o.suppressIf = QStringLiteral("{POG.IDPOG} <> 'X'");
        o.colorFormula = QStringLiteral("if {POG.IDPOG} > 1 then '#c00000'");
        o.backgroundFormula = QStringLiteral("'#ffff00'");
        o.boldIf = QStringLiteral("{POG.IDPOG} > 2");
        every.objects << o;
    }
    r.sections << every;
    // One column with two rows. The last list runs parallel to the rows, and its true stands
    // beside the null string of the second row.
    r.savedData = SavedData{true,
                            {QStringLiteral("P.X")},
                            {QStringLiteral("number")},
                            {{QStringLiteral("1")}, {QString()}},
                            {{false}, {true}}};
    const QString written = folder.filePath(QStringLiteral("Vse.rpt"));
    WriteReportFile(r, written);
    QString complaint;
    EXPECT_TRUE(validBySchema(written, &complaint)) << complaint.toStdString();
    // The texts are compared and not the definitions: the objects built above were given no ids,
    // while the reader numbers what it reads, and the XML holds no ids.
    EXPECT_EQ(ReportXml(ReadReportFile(written)), ReportXml(r)) << "read back as written";

    // These texts are well-formed XML, so a refusal by xmllint comes from the schema and not from
    // the syntax.
    for (const char* refused :
         {"<report version=\"1\"><tables><tabel name=\"POG\"/></tables></report>",
          "<report version=\"1\"><sections><section kind=\"details\" colour=\"red\"/></sections></report>",
          "<report version=\"1\"><sections><section kind=\"middle\"/></sections></report>", "<report version=\"2\"/>",
          "<rapport/>", "<report version=\"1\"><links><link from=\"POG\" to=\"OSB.SFOSB\"/></links></report>",
          "<report version=\"1\"><sections><section><field x=\"a\" source=\"1\"/></section></sections></report>",
          "<report version=\"1\"><sections><section><field x=\"1\"/></section></sections></report>",
          "<report version=\"1\"><sections><section><text bold=\"yes\">A</text></section></sections></report>",
          "<report version=\"1\"><sections><section><text color=\"red\">A</text></section></sections></report>"}) {
        // One file name is reused and overwritten for each text, so the reader and xmllint judge
        // the same bytes.
        folder.writeFile(QStringLiteral("Napaka.rpt"), refused);
        EXPECT_THROW(ReadReportFile(folder.filePath(QStringLiteral("Napaka.rpt"))), EReportFileError) << refused;
        EXPECT_FALSE(validBySchema(folder.filePath(QStringLiteral("Napaka.rpt")))) << refused;
    }
}

// The sum 0.1 + 0.2 is 0.30000000000000004 as a double, not 0.3, and the height is far beyond the
// range of an integer. The comparison is exact, so a writer that rounded to fewer digits would
// fail here.
TEST(ReportFile, NumbersOfAnySizeSurviveTheRoundTrip) {
    ReportDefinition r;
    r.page.marginLeft = 0.1 + 0.2;
    ReportSection s;
    s.height = 3.333333333333333e29;
    r.sections << s;
    EXPECT_TRUE(ParseReportXml(ReportXml(r), QStringLiteral("r.rpt")) == r);
}

}  // namespace
