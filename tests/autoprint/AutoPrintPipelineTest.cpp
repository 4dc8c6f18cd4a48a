// The generation of a run over a small work list: one stored PDF a row by
// the engine's export, rows already stored skipped, a confirmation once a
// contract, nothing stored without SAVEPDF, and a route that writes no PDF
// failing its rows while the run goes on.
#include "autoprint/AutoPrintJob.h"
#include "autoprint/AutoPrintPipeline.h"
#include "autoprint/AutoPrinting.h"

#include "AutoPrintRunFixture.h"
#include "QtPrinters.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include "FakeDesktopProgram.h"

#include "core/Data.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/PrintDialog.h"
#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"

#include <algorithm>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using AutoPrintPipelineTest = AutoPrintRunFixture;

// Three runs go over one job: the first stores six files, the second skips them because
// OnlyUncreated is still on, and the third has it switched off and must overwrite the same history
// rows. Each run gets its own pipeline object, so the counters read afterwards belong to that run.
TEST_P(AutoPrintPipelineTest, EachRowIsStoredOnceAndASecondRunSkipsThemOrUpdatesThemInPlace) {
    auto job = gathered();
    TAutoPrintPipeline run(*job);
    run.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(run.Generated, 6);
    EXPECT_EQ(run.Failed, 0) << run.ErrorLines.join(u'\n').toStdString();
    DataSet stored = history();
    ASSERT_EQ(stored.recordCount(), 6);
    EXPECT_EQ(stored.textAt(0, QStringLiteral("FILENAME")),
              QStringLiteral("Izpisek_3001_") + stored.textAt(0, QStringLiteral("IDRPTHST")) + QStringLiteral(".pdf"));
    EXPECT_FALSE(QFile::exists(module().folder.filePath(QStringLiteral("PDF/izpis.pdf"))))
        << "the output file goes after each row";
    EXPECT_EQ(module().select(QStringLiteral("SELECT IDPOG FROM REPORT_SQL")).recordCount(), 0)
        << "the run leaves no key rows";
    // The log closes with an empty line, so the summary is looked for one entry before the last.
    EXPECT_TRUE(job->Messages().last().isEmpty() &&
                job->Messages().value(job->Messages().size() - 2).contains(QStringLiteral("generiranih: 6")));
    // A row's PDF is written while the next row is read, yet the log tells one row after the other.
    QStringList steps;
    // Each log line begins with two space-separated fields that differ between runs. section(u' ',
    // 2) drops them, so what is left starts at "Gen PDF:" or "Save:" and can be compared with a
    // fixed text.
    for (const QString& line : job->Messages())
        if (line.contains(QStringLiteral("Gen PDF: IdPog=")) || line.contains(QStringLiteral("Save: IdPog=")))
            steps << line.section(u' ', 2);
    QStringList expected;
    for (int contract = 3001; contract <= 3006; ++contract)
        expected << QStringLiteral("Gen PDF: IdPog=%1").arg(contract) << QStringLiteral("Save: IdPog=%1").arg(contract);
    // The whole list is compared, so a "Save" of 3001 that lands after the "Gen PDF" of 3002 fails
    // the test, as does a missing or repeated step.
    EXPECT_EQ(steps, expected);
    // The archive holds the PDF as it is: stored, not deflated a second time.
    const QByteArray archive = stored.fieldAt(0, stored.indexOf(QStringLiteral("FILEDATA"))).asBytes();
    // A ZIP local file header has 30 fixed bytes, with the compression method in the two bytes at
    // offset 8. The length is asserted first so that a cut-off archive stops the test here. The
    // comparison value needs its explicit length 2, because a plain "\0\0" would be taken as an
    // empty string.
    ASSERT_GE(archive.size(), 30);
    EXPECT_EQ(archive.mid(8, 2), QByteArray("\0\0", 2)) << "method 0 in the entry's local header";
    expectReadableArchive(archive);

    TAutoPrintPipeline again(*job);
    again.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(again.Skipped, 6) << "\"Samo nekreirani\"";
    EXPECT_TRUE(job->Messages().join(u'\n').contains(QStringLiteral("Gen PDF: IdPog=3001 že obstaja.")));
    job->OnlyUncreated = false;
    TAutoPrintPipeline regenerated(*job);
    regenerated.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(regenerated.Generated, 6);
    const DataSet after = history();
    ASSERT_EQ(after.recordCount(), 6) << "updated in place";
    // The count of six alone would also hold if the rows had been deleted and inserted again. The
    // unchanged IDRPTHST shows that the old row was kept.
    EXPECT_EQ(after.textAt(0, QStringLiteral("IDRPTHST")), stored.textAt(0, QStringLiteral("IDRPTHST")));
    EXPECT_EQ(
        module().select(QStringLiteral("SELECT * FROM ACT WHERE TBL = 'AUTOPRINT' AND ID = 'PRINT'")).recordCount(), 6)
        << "start and end of three runs";
}

