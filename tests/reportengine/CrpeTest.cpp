/*
 * Runs report jobs on the demo report from end to end, first through the TCrpe class and then
 * through the crrender command-line tool. A job is loaded by setReportName() and adjusted through
 * its public settings; Retrieve() then reads rows, LayOut() turns them into pages, and Execute()
 * sends the pages to the chosen output. The CrpeTest cases share a few seeded rows, and their
 * expected texts and counts depend on exactly those rows. The Crrender cases start the tool as a
 * separate process on a SQLite database and judge it by exit code, output streams and written
 * files.
 */
#include "reportengine/Crpe.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/PrintDialog.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportRetrieval.h"

#include "QtPrinters.h"
#include "TempProgramFolder.h"
#include "TestDatabases.h"
#include "WhenModal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kDemoReport = QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt");

// Gives each test a job already loaded with the demo report and connected to a seeded database.
// The rows are chosen for their relations: POG 1 has an OSB row and two NRC rows, while POG 2
// names SFOSB 99, which is not inserted here, and has one NRC row.
class CrpeTest : public OnBothServers {
protected:
    void SetUp() override {
        // The base class sets up first, since db() is needed for the inserts and the connection
        // name below.
        OnBothServers::SetUp();
        for (const char* sql :
             {"INSERT INTO OSB (SFOSB, IME, NZV, MST) VALUES (10, 'Ana', 'Novak', 'Ljubljana')",
              "INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN, KRTKDD) VALUES (1, 10, 1, '2024-03-05', 'K1')",
              "INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN, KRTKDD) VALUES (2, 99, 2, '2024-03-06', 'K2')",
              "INSERT INTO NRC (IDNRC, IDPOG, STNRC, LOT) VALUES (1, 1, 'N-1', 10.5)",
              "INSERT INTO NRC (IDNRC, IDPOG, STNRC, LOT) VALUES (2, 1, 'N-2', 3)",
              "INSERT INTO NRC (IDNRC, IDPOG, STNRC, LOT) VALUES (3, 2, 'N-3', 1)"})
            db().execute(QString::fromLatin1(sql));
        crpe.Connect.ConnectionName = db().connectionName();
        crpe.setReportName(kDemoReport);
    }
    TCrpe crpe;
};

TEST_P(CrpeTest, ListsTablesFieldsParametersAndFormulas) {
    EXPECT_EQ(crpe.ReportTitle, QStringLiteral("Seznam pogodb"));
    // The main report counts too and has index 0, so a count of 2 means one real subreport, at
    // index 1.
    EXPECT_EQ(crpe.SubreportCount(), 2);
    EXPECT_EQ(crpe.SubreportName(1), QStringLiteral("Naročila"));
    ASSERT_EQ(crpe.Tables().size(), 2);
    EXPECT_EQ(crpe.Tables()[1].AliasName, QStringLiteral("OSB"));
    EXPECT_EQ(crpe.Tables()[0].Fields,
              (QStringList{QStringLiteral("IDPOG"), QStringLiteral("SFOSB"), QStringLiteral("SFORG"),
                           QStringLiteral("DAN"), QStringLiteral("KRTKDD"), QStringLiteral("SFDJV")}));
    ASSERT_EQ(crpe.ParamFields().size(), 1);
    EXPECT_EQ(crpe.ParamFields()[0].Name, QStringLiteral("DATUM"));
    EXPECT_EQ(crpe.Formulas()[1].Name, QStringLiteral("STRANKA"));
    EXPECT_EQ(crpe.SelectionFormula, QStringList{QStringLiteral("{POG.IDPOG} > 0")});
    EXPECT_FALSE(crpe.SqlRetrieve());
    // From here on Tables() and Formulas() describe the subreport instead of the main report.
    crpe.SelectSubreport(1);
    EXPECT_EQ(crpe.Tables()[0].Name, QStringLiteral("NRC"));
    EXPECT_TRUE(crpe.Formulas().isEmpty());
}

