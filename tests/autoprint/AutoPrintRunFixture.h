/*
 * Seeds a database and a report folder for each test, then offers helpers that drive the printing
 * job directly or through its window. SetUp() fills the tables, calls start(), then writes the two
 * report files and the settings, so a job made afterwards by gathered() has its data in place.
 * generateAll() takes such a job through the pipeline and hands back the RPTHST rows, while
 * openWithWorkList() reaches the same six-row list by a click. The rows are tied together by
 * number: contract 3001 + i has order 500 + i, and orderOf() relies on that.
 */
#pragma once

// The fixture of the automatic printing's runs: six contracts with their
// orders, run 1 (the demo's statement report over a script of its own) and
// this computer's settings for the engine's export, on SQLite and PostgreSQL.
#include "autoprint/AutoPrintJob.h"
#include "autoprint/AutoPrintPipeline.h"
#include "autoprint/AutoPrinting.h"

#include "Statements.h"
#include "TestDataModule.h"

#include "core/Data.h"
#include "uikit/ACComboBox.h"

#include <QMenu>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

class AutoPrintRunFixture : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        // Contract 3001 gets order 500, named N-500, with lot 10; contract 3006 gets order 505,
        // N-505, with lot 15. Since the lots differ, a figure printed for the wrong contract can
        // be told apart.
        for (int i = 0; i < 6; ++i) {
            module().exec(
                QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, SFDJV, NZV) VALUES (%1, 10, 'U', 'Pogodba %1')")
                    .arg(3001 + i));
            module().exec(QStringLiteral("INSERT INTO NRC (IDNRC, IDPOG, STNRC, LOT) VALUES (%1, %2, 'N-%1', %3)")
                              .arg(500 + i)
                              .arg(3001 + i)
                              .arg(10 + i));
        }
        // RPT_FILE and SQL_FILE must match the names of the two files written to the Report
        // directory below.
        module().exec(QStringLiteral(
            "INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS, RPT_FILE, SQL_FILE, GENRPT, SAVEPDF, VRSTA, REPORT_NAME) VALUES "
            "(1, 'Izpisek', 'Izpisek.rpt', 'Priprava.sql', 'D', 'D', 'IZPISEK', '')"));
        // With no condition the query takes each seeded contract, and its order makes row r of the
        // work list contract 3001 + r. The counts of six expected further down rest on this.
        module().exec(QStringLiteral(
            "INSERT INTO RPT_SQL (IDREPORT, SQL_QUERY) VALUES (1, 'SELECT IDPOG, NZV FROM POG ORDER BY IDPOG')"));
        start();
        QFile report(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Izpisek.rpt"));
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // its report.
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        module().folder.writeFile(QStringLiteral("Report/Izpisek.rpt"), report.readAll());
        // The delete goes first so that lines left by the previous contract do not mix with the
        // next one's. With {?IDPOG} as 3002 the insert adds one line: numid 501, txt1 N-501, num1
        // 11.
        module().folder.writeFile(QStringLiteral("Report/Priprava.sql"),
                                  "delete from report_sql where computer = {?COMPUTER};\n"
                                  "insert into report_sql (computer, rptseq, idpog, numid, kontrola, txt1, num1)\n"
                                  "select {?COMPUTER}, {?RPTSEQ}, n.idpog, n.idnrc, 'K', n.stnrc, n.lot from nrc n "
                                  "where n.idpog = {?IDPOG};\n");
        setting(QStringLiteral("PDFFile"), module().folder.filePath(QStringLiteral("PDF/izpis.pdf")));
        setting(QStringLiteral("PDFPath"), module().folder.filePath(QStringLiteral("PDF/Arhiv")));
        setting(QStringLiteral("crystalexport"), QStringLiteral("D"));
        setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));  // no paper copies here
        QDir().mkpath(module().folder.filePath(QStringLiteral("PDF")));
    }
    // The delete goes by name alone, so afterwards the name has one row, this computer's. Both
    // texts are pasted into the SQL, so neither may hold an apostrophe.
    void setting(const QString& name, const QString& value) {
        module().exec(QStringLiteral("DELETE FROM RPT_SETTINGS WHERE NAME = '%1'").arg(name));
        module().exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                          .arg(D->ComputerName, name, value));
    }
    // A job with the run's work list gathered, and its pipeline.
    std::unique_ptr<TAutoPrintJob> gathered() {
        // Gather() comes last because the settings, the options of run 1 and the day have to be in
        // the job by then. The caller owns the job.
        auto job = std::make_unique<TAutoPrintJob>(D->DB);
        job->LoadSettings(D->ComputerName);
        job->ApplyReportOptions(1);
        job->Dan = QDate(2024, 3, 31);
        job->Gather();
        return job;
    }
    // Given to Run() as its callback; it answers with a name each time, so a run here does not
    // meet the empty optional.
    static std::optional<QString> paper() { return QStringLiteral("Papir"); }
    // A run of the gathered list that generates all six rows; the history after it.
    DataSet generateAll(TAutoPrintJob& job) {
        TAutoPrintPipeline run(job);
        run.Run(&AutoPrintRunFixture::paper);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; the
        // history is returned even when the count is wrong.
        EXPECT_EQ(run.Generated, 6) << run.ErrorLines.join(u'\n').toStdString();
        return history();
    }
    // The window shown with run 1 chosen and its work list gathered by the button.
    static void openWithWorkList(TFAutoPrinting& window) {
        window.show();
        // A failed ASSERT leaves this helper but not the calling test, which goes on unless it
        // checks for the failure itself.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.Idreport->SelectByKey(QStringLiteral("1"));
        // No wait follows the click, so the list, the label and the button must be in their final
        // state when it returns.
        QTest::mouseClick(window.bGetData, Qt::LeftButton);
        ASSERT_EQ(window.Job.WorkList()->recordCount(), 6);
        EXPECT_EQ(window.LVrstic->text(), QStringLiteral("Vrstic: 6"));
        EXPECT_TRUE(window.bGetData->isEnabled());
    }
    // A stored archive passes a standard unzip tool's test and holds a PDF pdfinfo reads.
    void expectReadableArchive(const QByteArray& data) {
        const QString archive = module().folder.filePath(QStringLiteral("kopija.zip"));
        QFile out(archive);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
        // Closed before unzip starts, so that the buffered bytes are on disk.
        out.close();
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
        unzip.waitForFinished(30000);
        EXPECT_EQ(unzip.exitCode(), 0) << "a standard archive";
        const QString pdf = module().folder.filePath(QStringLiteral("kopija.pdf"));
        QProcess extract;
        extract.setStandardOutputFile(pdf);
        // -p writes the contents without names or messages, so the redirected output is the PDF
        // itself. Several entries would run together into one file.
        extract.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive});
        extract.waitForFinished(30000);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(30000);
        EXPECT_EQ(info.exitCode(), 0) << info.readAllStandardError().toStdString();
        EXPECT_TRUE(info.readAllStandardOutput().contains("Pages:"));
    }
    // The order the statement of a fixture contract shows.
    static QString orderOf(qint64 contract) { return QStringLiteral("N-%1").arg(500 + contract - 3001); }
    // Sorted by contract, so with one row for each contract row r belongs to 3001 + r on either
    // database.
    DataSet history() {
        return module().select(QStringLiteral("SELECT IDRPTHST, IDPOG, FILENAME, FILEDATA FROM RPTHST ORDER BY IDPOG"));
    }
};

// Right-clicks a row of the work list and clicks a command of its pop-up.
inline void popUpCommand(TFAutoPrinting& window, int row, const QString& command) {
    // Item views take mouse events at their viewport, and visualRect() counts in its coordinates,
    // so the point needs no mapping except to the screen.
    QWidget* viewport = window.DBGrid1->viewport();
    const QPoint at = window.DBGrid1->visualRect(window.DBGrid1->model()->index(row, 0)).center();
    // The left click makes the row current first; the context menu event sent by hand would not do
    // that.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menuEvent);
    // This line is reached while the menu is open, so the menu has to be shown without blocking;
    // exec() would hold the test inside sendEvent().
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.PopupMenu1));
    QAction* chosen = nullptr;
    for (QAction* action : window.PopupMenu1->actions())
        if (action->text() == command)
            chosen = action;
    ASSERT_NE(chosen, nullptr) << command.toStdString();
    // Checked before the click because a disabled command would swallow it silently.
    ASSERT_TRUE(chosen->isEnabled()) << command.toStdString();
    QTest::mouseClick(window.PopupMenu1, Qt::LeftButton, {}, window.PopupMenu1->actionGeometry(chosen).center());
}