// The first half has six work rows that share one contract and expects one confirmation. The
// second half sends the same six rows through as IZPISEK with SAVEPDF off and expects six
// generated PDFs but no history.
TEST_P(AutoPrintPipelineTest, AConfirmationOnceAContractNothingStoredWithoutSavepdfAndNamesFromTheirPattern) {
    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET VRSTA = 'POTRDILO', REPORT_NAME = '%IDPOG%/%NZV%_%ID%'"));
    // The join has no condition between POG and NRC, so contract 3001 comes back once for each NRC
    // row. That gives the repeated contract without adding data, and the row count is asserted
    // below because the test depends on it.
    module().exec(
        QStringLiteral("UPDATE RPT_SQL SET SQL_QUERY = 'SELECT p.IDPOG, p.NZV FROM POG p, NRC n WHERE p.IDPOG = 3001 "
                       "ORDER BY n.IDNRC'"));
    auto job = gathered();
    ASSERT_EQ(job->WorkList()->recordCount(), 6) << "six rows of one contract";
    TAutoPrintPipeline run(*job);
    run.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(run.Generated, 1);
    const DataSet stored = history();
    ASSERT_EQ(stored.recordCount(), 1);
    // The pattern's part before the slash, 3001, does not appear in FILENAME when the PDF goes to
    // the database. Only the last part and the ".pdf" ending are stored.
    EXPECT_EQ(stored.textAt(0, QStringLiteral("FILENAME")),
              QStringLiteral("Pogodba 3001_") + stored.textAt(0, QStringLiteral("IDRPTHST")) + QStringLiteral(".pdf"))
        << "the name of the pattern, in the contract's folder";

    // The stored confirmation is removed first, otherwise the check for an empty history at the
    // end would count it, and rows of 3001 could be skipped as already stored.
    module().exec(QStringLiteral("DELETE FROM RPTHST"));
    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET SAVEPDF = 'N', VRSTA = 'IZPISEK'"));
    auto plain = gathered();
    TAutoPrintPipeline unsaved(*plain);
    unsaved.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(unsaved.Generated, 6);
    EXPECT_EQ(history().recordCount(), 0) << "SAVEPDF N stores nothing";
    EXPECT_FALSE(QFile::exists(module().folder.filePath(QStringLiteral("PDF/izpis.pdf"))));
}