TEST_P(CrpeTest, RetrievesRowsWithTheJobsSettings) {
    // The line is added to the report's own selection, giving "{POG.IDPOG} > 0 and {POG.DAN} >=
    // {?DATUM}". With DATUM set to 6 March, the row of 5 March drops out and only POG 2 remains.
    crpe.SelectionFormula << QStringLiteral("and {POG.DAN} >= {?DATUM}");
    crpe.ParamFields()[0].CurrentValue = QStringLiteral("2024,03,06");
    auto rows = crpe.Retrieve();
    rows->open();
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->field(rows->fieldIndex(QStringLiteral("POG"), QStringLiteral("IDPOG"))).number(), 2.0);
    // POG 2 refers to SFOSB 99, which has no OSB row, so the join must keep the contract and
    // return null for the name.
    EXPECT_TRUE(rows->field(rows->fieldIndex(QStringLiteral("OSB"), QStringLiteral("NZV"))).isNull())
        << "left outer join";
    EXPECT_FALSE(rows->next());

    auto orders = crpe.Retrieve(1);
    // The link stands in for the value the main report would hand to its subreport. It is added
    // before open() so that it narrows the query: of the three NRC rows, only the two with IDPOG 1
    // come back.
    orders->addLink(QStringLiteral("NRC.IDPOG"), FormulaValue(1.0));
    orders->open();
    QStringList numbers;
    while (orders->next())
        numbers << orders->field(orders->fieldIndex(QStringLiteral("NRC"), QStringLiteral("STNRC"))).text();
    // Sorted here so that the comparison does not depend on the order in which the server returns
    // the rows.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("N-1"), QStringLiteral("N-2")}));

    // Back to the main report; otherwise Tables() would still list the subreport's tables.
    crpe.SelectSubreport(0);
    // Only the table name changes, the alias stays OSB, so the fields and formulas that refer to
    // OSB still resolve. The SQL must therefore read "OSB_KRATKO OSB". No such table exists, so
    // open() throws, yet sql() can still be read afterwards.
    crpe.Tables()[1].Name = QStringLiteral("OSB_KRATKO");
    auto renamed = crpe.Retrieve();
    EXPECT_THROW(renamed->open(), EKymError);
    EXPECT_TRUE(renamed->sql().contains(QStringLiteral("OSB_KRATKO OSB"))) << renamed->sql().toStdString();
}

TEST_P(CrpeTest, SavesBackAnEqualFileAndANewNameDiscardsTheJob) {
    TempProgramFolder folder;
    const QString copy = folder.filePath(QStringLiteral("Kopija.rpt"));
    crpe.SaveReport(copy);
    // Both files are compared as read, not byte by byte.
    EXPECT_TRUE(ReadReportFile(copy) == ReadReportFile(kDemoReport));

    crpe.ReportTitle = QStringLiteral("Drugo");
    // An empty name unloads the report and drops the unsaved title with it. The subreport count
    // falls to 1, not 0, because the empty main report still counts.
    crpe.setReportName(QString());
    EXPECT_TRUE(crpe.ReportTitle.isEmpty());
    EXPECT_EQ(crpe.SubreportCount(), 1);
    EXPECT_TRUE(crpe.Tables().isEmpty());
    EXPECT_THROW(crpe.setReportName(folder.filePath(QStringLiteral("nima.rpt"))), EReportFileError);
}

// A layout asked to stop gives up at the next row it would read, the main
// report's or a subreport's, and says so by its own exception.
TEST_P(CrpeTest, ALayoutAskedToStopGivesUpAtTheNextRow) {
    for (const int rowsBefore : {0, 1, 2}) {
        int asked = 0;
        // Answers no for the first rowsBefore questions and yes to the next one. With rowsBefore 2
        // the answers are no, no, yes, so asked ends at 3; a higher number would mean that the
        // layout went on asking after it was told to stop.
        crpe.Cancelled = [&asked, rowsBefore] { return asked++ >= rowsBefore; };
        EXPECT_THROW(crpe.LayOut(), ELayoutCancelled) << rowsBefore;
        EXPECT_EQ(asked, rowsBefore + 1) << "no row read after the answer";
    }
    // The last handler refers to the loop's asked, which no longer exists, so it has to be
    // replaced before the next layout.
    crpe.Cancelled = [] { return false; };
    EXPECT_EQ(crpe.LayOut().pages.size(), 1);
}