// BuildReportFileName is called directly, without a run, with the history key 77 and contract
// 3001. The result carries no ".pdf" ending.
TEST_P(AutoPrintPipelineTest, ReportFileNamesTakeEveryPlaceholderAndNoFolderFromTheDatabase) {
    // The person's name holds slashes and dots on purpose: a value from the database must not be
    // able to add a folder or climb out of one. Key 10 is the SFOSB that the contract refers to.
    module().exec(QStringLiteral("INSERT INTO OSB (SFOSB, NZV, KRTBNK) VALUES (10, 'Novak/../Ana', 'NOVA')"));
    // The cases cover an empty pattern, which falls back to the default name, placeholders in
    // lower case, one placeholder used twice, and separators. A slash or backslash written in the
    // pattern stays, while a slash inside a value becomes an underscore, so 'Novak/../Ana' turns
    // into 'Novak_.._Ana'.
    const QList<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("Izpisek_3001_77")},
        {QStringLiteral("%IDPOG%\\%id%"), QStringLiteral("3001\\77")},
        {QStringLiteral("%NZV%-%sfosb%-%NZV%"), QStringLiteral("Pogodba 3001-10-Pogodba 3001")},
        {QStringLiteral("%OSB_KRTBNK%/%OSB_NZV%"), QStringLiteral("NOVA/Novak_.._Ana")},
    };
    for (const auto& [pattern, expected] : cases) {
        module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET REPORT_NAME = '%1'").arg(pattern));
        // The job is gathered again after the pattern is updated, so that the name is built from
        // the new REPORT_NAME and not from one read earlier.
        auto job = gathered();
        EXPECT_EQ(TAutoPrintPipeline(*job).BuildReportFileName(QStringLiteral("77"), QStringLiteral("3001")), expected)
            << pattern.toStdString();
    }
    // A timestamp cannot be known beforehand, so only its shape is checked: eight digits, an
    // underscore and nine digits. The anchors make sure nothing else surrounds it, and the
    // mixed-case placeholder shows again that case does not matter.
    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET REPORT_NAME = 'x_%Timestamp%'"));
    auto job = gathered();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^x_\\d{8}_\\d{9}$"))
                    .match(TAutoPrintPipeline(*job).BuildReportFileName(QStringLiteral("77"), QStringLiteral("3001")))
                    .hasMatch());
}

// "Ne shranjuj v bazi" with no PDF folder set: the PDFs stay beside the PDF
// output file, in "PDF" and the subfolder of the name's pattern.
TEST_P(AutoPrintPipelineTest, WithoutStoringInTheDatabaseThePdfsStayInTheirFolderAndCountAsStored) {
    setting(QStringLiteral("kopija"), QStringLiteral("D"));
    module().exec(QStringLiteral("DELETE FROM RPT_SETTINGS WHERE NAME = 'PDFPath'"));
    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET REPORT_NAME = '%IDPOG%\\Izpisek_%ID%'"));
    auto job = gathered();
    const DataSet stored = generateAll(*job);
    ASSERT_EQ(stored.recordCount(), 6);
    for (int r = 0; r < stored.recordCount(); ++r) {
        // The history row exists but holds no file, so FILEDATA must be a real NULL and not an
        // empty value.
        EXPECT_TRUE(stored.fieldAt(r, stored.indexOf(QStringLiteral("FILEDATA"))).isNull());
        const QString name = stored.textAt(r, QStringLiteral("FILENAME"));
        // Here FILENAME keeps the subfolder, unlike a row stored in the database, because it is
        // needed to find the file again. The backslash of the pattern is stored as a forward
        // slash, so contract 3001 gives "3001/Izpisek_" followed by its key and ".pdf".
        EXPECT_EQ(name,
                  QStringLiteral("%1/Izpisek_%2.pdf")
                      .arg(stored.textAt(r, QStringLiteral("IDPOG")), stored.textAt(r, QStringLiteral("IDRPTHST"))));
        // The output file is PDF/izpis.pdf, so the "PDF" folder beside it is PDF/PDF, and the
        // stored name is appended to that.
        const QString kept = QStringLiteral("PDF/PDF/") + name;
        EXPECT_TRUE(module().folder.readFile(kept).startsWith("%PDF-")) << kept.toStdString();
    }
    TAutoPrintPipeline again(*job);
    again.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(again.Skipped, 6) << "the kept files count as stored";
}