TEST_P(CrpeTest, ExportsAPdfAndPrintsToAFilePrinter) {
    TempProgramFolder folder;
    // An entry under [FilePrinters] maps a printer name to a PDF file, which lets the test print
    // without a device and read the result.
    folder.writeFile(QStringLiteral("Printers.ini"), QStringLiteral("[FilePrinters]\nPDF tiskalnik=%1\n")
                                                         .arg(folder.filePath(QStringLiteral("tiskalnik.pdf")))
                                                         .toUtf8());
    int started = 0;
    QObject::connect(&crpe, &TCrpe::wOnStartEvent, [&started] { ++started; });
    crpe.Output = TCrpe::OutputKind::toExport;
    crpe.ExportOptions.FileName = folder.filePath(QStringLiteral("izvoz.pdf"));
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::NotStarted);
    TCrpe::JobStatus whileStarting = TCrpe::JobStatus::NotStarted;
    // The status has to be caught inside the signal, because Execute() returns only when the
    // export is finished. The handler is disconnected afterwards so that the later print job does
    // not overwrite the value.
    const auto watch = QObject::connect(&crpe, &TCrpe::wOnStartEvent, [&] { whileStarting = crpe.Status(); });
    crpe.Execute();
    QObject::disconnect(watch);
    EXPECT_EQ(whileStarting, TCrpe::JobStatus::Running);
    EXPECT_TRUE(crpe.JobFinished());
    EXPECT_TRUE(folder.readFile(QStringLiteral("izvoz.pdf")).startsWith("%PDF"));

    crpe.Output = TCrpe::OutputKind::toPrinter;
    crpe.Printer.Name = QStringLiteral("PDF tiskalnik");
    crpe.Execute();
    EXPECT_TRUE(folder.readFile(QStringLiteral("tiskalnik.pdf")).startsWith("%PDF"));
    // One start for the export and one for the print job.
    EXPECT_EQ(started, 2);

    const PageModel pages = crpe.LayOut();
    ASSERT_EQ(pages.pages.size(), 1);
    // The dump puts each text in quotes, and the searches include them, so "1" matches a whole
    // text and not a digit within a date or number.
    const QString dump = pages.dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("\"Ana Novak\""))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("\"05.03.2024\"")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\"Stran 1 od 1\"")));
    EXPECT_TRUE(dump.contains(QStringLiteral("\"N-3\""))) << "the subreport shows the last contract's orders";
    EXPECT_FALSE(dump.contains(QStringLiteral("\"N-1\"")));
    EXPECT_LT(dump.indexOf(QStringLiteral("\"1\"")), dump.indexOf(QStringLiteral("\"2\"")))
        << "rows sorted by their group";

    // The report's printer and orientation; a set orientation turns the pages
    // unless the report's settings are kept.
    crpe.PrinterRetrieve();
    EXPECT_EQ(crpe.Printer.Orientation, TCrpe::PageOrientation::Portrait);
    crpe.Printer.Orientation = TCrpe::PageOrientation::Landscape;
    EXPECT_GT(crpe.LayOut().pageSize.width(), crpe.LayOut().pageSize.height());
    // The orientation is still Landscape here, but the report's own portrait pages now win.
    crpe.Printer.PreserveRptSettings = true;
    EXPECT_LT(crpe.LayOut().pageSize.width(), crpe.LayOut().pageSize.height());
    crpe.PrinterClear();
    EXPECT_TRUE(crpe.Printer.Name.isEmpty());

    // A new report name closes the job and forgets its printer.
    crpe.Printer.Name = QStringLiteral("PDF tiskalnik");
    crpe.CloseJob();
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::NotStarted);
    EXPECT_TRUE(crpe.Printer.Name.isEmpty());
    EXPECT_TRUE(crpe.ReportName().isEmpty());
}