// The run is started by a click that returns once the run is over, so the cancelling click has to
// come from a timer that fires while the run processes events.
TEST_P(AutoPrintPipelineTest, CancelFinishesTheRowItIsOnAndTheClosingStepsRun) {
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Idreport->SelectByKey(QStringLiteral("1"));
    QTest::mouseClick(window.bGetData, Qt::LeftButton);
    // The handler must be in place before the click on bGenRpt, since the print dialog blocks that
    // click until somebody answers it.
    WhenModal<PrintDialog> printer([](PrintDialog& dialog) { dialog.accept(); });
    // The clerk clicks "Preklic" as soon as the run shows it.
    QTimer clerk;
    QObject::connect(&clerk, &QTimer::timeout, [&] {
        if (window.bCancel->isVisible()) {
            // The timer is stopped before the click, because the click can process events and a
            // second timeout would then press the button again.
            clerk.stop();
            QTest::mouseClick(window.bCancel, Qt::LeftButton);
        }
    });
    clerk.start(1);
    QTest::mouseClick(window.bGenRpt, Qt::LeftButton);
    const QString log = window.mMsg->toPlainText();
    EXPECT_TRUE(log.contains(QStringLiteral("User Canceled."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(", prekinjeno")));
    const int stored = history().recordCount();
    // Which row is under way when the click arrives depends on the machine's speed, so the count
    // is only bounded: at least one row finished, and fewer than the six of the work list.
    EXPECT_GE(stored, 1) << "the row it was on is finished";
    EXPECT_LT(stored, 6);
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM ACT WHERE TBL = 'AUTOPRINT'")).recordCount(), 2)
        << "the closing record written";
    EXPECT_FALSE(window.bCancel->isVisible());
    EXPECT_TRUE(window.bGenRpt->isEnabled());
}

// The engine's export and the PDF printer (a file printer writing the PDF
// output file) store the same: one readable PDF a row. Paper copies go to
// the paper printer, except for a contract whose mail is not sent by post.
TEST_P(AutoPrintPipelineTest, BothRoutesStoreOneReadablePdfPerRowAndPrintThePaperCopies) {
    // Both printers write to files, so the test needs no real device. The PDF printer's target is
    // the very file the run waits for, and the paper copies go to a separate file that can be
    // checked on its own.
    module().folder.writeFile(
        QStringLiteral("Printers.ini"),
        "[FilePrinters]\r\nPDF tiskalnik=" + module().folder.filePath(QStringLiteral("PDF/izpis.pdf")).toUtf8() +
            "\r\nPapir=" + module().folder.filePath(QStringLiteral("papir.pdf")).toUtf8() + "\r\n");
    setting(QStringLiteral("Printer"), QStringLiteral("PDF tiskalnik"));
    setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("N"));
    module().exec(QStringLiteral(
        "INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, AKT) VALUES (1, 1, 3003, 'POSTA_NE', 'D')"));
    // "D" takes the engine's export and "N" goes through the PDF printer. SCOPED_TRACE adds the
    // letter to a failure message, as the checks are the same for both.
    for (const char* route : {"D", "N"}) {
        SCOPED_TRACE(route);
        setting(QStringLiteral("crystalexport"), QString::fromLatin1(route));
        // History and paper file are cleared before each route. Otherwise the second route would
        // skip the rows the first one stored, and the paper file left by the first would satisfy
        // the last check.
        module().exec(QStringLiteral("DELETE FROM RPTHST"));
        QFile::remove(module().folder.filePath(QStringLiteral("papir.pdf")));
        auto job = gathered();
        const DataSet stored = generateAll(*job);
        ASSERT_EQ(stored.recordCount(), 6);
        for (int r = 0; r < stored.recordCount(); ++r)
            expectReadableArchive(stored.fieldAt(r, stored.indexOf(QStringLiteral("FILEDATA"))).asBytes());
        const QString log = job->Messages().join(u'\n');
        EXPECT_TRUE(log.contains(QStringLiteral("Print: IdPog=3001")) &&
                    log.contains(QStringLiteral("Print: IdPog=3006")));
        EXPECT_FALSE(log.contains(QStringLiteral("Print: IdPog=3003"))) << "POSTA_NE: no paper copy";
        EXPECT_TRUE(module().folder.readFile(QStringLiteral("papir.pdf")).startsWith("%PDF-"));
    }
}