TEST_P(CrpeTest, HtmlRtfAndWordExportsHoldTheSameTexts) {
    TempProgramFolder folder;
    crpe.Output = TCrpe::OutputKind::toExport;
    const struct {
        TCrpe::ExportType type;
        const char* file;
    } exports[] = {{TCrpe::ExportType::HTML40, "izvoz.htm"},
                   {TCrpe::ExportType::RichText, "izvoz.rtf"},
                   {TCrpe::ExportType::MSWord, "izvoz.doc"}};
    for (const auto& e : exports) {
        crpe.ExportOptions.FileType = e.type;
        crpe.ExportOptions.FileName = folder.filePath(QString::fromLatin1(e.file));
        crpe.Execute();
        const QByteArray content = folder.readFile(QString::fromLatin1(e.file));
        SCOPED_TRACE(e.file);
        // These texts are plain ASCII, so they can be looked for in the raw bytes of all three
        // formats without regard to how each one escapes other letters.
        for (const char* text : {"Seznam pogodb", "Ljubljana", "05.03.2024", "N-3", "Stran 1 od 1"})
            EXPECT_TRUE(content.contains(text)) << text;
        EXPECT_TRUE(content.contains("Ana Novak"));
    }
    EXPECT_TRUE(folder.readFile(QStringLiteral("izvoz.rtf")).startsWith("{\\rtf1"));

    crpe.ExportOptions.FileType = TCrpe::ExportType::MSExcel;
    crpe.ExportOptions.FileName = folder.filePath(QStringLiteral("izvoz.xlsx"));
    crpe.Execute();
    // An xlsx file is a ZIP archive of XML parts. "unzip -p" writes the named part to standard
    // output, so the test needs that tool on the path. The file name is taken from the job at each
    // call.
    const auto part = [&](const char* name) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), crpe.ExportOptions.FileName, QString::fromLatin1(name)});
        EXPECT_TRUE(unzip.waitForFinished(30000));
        return QString::fromUtf8(unzip.readAllStandardOutput());
    };
    // Text cells keep their strings in this shared part, so a date missing from it was not written
    // as text.
    const QString strings = part("xl/sharedStrings.xml");
    for (const char* text : {"Seznam pogodb", "Ljubljana", "N-3", "Stran 1 od 1", "Ana Novak"})
        EXPECT_TRUE(strings.contains(QString::fromUtf8(text))) << text;
    // A date is a date cell (5 March 2024 is day 45356) shown in the field's format
    EXPECT_FALSE(strings.contains(QStringLiteral("05.03.2024")));
    // Captures the s attribute, the index of the cell's style. The lines below follow it from the
    // cell to its style and from there to the number format.
    const QRegularExpression dateCell(QStringLiteral("<c r=\"[A-Z]+\\d+\" s=\"(\\d+)\"><v>45356</v></c>"));
    const QRegularExpressionMatch cell = dateCell.match(part("xl/worksheets/sheet1.xml"));
    ASSERT_TRUE(cell.hasMatch());
    const QString styles = part("xl/styles.xml");
    const QRegularExpressionMatch format =
        QRegularExpression(QStringLiteral("<numFmt numFmtId=\"(\\d+)\" formatCode=\"dd\\.mm\\.yyyy\"/>")).match(styles);
    ASSERT_TRUE(format.hasMatch()) << styles.toStdString();
    // the cell's style (the n-th <xf> of cellXfs) has that number format
    const QString cellXfs = styles.section(QStringLiteral("<cellXfs"), 1).section(QStringLiteral("</cellXfs>"), 0, 0);
    // The first piece is only the rest of the opening cellXfs tag. Dropping it makes xfs[n] the
    // style with index n, counted from 0 as the cell's s attribute is.
    const QStringList xfs = cellXfs.split(QStringLiteral("<xf "), Qt::SkipEmptyParts).mid(1);
    // Guards the indexing below, which would otherwise run past the end of the list.
    ASSERT_GT(xfs.size(), cell.captured(1).toInt());
    EXPECT_TRUE(xfs[cell.captured(1).toInt()].contains(QStringLiteral("numFmtId=\"%1\"").arg(format.captured(1))))
        << xfs[cell.captured(1).toInt()].toStdString();
}

TEST_P(CrpeTest, AReportFileWithItsDataOpensAndPreviewsWithoutADatabase) {
    TempProgramFolder folder;
    crpe.Output = TCrpe::OutputKind::toExport;
    // This export type writes the report definition together with the main report's rows.
    crpe.ExportOptions.FileType = TCrpe::ExportType::CrystalReportRPT;
    crpe.ExportOptions.FileName = folder.filePath(QStringLiteral("s_podatki.rpt"));
    crpe.Execute();
    const QString withDatabase = crpe.LayOut().dump();

    TCrpe offline;
    // With a connection name that does not exist, any attempt to query would fail, so the texts
    // found below must come from the rows saved in the file.
    offline.Connect.ConnectionName = QStringLiteral("no such connection");
    offline.setReportName(crpe.ExportOptions.FileName);
    const QString without = offline.LayOut().dump();
    EXPECT_TRUE(without.contains(QStringLiteral("\"Ana Novak\"")));
    EXPECT_TRUE(without.contains(QStringLiteral("\"05.03.2024\"")));
    // The same pages but for the subreport, whose rows are not saved.
    for (const QString& line : without.split(u'\n'))
        EXPECT_TRUE(withDatabase.contains(line)) << line.toStdString();
    EXPECT_TRUE(withDatabase.contains(QStringLiteral("\"N-3\"")));
    EXPECT_FALSE(without.contains(QStringLiteral("\"N-3\"")));
    offline.Output = TCrpe::OutputKind::toWindow;
    offline.Execute();
    ASSERT_NE(offline.Preview(), nullptr);
    EXPECT_EQ(offline.Preview()->pageCount(), 1);
    offline.Preview()->close();
    // Writing the report as XML and parsing it again must give an equal report, also for a file
    // that carries data.
    EXPECT_TRUE(ReadReportFile(crpe.ExportOptions.FileName) ==
                ParseReportXml(ReportXml(ReadReportFile(crpe.ExportOptions.FileName)), QStringLiteral("x")));
}