TEST_P(AutoPrintPipelineTest, ARouteThatWritesNoPdfFailsItsRowsAndTheRunGoesOn) {
    // Two contracts, 3001 and 3002, are enough to show that the run goes on after a failure, and
    // they keep the test short because each row waits for its PDF until the time runs out.
    module().exec(QStringLiteral(
        "UPDATE RPT_SQL SET SQL_QUERY = 'SELECT IDPOG, NZV FROM POG WHERE IDPOG < 3003 ORDER BY IDPOG'"));
    // The PDF printer writes its file elsewhere, so the PDF output file never comes.
    module().folder.writeFile(
        QStringLiteral("Printers.ini"),
        "[FilePrinters]\r\nPapir=" + module().folder.filePath(QStringLiteral("papir.pdf")).toUtf8() +
            "\r\nPDF tiskalnik=" + module().folder.filePath(QStringLiteral("drugje.pdf")).toUtf8() + "\r\n");
    setting(QStringLiteral("crystalexport"), QStringLiteral("N"));
    setting(QStringLiteral("Printer"), QStringLiteral("PDF tiskalnik"));
    auto job = gathered();
    TAutoPrintPipeline run(*job);
    // Each row here uses up its whole wait, so it is cut to one second. It has to be set before
    // Run.
    run.PdfWaitSeconds = 1;
    run.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(run.Failed, 2);
    EXPECT_EQ(run.Generated, 0);
    EXPECT_EQ(history().recordCount(), 0) << "no history row without its PDF";
    // ErrorLines counts lines and not rows: the two failed rows give four entries here. Failed is
    // the number of rows.
    ASSERT_EQ(run.ErrorLines.size(), 4);
    EXPECT_EQ(run.ErrorLines[0],
              QStringLiteral(
                  "Napaka pri generiranju poročila, IdPog 3001, napaka: Napaka: PDF datoteka ni bila generirana."));
    EXPECT_TRUE(module().folder.readFile(QStringLiteral("GenRptError.txt")).contains("IdPog 3002"));
    EXPECT_TRUE(job->Messages().join(u'\n').contains(
        QStringLiteral("POZOR! Pri generiranju so se zgodile napake preverite log.")));
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM ACT WHERE TBL = 'AUTOPRINT'")).recordCount(), 2)
        << "the closing record written";

    // Unattended the route's failures are only logged, and with nothing to
    // store the row would look done: it fails all the same.
    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET SAVEPDF = 'N'"));
    // The job is gathered again so that it carries SAVEPDF N, and AutomaticMode is set before the
    // run. The printer settings from above still apply, so the PDF again never reaches the
    // expected file.
    auto unattended = gathered();
    unattended->AutomaticMode = true;
    TAutoPrintPipeline batch(*unattended);
    batch.PdfWaitSeconds = 1;
    batch.Run(&AutoPrintRunFixture::paper);
    EXPECT_EQ(batch.Failed, 2);
    EXPECT_EQ(batch.Generated, 0);
    EXPECT_TRUE(
        unattended->Messages().join(u'\n').contains(QStringLiteral("Napaka: PDF datoteka ni bila generirana.")));
}

TEST_P(AutoPrintPipelineTest, TheWindowGeneratesTheRunAfterThePrintDialog) {
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Idreport->SelectByKey(QStringLiteral("1"));
    // The click is sent to the window at the button's position, and Qt finds the widget under that
    // point as it does for a real mouse. A button that is hidden or covered would not get it,
    // which a click sent straight to the widget would not show.
    const auto click = [&window](QWidget* widget) {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, widget->rect().center()));
    };
    click(window.bGetData);
    ASSERT_EQ(window.Job.WorkList()->recordCount(), 6);
    bool asked = false;
    WhenModal<PrintDialog> printer([&asked](PrintDialog& dialog) {
        asked = true;
        dialog.accept();
    });
    click(window.bGenRpt);
    EXPECT_TRUE(asked) << "the paper printer is asked for";
    EXPECT_EQ(history().recordCount(), 6);
    EXPECT_TRUE(window.mMsg->isVisible());
    EXPECT_TRUE(window.mMsg->toPlainText().contains(QStringLiteral("END GENRPT")));
    EXPECT_FALSE(window.PProgress->isVisible()) << "hidden after the run";
    // The run disables the choices while it works, so this guards against a path that ends without
    // giving them back.
    EXPECT_TRUE(window.Idreport->isEnabled() && window.bGenRpt->isEnabled()) << "the choices enabled again";
}

// Faults of several kinds in a run of 24 contracts: the script fails for
// three, the history refuses one. A contract whose folder is blocked by a
// file is stored all the same: its PDF goes to the database alone.
TEST_P(AutoPrintPipelineTest, FailedRowsAreListedGoodOnesStoredOnceAndASecondRunMakesUpExactlyTheFailed) {
    // The fixture's six contracts 3001 to 3006 are extended by 3007 to 3024. One arg() call fills
    // both places of %1, so 3007 gets the name 'Pogodba 3007'.
    for (int i = 7; i <= 24; ++i)
        module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, SFDJV, NZV) VALUES (%1, 10, 'U', 'Pogodba %1')")
                          .arg(3000 + i));
    module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET REPORT_NAME = '%NZV%/Izpisek_%IDPOG%_%ID%'"));
    module().exec(QStringLiteral("CREATE TABLE FAULT (IDPOG INTEGER)"));
    // No real contract number is below zero, so any row inserted into FAULT_SINK breaks the CHECK.
    // FAULT lists the contracts for which the script tries it.
    module().exec(QStringLiteral("CREATE TABLE FAULT_SINK (IDPOG INTEGER CHECK (IDPOG < 0))"));
    for (int contract : {3002, 3011, 3019})
        module().exec(QStringLiteral("INSERT INTO FAULT (IDPOG) VALUES (%1)").arg(contract));
    // For a contract not listed in FAULT the second statement selects nothing and succeeds. For
    // 3002 it inserts 3002 and fails, after the first statement has already written key rows, so
    // the failure comes in the middle of the script.
    module().folder.writeFile(
        QStringLiteral("Report/Priprava.sql"),
        "insert into report_sql (computer, rptseq, idpog, numid, kontrola, txt1, num1)\n"
        "select {?COMPUTER}, {?RPTSEQ}, n.idpog, n.idnrc, 'K', n.stnrc, n.lot from nrc n where n.idpog = {?IDPOG};\n"
        "insert into fault_sink (idpog) select idpog from fault where idpog = {?IDPOG};\n");
    // The pattern starts with %NZV%, so this name sends contract 3007 to the folder
    // PDF/Arhiv/zaklenjeno. A plain file already has that path, so the folder cannot be created.
    module().exec(QStringLiteral("UPDATE POG SET NZV = 'zaklenjeno' WHERE IDPOG = 3007"));
    const QString blocking = module().folder.filePath(QStringLiteral("PDF/Arhiv/zaklenjeno"));
    module().folder.writeFile(QStringLiteral("PDF/Arhiv/zaklenjeno"), "a file where the contract's folder should be");
    // The refusal of 3015 needs its own SQL on each server: SQLite raises the error inside the
    // trigger body, while PostgreSQL needs a trigger function first. The message text is the same,
    // so the check of the reasons below serves both.
    if (GetParam() == TestServer::Sqlite) {
        module().exec(
            QStringLiteral("CREATE TRIGGER RPTHST_ZAPRTO BEFORE INSERT ON RPTHST WHEN NEW.IDPOG = 3015 "
                           "BEGIN SELECT RAISE(ABORT, 'zgodovina zaprta'); END"));
    } else {
        module().exec(
            QStringLiteral("CREATE FUNCTION RPTHST_ZAPRTO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF NEW.IDPOG = 3015 THEN RAISE EXCEPTION 'zgodovina zaprta'; END IF; RETURN NEW; END $$"));
        module().exec(QStringLiteral(
            "CREATE TRIGGER RPTHST_ZAPRTO BEFORE INSERT ON RPTHST FOR EACH ROW EXECUTE FUNCTION RPTHST_ZAPRTO()"));
    }
    // A history row with a file counts 1 and one without counts 100, so one number tells both
    // apart: 1 is one good row, 2 a duplicate, 100 a key without its file, and 101 a good row
    // beside a leftover one.
    const auto storedCounts = [this] {
        QMap<QString, int> counts;  // contract: its history rows holding a file
        const DataSet rows = module().select(QStringLiteral("SELECT IDPOG, FILEDATA FROM RPTHST"));
        for (int r = 0; r < rows.recordCount(); ++r)
            counts[rows.textAt(r, QStringLiteral("IDPOG"))] +=
                rows.fieldAt(r, rows.indexOf(QStringLiteral("FILEDATA"))).isNull() ? 100 : 1;
        return counts;
    };

    // The block ends the first window's life before the log file is read and the second window is
    // opened, so the two runs share only what is in the database and the folder.
    int exitCode = -1;
    {
        TFAutoPrinting window;
        exitCode = window.RunAutomatic(QStringLiteral("1"), QString(), QDate(2024, 3, 31));
        const QString log = window.Job.Messages().join(u'\n');
        // 24 rows less the three script faults and the one refused by the history leave 20.
        // Contract 3007 is among the 20 in spite of its blocked folder.
        EXPECT_TRUE(log.contains(QStringLiteral("Vrstic: 24, generiranih: 20, že shranjenih: 0, neuspelih: 4")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("END GENRPT")));
    }
    EXPECT_EQ(exitCode, 2) << "rows failed";
    const QString errors = QString::fromUtf8(module().folder.readFile(QStringLiteral("GenRptError.txt")));
    const QStringList lines = errors.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << errors.toStdString();
    const QList<std::pair<QString, QString>> reasons = {{QStringLiteral("3002"), QStringLiteral("fault_sink")},
                                                        {QStringLiteral("3011"), QStringLiteral("fault_sink")},
                                                        {QStringLiteral("3015"), QStringLiteral("zgodovina zaprta")},
                                                        {QStringLiteral("3019"), QStringLiteral("fault_sink")}};
    for (int i = 0; i < reasons.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(
            QStringLiteral("Napaka pri generiranju poročila, IdPog %1, napaka: ").arg(reasons[i].first)))
            << lines[i].toStdString();
        // The reason is compared without regard to case, since the servers may report the table's
        // name in different case.
        EXPECT_TRUE(lines[i].contains(reasons[i].second, Qt::CaseInsensitive)) << lines[i].toStdString();
    }
    QMap<QString, int> counts = storedCounts();
    for (int i = 1; i <= 24; ++i) {
        const QString contract = QString::number(3000 + i);
        const bool failed =
            std::any_of(reasons.begin(), reasons.end(), [&](const auto& r) { return r.first == contract; });
        // A failed row may keep the key its first write gave it, never a file.
        EXPECT_EQ(counts.value(contract) % 100, failed ? 0 : 1) << contract.toStdString();
        EXPECT_LE(counts.value(contract), failed ? 100 : 1) << contract.toStdString();
    }
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM ACT WHERE TBL = 'AUTOPRINT'")).recordCount(), 2)
        << "the closing record written";

    // The faults removed, "Samo nekreirani" makes up exactly the failed rows.
    module().exec(QStringLiteral("DELETE FROM FAULT"));
    // PostgreSQL wants the table named when a trigger is dropped, and SQLite does not accept that
    // part.
    module().exec(QStringLiteral("DROP TRIGGER RPTHST_ZAPRTO") +
                  (GetParam() == TestServer::Sqlite ? QString() : QStringLiteral(" ON RPTHST")));
    // remove() fails if the file is gone, so this also shows that the first run left the blocking
    // file in place.
    ASSERT_TRUE(QFile::remove(blocking));
    TFAutoPrinting window;
    EXPECT_EQ(window.RunAutomatic(QStringLiteral("1"), QString(), QDate(2024, 3, 31)), 0);
    EXPECT_TRUE(window.Job.Messages().join(u'\n').contains(
        QStringLiteral("Vrstic: 24, generiranih: 4, že shranjenih: 20, neuspelih: 0")));
    counts = storedCounts();
    // The makeup run must fill a key row left by a failure instead of adding a second one. A
    // leftover would show here as 101, and a row stored twice as 2.
    EXPECT_EQ(counts.size(), 24);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_EQ(it.value(), 1) << "one stored file, no duplicate row: " << it.key().toStdString();
}