TEST_P(CrpeTest, ThePrintDialogChoosesPrinterAndCopiesAndThePrinterIsHandedOver) {
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("Printers.ini"),
                     QStringLiteral("[FilePrinters]\nPDF tiskalnik=%1\nDrugi=%2\n")
                         .arg(folder.filePath(QStringLiteral("a.pdf")), folder.filePath(QStringLiteral("b.pdf")))
                         .toUtf8());
    // PrinterSetup() blocks until its dialog closes, so the answer is queued beforehand and runs
    // in the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PrintDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->printerBox()->setCurrentIndex(dialog->printerBox()->findText(QStringLiteral("Drugi")));
        dialog->copiesBox()->setValue(3);
        dialog->accept();
    });
    ASSERT_TRUE(crpe.PrinterSetup());
    EXPECT_EQ(crpe.Printer.Name, QStringLiteral("Drugi"));
    EXPECT_EQ(crpe.Printer.Copies, 3);
    // Closing without accepting must return false and leave the earlier choice, Drugi, in place.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(crpe.PrinterSetup());
    EXPECT_EQ(crpe.Printer.Name, QStringLiteral("Drugi"));

    // A system printer (none exists here): the handler gets the job's QPrinter
    // before printing starts, so that it can ask for duplex; then the job fails.
    QString seen;
    QObject::connect(&crpe, &TCrpe::OnPrinterSend, [&seen](QPrinter& printer) {
        printer.setDuplex(QPrinter::DuplexLongSide);
        // The document name is already set to the report's title when the handler runs, as checked
        // after the job fails.
        seen = printer.docName();
    });
    crpe.Output = TCrpe::OutputKind::toPrinter;
    crpe.Printer.Name = QStringLiteral("Ni takega tiskalnika");
    // The failure reaches the caller as an exception and also stays readable in Status().
    EXPECT_THROW(crpe.Execute(), EKymError);
    EXPECT_EQ(seen, QStringLiteral("Seznam pogodb"));
    EXPECT_EQ(crpe.Status(), TCrpe::JobStatus::Failed);
}

TEST_P(CrpeTest, PreviewsPagesAndSaysWhenItCloses) {
    int closed = 0;
    QObject::connect(&crpe, &TCrpe::OnWindowClose, [&closed] { ++closed; });
    crpe.Output = TCrpe::OutputKind::toWindow;
    crpe.Execute();
    // Output to a window does not block: Execute() returns with the preview still open, and the
    // job hands the window out through Preview().
    PreviewWindow* preview = crpe.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->pageCount(), 1);
    // The window shows the page with its texts: dark pixels on the white sheet.
    const QImage shown = preview->grab().toImage();
    int dark = 0;
    // Looks at every second pixel in both directions, a quarter of them all. Each comparison adds
    // 0 or 1, so dark is the number of dark samples.
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            dark += qGray(shown.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200) << "the window shows no text";
    const QSize full = preview->pageImage().size();
    preview->setZoom(0.5);
    // Half of an odd width is not a whole number, so a difference of one pixel is allowed.
    EXPECT_NEAR(preview->pageImage().width(), full.width() / 2, 1);
    // Pages are numbered from 0 and there is only one, so a request for page 5 must leave the view
    // on page 0.
    preview->showPage(5);
    EXPECT_EQ(preview->currentPage(), 0);
    preview->setZoom(PreviewWindow::kWholePage);
    EXPECT_LE(preview->pageImage().height(), preview->findChild<QScrollArea*>()->viewport()->height())
        << "the whole page in view";

    // "Izvozi": the format chosen in the dialog, the file named for what it holds.
    TempProgramFolder folder;
    // Has to be in place before the action is triggered, because the file dialog is modal and
    // trigger() does not return until it closes.
    WhenModal<QFileDialog> save([&folder](QFileDialog& dialog) {
        dialog.selectNameFilter(QStringLiteral("Excel (*.xlsx)"));
        // The name has no extension; the chosen Excel filter must supply it, as the check for
        // izvoz.xlsx shows.
        dialog.selectFile(folder.filePath(QStringLiteral("izvoz")));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    preview->findChild<QAction*>(QStringLiteral("Export"))->trigger();
    // "PK" is how a ZIP archive begins, and an xlsx file is one.
    EXPECT_TRUE(folder.readFile(QStringLiteral("izvoz.xlsx")).startsWith("PK")) << "a workbook";
    preview->close();
    EXPECT_EQ(closed, 1);
}

// The TEST_P bodies above run only when the suite is instantiated with its parameters, which
// happens here.
CRPRINT_ON_BOTH_SERVERS(CrpeTest);

// crrender --check: a clean report says nothing and exits 0; each problem
// is a line "file:line:column: message" and the exit code is 1.
TEST(Crrender, ChecksAReportFileAgainstTheDatabase) {
    TestDatabase database(TestServer::Sqlite, QStringLiteral("crrender_check"));
    TempProgramFolder folder;
    // Runs the tool on a file, stores what it wrote to standard error in out and returns the exit
    // code. Qt's own QStandardPaths messages are removed first, since a clean report is expected
    // to produce no output at all.
    const auto check = [&](const QString& file, bool withDatabase, QString* out) {
        QProcess tool;
        QStringList arguments{QStringLiteral("--check"), file};
        if (withDatabase)
            arguments << QStringLiteral("--driver") << QStringLiteral("SQLITE") << QStringLiteral("--server")
                      << database.serverName();
        tool.start(QStringLiteral(CRPRINT_CRRENDER), arguments);
        EXPECT_TRUE(tool.waitForFinished(60000));
        *out = QString::fromUtf8(tool.readAllStandardError())
                   .remove(QRegularExpression(QStringLiteral("QStandardPaths[^\n]*\n")));
        return tool.exitCode();
    };
    QString said;
    EXPECT_EQ(check(kDemoReport, true, &said), 0) << said.toStdString();
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();

    QFile demo(kDemoReport);
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    QByteArray xml = demo.readAll();
    const QList<QByteArray> lines = xml.split('\n');
    // Returns the line number counted from 1, as the tool reports it, or 0 when the text is not
    // found. It searches the unchanged demo text; the numbers stay right for the broken file
    // because each replacement below keeps to its line.
    const auto lineOf = [&lines](const char* text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i + 1;
        return 0;
    };
    const int table = lineOf("<field name=\"KRTKDD\""), formula = lineOf("<formula name=\"STRANKA\""),
              details = lineOf("<section kind=\"details\"");
    ASSERT_GT(table, 0);
    ASSERT_GT(formula, 0);
    ASSERT_GT(details, 0);
    // Renaming the column in the table's field list causes two kinds of problem: the database has
    // no KRTKDDX, and whatever still uses {POG.KRTKDD} refers to an unknown field.
    xml.replace("<field name=\"KRTKDD\"", "<field name=\"KRTKDDX\"");
    const QByteArray detailsLine = lines[details - 1];
    xml.replace(detailsLine,
                QByteArray(detailsLine)
                    .replace("<section kind=\"details\"", "<section kind=\"details\" suppressIf=\"{POG.NIC} = 1\""));
    const QByteArray formulaLine = lines[formula - 1];
    // The line is copied first because replace() changes the array in place, and the original is
    // still needed as the text to search for.
    xml.replace(formulaLine, QByteArray(formulaLine).replace("{OSB.IME}", "{OSB.IME} +* 1"));
    xml.replace("source=\"{NRC.LOT}\"", "source=\"if {NRC.LOT} &gt; 0 then {NRC.LOT} else 'x'\"");
    // A unit's count whose second argument is no group of the report
    const int count = lineOf("source=\"Count({POG.IDPOG})\"");
    ASSERT_GT(count, 0);
    const QByteArray countLine = lines[count - 1];
    xml.replace(countLine, QByteArray(countLine).replace("Count({POG.IDPOG})", "Count({POG.IDPOG}, {POG.DAN})"));
    const QString broken = folder.writeFile(QStringLiteral("Napacno.rpt"), xml);
    EXPECT_EQ(check(broken, true, &said), 1);
    const QStringList problems = said.split(u'\n', Qt::SkipEmptyParts);
    // contains() on a string list compares whole entries, so this fixes the complete message,
    // while the any_of() checks below match only parts of a line.
    EXPECT_TRUE(problems.contains(QStringLiteral("%1:%2:13: stolpca KRTKDDX ni v POG").arg(broken).arg(table)))
        << said.toStdString();
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const QString& p) {
        return p.startsWith(QStringLiteral("%1:%2:").arg(broken).arg(formula)) &&
               p.contains(QStringLiteral("Napaka v formuli STRANKA v vrstici 1, stolpec"));
    })) << said.toStdString();
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                            [](const QString& p) { return p.contains(QStringLiteral("neznano polje {POG.KRTKDD}")); }))
        << "a field the table no longer has: " << said.toStdString();
    EXPECT_TRUE(std::any_of(
        problems.begin(), problems.end(),
        [&](const QString& p) {
            // indexOf() counts from 0 and the tool's columns from 1, hence the added 1.
            return p.startsWith(
                       QStringLiteral("%1:%2:%3: ").arg(broken).arg(details).arg(detailsLine.indexOf('<') + 1)) &&
                   p.contains(QStringLiteral("{POG.NIC}"));
        }))
        << "a band's hiding formula, at its band: " << said.toStdString();
    const int amount = lineOf("source=\"{NRC.LOT}\"");
    ASSERT_GT(amount, 0);
    EXPECT_TRUE(std::any_of(
        problems.begin(), problems.end(),
        [&](const QString& p) {
            // Column 38 is counted in the formula after XML unescaping, where "&gt;" is one
            // character: in "if {NRC.LOT} > 0 then {NRC.LOT} else 'x'" the opening quote of 'x' is
            // the 38th.
            return p.startsWith(QStringLiteral("%1:%2:").arg(broken).arg(amount)) &&
                   p.contains(QStringLiteral(
                       "v vrstici 1, stolpec 38: neujemanje tipov: ena veja if da število, druga besedilo"));
        }))
        << "a subreport's field whose branches differ in type: " << said.toStdString();
    // Column 20 is where the second argument begins in "Count({POG.IDPOG}, {POG.DAN})".
    EXPECT_TRUE(problems.contains(
        QStringLiteral("%1:%2:%3: Napaka v polju v vrstici 1, stolpec 20: Count: drugi argument ni izraz nobene od "
                       "skupin poročila")
            .arg(broken)
            .arg(count)
            .arg(countLine.indexOf('<') + 1)))
        << "a summary's group that is none of the report's: " << said.toStdString();
    // Without a database the formulas are still checked; a file that does not read says where.
    EXPECT_EQ(check(broken, false, &said), 1);
    EXPECT_FALSE(said.contains(QStringLiteral("stolpca KRTKDDX ni v")));
    EXPECT_TRUE(said.contains(QStringLiteral("Napaka v formuli STRANKA")));
    const QString unreadable =
        folder.writeFile(QStringLiteral("Zlomljeno.rpt"), "<report version=\"1\">\n  <tabel/>\n</report>");
    EXPECT_EQ(check(unreadable, false, &said), 1);
    // The whole output is compared, so the unknown element must be the only thing reported.
    EXPECT_EQ(said.trimmed(), QStringLiteral("%1:2:1: neznan element <tabel>").arg(unreadable));
}