TEST_P(AutoPrintPipelineTest, TheWorkListsPopUpGeneratesPreviewsAndOpensTheRowItIsOn) {
    TFAutoPrinting window;
    openWithWorkList(window);
    // A fatal assertion inside the helper ends only the helper, so the test has to stop itself
    // before it uses a window without a work list.
    if (HasFatalFailure())
        return;

    // "Generiraj pdf report" asks the paper printer, stores the row and says so.
    bool asked = false;
    WhenModal<PrintDialog> printer([&asked](PrintDialog& dialog) {
        asked = true;
        dialog.accept();
    });
    // The row number counts from zero: row 1 is contract 3002, and row 2 further down is 3003.
    popUpCommand(window, 1, QStringLiteral("Generiraj pdf report"));
    EXPECT_TRUE(asked);
    const DataSet stored = history();
    ASSERT_EQ(stored.recordCount(), 1);
    EXPECT_EQ(stored.textAt(0, QStringLiteral("IDPOG")), QStringLiteral("3002")) << "the row the clerk is on";
    EXPECT_EQ(module().dialogs.texts(), QStringList{QStringLiteral("Uspešno.")});

    // "Odpri generiran report" hands the stored PDF to the desktop.
    {
        // The fake program takes the place of xdg-open while the block lasts, so no real viewer
        // starts and the test can read which path and content were handed over.
        FakeDesktopProgram opener(0, QStringLiteral("xdg-open"));
        popUpCommand(window, 1, QStringLiteral("Odpri generiran report"));
        const QString pdf = module().folder.filePath(QStringLiteral("PDF/izpis.pdf"));
        EXPECT_EQ(opener.arguments(), QStringList{pdf});
        EXPECT_TRUE(opener.handedFile(QStringLiteral("izpis.pdf")).startsWith("%PDF-"));
    }

    // "Predogled poročila" shows the row's report; closing it clears the key table.
    popUpCommand(window, 2, QStringLiteral("Predogled poročila"));
    // The test gets no pointer to the preview, so it is looked for among the top-level windows.
    // Visibility is checked because a closed window may still be in that list.
    PreviewWindow* preview = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<PreviewWindow*>(top); candidate && candidate->isVisible())
            preview = candidate;
    ASSERT_NE(preview, nullptr);
    // The Escape key below is meant for the active window, so the test waits until the preview has
    // become that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(preview)) << "the preview takes the keys";
    EXPECT_EQ(preview->pageText(), QStringLiteral("1 / 1"));
    // The key row must still be there while the preview is open. Checking it first gives the empty
    // table after Escape its meaning.
    EXPECT_EQ(module().select(QStringLiteral("SELECT IDPOG FROM REPORT_SQL")).textAt(0, QStringLiteral("IDPOG")),
              QStringLiteral("3003"));
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(module().select(QStringLiteral("SELECT IDPOG FROM REPORT_SQL")).recordCount(), 0);
    EXPECT_EQ(history().recordCount(), 1) << "a preview stores nothing";
}

// The tests above run against both data modules, so new SQL here must suit both servers or branch
// on GetParam(), as the trigger does.
CRPRINT_ON_BOTH_DATA_MODULES(AutoPrintPipelineTest);

}  // namespace