// crrender --watch renders again after every save of the report file.
TEST(Crrender, WatchRendersAgainOnEverySave) {
    TestDatabase database(TestServer::Sqlite, QStringLiteral("crrender_watch"));
    TempProgramFolder folder;
    QFile demo(kDemoReport);
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    const QByteArray xml = demo.readAll();
    const QString report = folder.writeFile(QStringLiteral("Pogodbe.rpt"), xml);
    QProcess watch;
    watch.start(
        QStringLiteral(CRPRINT_CRRENDER),
        {QStringLiteral("--report"), report, QStringLiteral("--driver"), QStringLiteral("SQLITE"),
         QStringLiteral("--server"), database.serverName(), QStringLiteral("--dump"), QStringLiteral("--watch")});
    QString dumped, said;
    // Polls for up to 20 seconds until the text turns up on either stream. The output is
    // accumulated and never cleared, so a later wait proves something only if its text cannot have
    // appeared before.
    const auto waitFor = [&](const QString& text) {
        return QTest::qWaitFor(
            [&] {
                // Waits at most 100 ms per round, so that both streams are looked at regularly.
                watch.waitForReadyRead(100);
                dumped += QString::fromUtf8(watch.readAllStandardOutput());
                said += QString::fromUtf8(watch.readAllStandardError());
                return dumped.contains(text) || said.contains(text);
            },
            20000);
    };
    EXPECT_TRUE(waitFor(QStringLiteral("Seznam pogodb"))) << dumped.toStdString();
    QTest::qWait(300);
    folder.writeFile(QStringLiteral("Pogodbe.rpt"),
                     QByteArray(xml).replace("title=\"Seznam pogodb\"", "title=\"Pregled po shranjenju\""));
    EXPECT_TRUE(waitFor(QStringLiteral("Pregled po shranjenju"))) << dumped.toStdString();
    // A save that breaks a formula says where, as --check does
    const int formula = int(xml.left(xml.indexOf("<formula name=\"STRANKA\"")).count('\n')) + 1;
    QTest::qWait(300);
    // Each save starts again from the original XML, so this one has the first title back and
    // differs only in the broken formula.
    folder.writeFile(QStringLiteral("Pogodbe.rpt"), QByteArray(xml).replace("{OSB.IME} &amp;", "{OSB.IME} +* "));
    EXPECT_TRUE(waitFor(QStringLiteral("%1:%2:9: ").arg(report).arg(formula))) << said.toStdString();
    // The tool keeps watching until it is stopped, so the test ends it.
    watch.kill();
    watch.waitForFinished(5000);
}

TEST(Crrender, RendersAReportFileFromTheCommandLine) {
    TestDatabase database(TestServer::Sqlite, QStringLiteral("crrender_test"));
    // This test does not use the CrpeTest fixture, so it inserts the one row it looks for in the
    // pages.
    database.db().execute(QStringLiteral("INSERT INTO POG (IDPOG, SFORG, DAN) VALUES (7, 1, '2024-03-05')"));
    TempProgramFolder folder;
    const QStringList common = {QStringLiteral("--report"),  kDemoReport,
                                QStringLiteral("--driver"),  QStringLiteral("SQLITE"),
                                QStringLiteral("--server"),  database.serverName(),
                                QStringLiteral("--param"),   QStringLiteral("DATUM=2024,03,01"),
                                QStringLiteral("--formula"), QStringLiteral("FILTER='Vse'")};
    QProcess dump;
    dump.start(QStringLiteral(CRPRINT_CRRENDER), common + QStringList{QStringLiteral("--dump")});
    // The exit code means something only once the process has ended, so a timeout stops the test
    // here.
    ASSERT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    const QString pages = QString::fromUtf8(dump.readAllStandardOutput());
    EXPECT_TRUE(pages.contains(QStringLiteral("\"Vse\"")));
    EXPECT_TRUE(pages.contains(QStringLiteral("\"05.03.2024\"")));

    QProcess pdf;
    pdf.start(QStringLiteral(CRPRINT_CRRENDER),
              common + QStringList{QStringLiteral("--output"), folder.filePath(QStringLiteral("x.pdf"))});
    ASSERT_TRUE(pdf.waitForFinished(60000));
    EXPECT_EQ(pdf.exitCode(), 0);
    EXPECT_TRUE(folder.readFile(QStringLiteral("x.pdf")).startsWith("%PDF"));

    // Relative paths are read from the directory the tool starts in.
    const QString here = QFileInfo(database.serverName()).absolutePath();
    QProcess relative;
    relative.setWorkingDirectory(here);
    // The report, the database and the output file are all given relative to the working
    // directory, so the PDF must appear beside the database file.
    relative.start(QStringLiteral(CRPRINT_CRRENDER),
                   {QStringLiteral("--report"), QDir(here).relativeFilePath(kDemoReport), QStringLiteral("--driver"),
                    QStringLiteral("SQLITE"), QStringLiteral("--server"), QFileInfo(database.serverName()).fileName(),
                    QStringLiteral("--output"), QStringLiteral("relativ.pdf")});
    ASSERT_TRUE(relative.waitForFinished(60000));
    EXPECT_EQ(relative.exitCode(), 0) << relative.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(here).filePath(QStringLiteral("relativ.pdf"))));

    QProcess bad;
    // The unknown parameter is added to otherwise good arguments, so the exit code 1 and the
    // message can only come from it.
    bad.start(QStringLiteral(CRPRINT_CRRENDER),
              common + QStringList{QStringLiteral("--param"), QStringLiteral("NOPE=1"), QStringLiteral("--dump")});
    ASSERT_TRUE(bad.waitForFinished(60000));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(bad.readAllStandardError()).contains(QStringLiteral("Poročilo nima parametra NOPE.")));
}

}  // namespace
