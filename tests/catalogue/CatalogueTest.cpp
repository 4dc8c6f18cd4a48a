/*
 * Drives the report catalogue window as a clerk would, with keys, clicks and menu calls, and
 * checks the outcome in the database, in the log of messages and in the windows that open. A test
 * first puts its files in the module folder, then calls start(), opens the catalogue and acts on
 * it. Answers to messages and prompts are queued beforehand, and a handler for a modal window is
 * set up before the key that opens it, because that key press does not return while the window is
 * open. Changes by another user are simulated by SQL run behind the window's back.
 */
#include "catalogue/Parametri.h"
#include "catalogue/Porocila.h"
#include "catalogue/SetupPorocil.h"

#include "CatalogueFixture.h"
#include "FakeDesktopProgram.h"
#include "WhenModal.h"

#include "designer/DesignPreview.h"
#include "designer/Designer.h"
#include "execution/PrintReport.h"
#include "platform/IniFile.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/PrintDialog.h"
#include "reportengine/ReportFile.h"
#include "uikit/XPanel.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Adds to the fixture what the tests share for working with the window: opening it, reading and
// clicking its grids, sampling a row's colour and sending it keys. The helpers act through real
// events and painted pixels, so a test fails when the wiring of the window breaks and not just its
// logic.
class CatalogueTest : public CatalogueFixture {
protected:
    // The catalogue shown, active, on its first category.
    std::unique_ptr<TFPorocila> openCatalogue() {
        // The caller owns the window, so a test can destroy it early or replace it by a second
        // one.
        auto window = std::make_unique<TFPorocila>();
        window->show();
        window->activateWindow();
        // An EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns something.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->FormActivate();
        return window;
    }
    // Reads the display text of one column from top to bottom, so numbers are compared as strings
    // and the order of the rows is part of what is checked.
    static QStringList column(const QTableView* grid, int c) {
        QStringList texts;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            texts << grid->model()->index(r, c).data().toString();
        return texts;
    }
    static void chooseRow(QTableView* grid, int row) {
        // visualRect gives viewport coordinates, so the click has to go to the viewport and not to
        // the grid itself. The row must be within the visible part of the grid for the click to
        // land on it.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // The background of a row, to within the style's shading.
    static bool rowColourIs(QTableView* grid, int row, const QColor& colour) {
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        // Samples one pixel 3 px inside the right edge of the first column at mid height, away
        // from where a short title is drawn.
        const QColor c = grid->viewport()->grab().toImage().pixelColor(cell.right() - 3, cell.center().y());
        // Each channel may differ by at most 3. Qt::gray is (160, 160, 164), so a painted (163,
        // 160, 161) still matches it, while the silver (192, 192, 192) is 32 off in red and does
        // not.
        return qAbs(c.red() - colour.red()) < 4 && qAbs(c.green() - colour.green()) < 4 &&
               qAbs(c.blue() - colour.blue()) < 4;
    }
    // The program started with a report of the demo in the report folder.
    void startWithDemoReport(const QString& demoFile, const QString& file) {
        // The demo is copied into the module folder, so a test may overwrite its report without
        // touching the source tree. It has to be there before start(). A failed ASSERT leaves just
        // this helper: the program is then not started, but the calling test runs on.
        QFile demo(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/") + demoFile);
        ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
        module().folder.writeFile(QStringLiteral("Report/") + file, demo.readAll());
        start();
    }
    // A key on the catalogue, made active again first (a closed modal
    // window does not give the activation back on the offscreen platform).
    static void press(TFPorocila& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // If this key opens a modal window, the call returns after that window has closed, so
        // checks placed after press() see the finished result.
        QTest::keyClick(&window, key, modifiers);
    }
};

TEST_P(CatalogueTest, ClosingLeavesTheKeyRowsOfABatchThatHoldsTheComputer) {
    start();
    // Queries afresh at each call, so the same lambda serves before and after the batch's
    // heartbeat stops.
    const auto keyRows = [this] {
        return module()
            .select(QStringLiteral("SELECT * FROM REPORT_SQL WHERE COMPUTER = '%1'").arg(D->ComputerName))
            .recordCount();
    };
    // The row is keyed by this computer's name, the same key the window clears on closing.
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER, RPTSEQ, TXT1) VALUES ('%1', 1, 'vrstica')")
                      .arg(D->ComputerName));
    // A batch of this computer beating now (a terminal server's other session).
    module().exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                                 "VALUES ('COMPUTER %1', '%1', 1, 't', 'paket', %2, %2)")
                      .arg(D->ComputerName, D->DB.dialect().serverUtcTime()));
    // The temporary window is destroyed at the end of this statement, so the count below is taken
    // after the catalogue has closed and gone.
    openCatalogue()->close();
    EXPECT_EQ(keyRows(), 1) << "the batch's rows stay";
    // Its heartbeat gone silent: the rows are scratch again, cleared on closing.
    module().exec(QStringLiteral("UPDATE RPT_LOCK SET HEARTBEAT = ") + D->DB.dialect().serverUtcTimeBefore(3600));
    openCatalogue()->close();
    EXPECT_EQ(keyRows(), 0);
}

TEST_P(CatalogueTest, ListsTheProgramsCategoriesAndTheReportsOfTheCurrentOne) {
    start();
    const auto window = openCatalogue();
    // Two names are listed although the table holds three categories: the test that adds one
    // counts four afterwards. The remaining one must not show up here.
    EXPECT_EQ(column(window->GridKat, 0), (QStringList{QStringLiteral("Pogodbe"), QStringLiteral("Prazna")}));
    // The order is not alphabetical, since "Seznam pogodb" comes before "Interni pregled". Other
    // tests rely on these positions when they choose a row by its index.
    EXPECT_EQ(column(window->GridPor, 0), (QStringList{QStringLiteral("Seznam pogodb"),
                                                       QStringLiteral("Interni pregled"), QStringLiteral("Izpisek")}));
    EXPECT_EQ(column(window->GridPor, 1),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10000005")}));
    EXPECT_EQ(window->GridPor->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Šifra"));
    // Tests the flag alone, so a vertical alignment combined with it does not matter.
    EXPECT_TRUE(window->GridPor->model()->index(2, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignLeft);

    // Row 1 is "Prazna", category 2, which has no reports. It is the category that must still be
    // current after the second activation below.
    chooseRow(window->GridKat, 1);
    EXPECT_EQ(window->GridPor->model()->rowCount(), 0);
    // Activation keeps the category the user is in.
    window->FormActivate();
    EXPECT_EQ(window->CurrentCategoryId(), 2);
}

TEST_P(CatalogueTest, AForbiddenReportIsGreyCannotBeStartedAndF2IgnoresIt) {
    start();
    const auto window = openCatalogue();
    // Row 1 is report 2, the one this user may not run.
    chooseRow(window->GridPor, 1);
    ASSERT_EQ(window->CurrentReportId(), 2);
    EXPECT_FALSE(window->BPregled->isEnabled());
    EXPECT_FALSE(window->Start->isEnabled());
    EXPECT_TRUE(rowColourIs(window->GridPor, 1, Qt::gray));  // selected: grey background
    EXPECT_FALSE(rowColourIs(window->GridPor, 0, QColor(192, 192, 192)));

    // The key still reaches the program while the button is disabled, so the right is checked
    // there too and the refusal is told in a message.
    press(*window, Qt::Key_F9);
    EXPECT_EQ(module().dialogs.texts(), QStringList{QStringLiteral("Ni pravice za izvajanje reporta.")});
    // "F9 - Start" is greyed with its button: fewer white pixels than when it may start.
    const auto whitePixels = [&window] {
        const QImage shown = window->BPregled->grab().toImage();
        int white = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                white += shown.pixelColor(x, y) == Qt::white;
        return white;
    };
    const int greyed = whitePixels();

    bool editorOpened = false;
    // Should F2 open the editor after all, this handler closes it again, so the test fails at the
    // check below and does not hang in a modal window.
    WhenModal<TFSetupPorocil> editor([&](TFSetupPorocil& e) { editorOpened = true, e.reject(); });
    press(*window, Qt::Key_F2);
    // Gives an editor that opens with a delay time to appear before its absence is checked.
    QTest::qWait(50);
    EXPECT_FALSE(editorOpened);

    chooseRow(window->GridPor, 0);
    EXPECT_TRUE(window->BPregled->isEnabled());
    // The margin of 20 pixels keeps a stray pixel from passing as a caption that has turned white.
    EXPECT_GT(whitePixels(), greyed + 20) << "the caption is white again";
    EXPECT_TRUE(rowColourIs(window->GridPor, 1, QColor(192, 192, 192)));  // not selected: silver background
}

TEST_P(CatalogueTest, F9InAnEmptyCategoryAsksForReportZeroAndNewStillOpensTheEditor) {
    start();
    const auto window = openCatalogue();
    chooseRow(window->GridKat, 1);
    press(*window, Qt::Key_F9);
    // With no report row to take an id from, the message carries 0.
    EXPECT_EQ(module().dialogs.texts(), QStringList{QStringLiteral("Ne najdem željenega poročila (0).")});

    bool editorOpened = false;
    WhenModal<TFSetupPorocil> editor([&](TFSetupPorocil& e) { editorOpened = true, e.reject(); });
    // The button is picked by its place in the key bar, so reordering the bar breaks this line.
    // New needs no current report, unlike the start above.
    QTest::mouseClick(window->XPanel1->buttons()[1], Qt::LeftButton);  // "F2-Novo"
    EXPECT_TRUE(editorOpened);
    // The editor was rejected, so the three reports of the fixture are still all there is.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA")), QStringLiteral("3"));
}

TEST_P(CatalogueTest, ANewReportIsCurrentAfterSavingAndItsRowIsLogged) {
    start();
    const auto window = openCatalogue();
    WhenModal<TFSetupPorocil> editor([](TFSetupPorocil& e) {
        QTest::keyClicks(e.EStevilka, QStringLiteral("3"));
        // The apostrophes in the title must reach the table unchanged, which fails if the text is
        // put into an SQL literal without doubling them.
        QTest::keyClicks(e.Naslov, QStringLiteral("Pregled 'posebnih' pogodb"));
        e.Datoteka->setText(QStringLiteral("Pogodbe.rpt"));
        e.Filter->setPlainText(QStringLiteral("{POG.KRTKDD} = 'A'\n and {OSB.IME} = \"Ana\""));
        e.BVredu->click();
    });
    press(*window, Qt::Key_F2);
    // One above 10000005, the highest id in the list, and current straight after saving.
    EXPECT_EQ(window->CurrentReportId(), 10000006);
    // Number 3 sorts after reports 1 and 2 and before "Izpisek", so the new row lands at index 2
    // and not at the end.
    EXPECT_EQ(window->GridPor->currentIndex().row(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT NASLOV_POR FROM POROCILA WHERE ID_POROCILA = 10000006")),
              QStringLiteral("Pregled 'posebnih' pogodb"));
    // Saving drops the line break and doubles the double quotes: 'A', newline, space, and becomes
    // 'A' and with one space, and "Ana" is stored as ""Ana"". Single quotes stay single.
    EXPECT_EQ(value(QStringLiteral("SELECT FILTER_POROCILA FROM POROCILA WHERE ID_POROCILA = 10000006")),
              QStringLiteral("{POG.KRTKDD} = 'A' and {OSB.IME} = \"\"Ana\"\""));
    EXPECT_EQ(value(QStringLiteral("SELECT STEVILKA_POR FROM POROCILA WHERE ID_POROCILA = 10000006")),
              QStringLiteral("3"));
    // The activity log writes "+ id" for an added row, "^ id" for a changed one and "- id" for a
    // deleted one, in the order they happened.
    EXPECT_EQ(activity(QStringLiteral("POROCILA")), QStringList{QStringLiteral("+ 10000006")});

    // Changing keeps the row current, found again by its number.
    WhenModal<TFSetupPorocil> change([](TFSetupPorocil& e) {
        e.Naslov->setText(QStringLiteral("Pregled pogodb"));
        e.BVredu->click();
    });
    press(*window, Qt::Key_F3);
    EXPECT_EQ(window->CurrentReportId(), 10000006);
    EXPECT_EQ(column(window->GridPor, 0)[2], QStringLiteral("Pregled pogodb"));
    EXPECT_EQ(activity(QStringLiteral("POROCILA")),
              (QStringList{QStringLiteral("+ 10000006"), QStringLiteral("^ 10000006")}));
}

TEST_P(CatalogueTest, WithTwoReportsOfTheNewNumberTheFirstBecomesCurrent) {
    start();
    const auto window = openCatalogue();
    WhenModal<TFSetupPorocil> editor([](TFSetupPorocil& e) {
        QTest::keyClicks(e.EStevilka, QStringLiteral("1"));
        e.Naslov->setText(QStringLiteral("Zadnji po abecedi"));
        e.BVredu->click();
    });
    press(*window, Qt::Key_F2);
    // Both rows have number 1, and the title decides between them.
    EXPECT_EQ(column(window->GridPor, 0).mid(0, 2),
              (QStringList{QStringLiteral("Seznam pogodb"), QStringLiteral("Zadnji po abecedi")}));
    // After saving, the row is looked up by its number and not by its id. The first match for
    // number 1 is the old "Seznam pogodb", so that one becomes current and not the report just
    // entered.
    EXPECT_EQ(window->CurrentReportId(), 1);
}

TEST_P(CatalogueTest, F5OpensTheReportInTheDesigner) {
    // The file's name differs in case from the catalogue's entry "Pogodbe.rpt". The path check
    // below expects the name as it is on disk, so the lookup has to ignore case.
    startWithDemoReport(QStringLiteral("Pogodbe.rpt"), QStringLiteral("POGODBE.RPT"));
    const auto window = openCatalogue();
    std::optional<WhenModal<TFPrintReport>> run;
    // Puts a fresh handler in place of the used one. It has to be called before each opening of
    // the designer, because the parameter window comes up every time.
    const auto answerRun = [&run] { run.emplace([](TFPrintReport& parameters) { parameters.BPregled->click(); }); };
    answerRun();
    press(*window, Qt::Key_F5);
    auto* designer = window->findChild<TFDesigner*>();
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(designer));
    // The designer is a child of the catalogue, which is how findChild gets at it, yet it must be
    // a window of its own and not be embedded.
    EXPECT_TRUE(designer->isWindow());
    EXPECT_EQ(designer->document().path(), module().folder.filePath(QStringLiteral("Report/POGODBE.RPT")));
    EXPECT_EQ(designer->document().report(), ReadReportFile(designer->document().path()));
    // The [*] is Qt's placeholder for the mark of a modified document; windowTitle() returns it as
    // it was set.
    EXPECT_EQ(designer->windowTitle(), QStringLiteral("Oblikovalnik poročil - POGODBE.RPT[*]"));
    EXPECT_TRUE(module().dialogs.texts().isEmpty());
    // The pointer turns null when the designer is destroyed, so the wait below proves that it is
    // deleted and not merely hidden. Were it left alive, the later findChild calls could find the
    // old designer and not the new one.
    QPointer<TFDesigner> closed(designer);
    QTest::keyClick(designer, Qt::Key_W, Qt::ControlModifier);  // unchanged: closes without a question
    EXPECT_TRUE(QTest::qWaitFor([&closed] { return closed.isNull(); }, 5000));
    EXPECT_TRUE(module().dialogs.texts().isEmpty());
    // The key bar and the report menu open it too
    answerRun();
    QTest::mouseClick(window->XPanel1->buttons()[3], Qt::LeftButton);
    closed = window->findChild<TFDesigner*>();
    ASSERT_FALSE(closed.isNull()) << "F5-Oblikuj";
    closed->close();
    EXPECT_TRUE(QTest::qWaitFor([&closed] { return closed.isNull(); }, 5000));
    auto* entry = window->findChild<QAction*>(QStringLiteral("Oblikuj1"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("Oblikuj\tF5"));
    answerRun();
    entry->trigger();
    closed = window->findChild<TFDesigner*>();
    ASSERT_FALSE(closed.isNull()) << "Poročilo / Oblikuj";
    closed->close();
    EXPECT_TRUE(QTest::qWaitFor([&closed] { return closed.isNull(); }, 5000));

    // Well-formed XML that is no usable report, so the file is found but reading it fails.
    module().folder.writeFile(QStringLiteral("Report/POGODBE.RPT"), "<report><nic/></report>");
    press(*window, Qt::Key_F5);
    ASSERT_EQ(module().dialogs.texts().size(), 1);
    // The message uses the file name as the catalogue has it, not as the disk does. The reason
    // after the colon is left open, so its wording may change.
    EXPECT_TRUE(module().dialogs.texts()[0].startsWith(
        QStringLiteral("Poročila Pogodbe.rpt ni mogoče odpreti v oblikovalniku: ")))
        << module().dialogs.texts()[0].toStdString();
    EXPECT_EQ(window->findChild<TFDesigner*>(), nullptr);
}

// The designer opened from the catalogue asks the report's parameters once,
// as a run does, and previews what the run prints: the catalogue's title, the
// company and user the program fills, the entered values.
TEST_P(CatalogueTest, TheDesignersPreviewIsTheCataloguesPrintout) {
    // Set before the program starts, so the first list already has this title. It differs from the
    // usual one and can only come from the catalogue.
    module().exec(QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Pogodbe strank' WHERE ID_POROCILA = 1"));
    startWithDemoReport(QStringLiteral("Pogodbe.rpt"), QStringLiteral("POGODBE.RPT"));
    const auto window = openCatalogue();
    int asked = 0;
    WhenModal<TFPrintReport> run([&asked](TFPrintReport& parameters) {
        ++asked;
        parameters.BPregled->click();
    });
    press(*window, Qt::Key_F5);
    auto* designer = window->findChild<TFDesigner*>();
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(asked, 1);
    // The spy is connected before refresh() is called, since a signal sent in between would be
    // lost.
    QSignalSpy refreshed(&designer->preview(), &DesignPreview::refreshed);
    designer->preview().refresh();
    // The preview may be done before refresh() returns. wait() sees only later signals, so the
    // count has to be looked at first.
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(5000));
    QStringList texts;
    for (const Page& page : designer->preview().pages().model().pages)
        for (const PageItem& item : page.items)
            texts << item.text;
    EXPECT_TRUE(designer->preview().error().isEmpty()) << designer->preview().error().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Pogodbe strank"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Kym borzno posredniška hiša d.d.")))
        << "the program's company, not the file's";
    // Filling in title, company and values for the preview must not alter the document, or saving
    // would write one run's data into the report.
    EXPECT_EQ(designer->document().report(), ReadReportFile(designer->document().path())) << "the file is as it was";

    // Remembered: a change lays out again without asking
    designer->document().change(QStringLiteral("Naslov"), [](ReportDefinition& r) { r.title = QStringLiteral("X"); });
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_EQ(asked, 1);
    // Takes the change back, so the document is unmodified and closing does not ask about saving.
    designer->document().undoStack().undo();
    designer->close();
}

// A parameter the report has and its catalogue entry lacks is offered as an
// input row when the designer saves: its dialog opens with the report's
// prompt, type and default, and "V redu" stores the row.
TEST_P(CatalogueTest, AParameterOfTheSavedReportBecomesItsInputRow) {
    startWithDemoReport(QStringLiteral("Pogodbe.rpt"), QStringLiteral("POGODBE.RPT"));
    const auto window = openCatalogue();
    // Closes the parameter window without running the report. The designer must open all the same.
    WhenModal<TFPrintReport> run([](TFPrintReport& parameters) { parameters.BZapri->click(); });
    press(*window, Qt::Key_F5);
    auto* designer = window->findChild<TFDesigner*>();
    ASSERT_NE(designer, nullptr);
    // Some change is needed so that there is something to save; the title itself plays no part in
    // what is checked.
    designer->document().change(QStringLiteral("Naslov"), [](ReportDefinition& r) { r.title = QStringLiteral("X"); });
    // Answers the question whether to add the missing parameter. The dialog that follows is
    // confirmed by the handler below, and both must be ready before Save().
    module().dialogs.answers = {mrYes};
    WhenModal<TFParametri> row([](TFParametri& dialog) { dialog.BVreduClick(); });
    ASSERT_TRUE(designer->Save());
    EXPECT_EQ(module().dialogs.texts(),
              QStringList{QStringLiteral("Parametra DATUM poročila še ni med vhodnimi polji v katalogu. Ga dodam?")});
    // Joins five columns into one string so that one comparison covers the whole row. A NULL in
    // any of them would make the whole result NULL and fail the check.
    EXPECT_EQ(value(QStringLiteral("SELECT POLJE || '|' || NASLOV_PAR || '|' || TIP_PODATKA || '|' || PRIVZETO || '|' "
                                   "|| VIDNO FROM POROCILA_PAR WHERE ID_POROCILA = 1 AND TIP_PAR = 'P'")),
              QStringLiteral("DATUM|Datum poročila|D|01.03.2024|1"));
    // Saved again: the row is there, nothing is asked
    designer->document().change(QStringLiteral("Naslov"), [](ReportDefinition& r) { r.title = QStringLiteral("Y"); });
    ASSERT_TRUE(designer->Save());
    EXPECT_EQ(module().dialogs.texts().size(), 1);
    designer->close();
}

// A report without an input row to show is not asked: its preview has the
// run's values at once.
TEST_P(CatalogueTest, TheDesignerOfAReportThatAsksNothingOpensAtOnce) {
    module().exec(QStringLiteral("DELETE FROM POROCILA_PAR WHERE ID_POROCILA = 1"));
    module().exec(QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Pogodbe strank' WHERE ID_POROCILA = 1"));
    startWithDemoReport(QStringLiteral("Pogodbe.rpt"), QStringLiteral("POGODBE.RPT"));
    const auto window = openCatalogue();
    // No handler for the parameter window is set up here: if it did open, this call would not come
    // back.
    press(*window, Qt::Key_F5);
    auto* designer = window->findChild<TFDesigner*>();
    ASSERT_NE(designer, nullptr);
    QSignalSpy refreshed(&designer->preview(), &DesignPreview::refreshed);
    designer->preview().refresh();
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(5000));
    bool titled = false;
    for (const Page& page : designer->preview().pages().model().pages)
        for (const PageItem& item : page.items)
            titled = titled || item.text == QStringLiteral("Pogodbe strank");
    EXPECT_TRUE(titled) << designer->preview().error().toStdString();
    designer->close();
}

// Leaving the program with a changed report in the designer asks once:
// "Prekliči" keeps the program and the designer open, "Ne" ends both.
TEST_P(CatalogueTest, CancelAtTheDesignersQuestionKeepsTheProgramOpen) {
    startWithDemoReport(QStringLiteral("Pogodbe.rpt"), QStringLiteral("POGODBE.RPT"));
    const auto window = openCatalogue();
    WhenModal<TFPrintReport> run([](TFPrintReport& parameters) { parameters.BZapri->click(); });
    press(*window, Qt::Key_F5);
    QPointer<TFDesigner> designer = window->findChild<TFDesigner*>();
    ASSERT_NE(designer, nullptr);
    designer->document().change(QStringLiteral("Naslov"), [](ReportDefinition& r) { r.title = QStringLiteral("X"); });
    // Escape closes the catalogue, which first has to ask the designer, so this answer goes to the
    // designer's question.
    module().dialogs.answers = {mrCancel};
    press(*window, Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_EQ(module().dialogs.texts(), QStringList{QStringLiteral("Poročilo je spremenjeno. Shranim spremembe?")});
    EXPECT_TRUE(window->isVisible());
    ASSERT_FALSE(designer.isNull());
    EXPECT_TRUE(designer->isVisible());

    module().dialogs.answers = {mrNo};
    press(*window, Qt::Key_Escape);
    QTest::qWait(50);
    // The log of messages has not been cleared, so two means that the second attempt asked exactly
    // once more.
    EXPECT_EQ(module().dialogs.texts().size(), 2);
    EXPECT_FALSE(window->isVisible());
    // The designer may be deleted or just hidden by now; the null check comes first so that a
    // deleted one is not touched.
    EXPECT_TRUE(designer.isNull() || !designer->isVisible());
}

TEST_P(CatalogueTest, CategoriesAreAddedAndRenamedWithTheirRecordsAndTheSameNameWritesNothing) {
    start();
    const auto window = openCatalogue();
    // Used up in order by the calls below: the first add gets "Obveznice", the second an empty
    // name, and the three renames a cancel, the unchanged "Pogodbe" and at last "Delnice".
    module().dialogs.inputs = {QStringLiteral("Obveznice"), QString(), std::nullopt, QStringLiteral("Pogodbe"),
                               QStringLiteral("Delnice")};
    window->Dodajkategorijo1Click();
    EXPECT_EQ(value(QStringLiteral(
                  "SELECT OPIS_KATEGORIJE || '/' || PROGRAM FROM KATEGORIJE WHERE ID_KATEGORIJA = 10000001")),
              QStringLiteral("Obveznice/POROCILA"));
    EXPECT_EQ(window->CurrentCategoryId(), 10000001);
    window->Dodajkategorijo1Click();  // an empty name adds nothing
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM KATEGORIJE")), QStringLiteral("4"));

    chooseRow(window->GridKat, 0);
    // Counts statements rather than rows, so even an update that writes the same name again, or a
    // needless query, is noticed.
    const quint64 before = D->DB.statementCount();
    window->Preimenuj1Click();  // cancelled
    window->Preimenuj1Click();  // the same name
    EXPECT_EQ(D->DB.statementCount(), before);
    window->Preimenuj1Click();
    EXPECT_EQ(value(QStringLiteral("SELECT OPIS_KATEGORIJE FROM KATEGORIJE WHERE ID_KATEGORIJA = 1")),
              QStringLiteral("Delnice"));
    EXPECT_EQ(activity(QStringLiteral("KATEGORIJE")),
              (QStringList{QStringLiteral("+ 10000001"), QStringLiteral("^ 1")}));
    const QStringList prompts = {module().dialogs.shown[0].caption, module().dialogs.shown[0].text};
    EXPECT_EQ(prompts, (QStringList{QStringLiteral("Kategorije poročil"), QStringLiteral("Ime kategorije")}));
}

TEST_P(CatalogueTest, DeletingAsksFirstAndTakesTheInputFieldsAlongInOneTransaction) {
    start();
    const auto window = openCatalogue();
    // The first Delete is declined and must leave all three reports; the second is confirmed.
    module().dialogs.answers = {mrNo, mrYes};
    press(*window, Qt::Key_Delete);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA")), QStringLiteral("3"));
    press(*window, Qt::Key_Delete);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA WHERE ID_POROCILA = 1")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA_PAR WHERE ID_POROCILA = 1")), QStringLiteral("0"))
        << "no input row left behind";
    EXPECT_EQ(activity(QStringLiteral("POROCILA")), QStringList{QStringLiteral("- 1")});
    EXPECT_EQ(activity(QStringLiteral("POROCILA_PAR")).size(), 1);
    EXPECT_EQ(module().dialogs.texts().value(0), QStringLiteral("Ali želite brisati poročilo »Seznam pogodb« (1)?"));

    // The database refuses the report: its input rows stay as well.
    module().exec(
        QStringLiteral("INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR) VALUES (6, 10000005, 'S')"));
    // The trigger lets the input rows go and then refuses the report itself, which is the case a
    // missing transaction would leave half done. PostgreSQL needs a separate function for it,
    // SQLite takes the body inline.
    if (GetParam() == TestServer::Sqlite) {
        module().exec(
            QStringLiteral("CREATE TRIGGER POR_KEPT BEFORE DELETE ON POROCILA BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    } else {
        module().exec(QStringLiteral(
            "CREATE FUNCTION POR_KEPT() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'kept'; END $$"));
        module().exec(QStringLiteral(
            "CREATE TRIGGER POR_KEPT BEFORE DELETE ON POROCILA FOR EACH ROW EXECUTE FUNCTION POR_KEPT()"));
    }
    // With report 1 gone, "Izpisek" has moved up from row 2 to row 1.
    chooseRow(window->GridPor, 1);
    ASSERT_EQ(window->CurrentReportId(), 10000005);
    module().dialogs.answers = {mrYes};
    press(*window, Qt::Key_Delete);
    EXPECT_EQ(module().dialogs.texts().last(),
              QStringLiteral("Ne morem brisati poročila. Morda obstajajo definirani parametri."));
    EXPECT_EQ(window->CurrentReportId(), 10000005);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA_PAR WHERE ID_POROCILA = 10000005")),
              QStringLiteral("1"))
        << "rolled back together";
    // Still just the earlier deletion: the failed one leaves no entry in the log.
    EXPECT_EQ(activity(QStringLiteral("POROCILA")), QStringList{QStringLiteral("- 1")});
}

// Another clerk changes or deletes the report the catalogue lists: F9, F3 and
// Del act on nothing, say so and show the list anew; on a row as it is now
// they act, and the question names the report it deletes.
TEST_P(CatalogueTest, ActingOnARowAnotherClerkChangedOrDeletedSaysSoAndActsOnNothing) {
    start();
    const auto window = openCatalogue();
    ASSERT_EQ(window->CurrentReportId(), 1);
    int opened = 0;  // windows the catalogue opened all the same
    WhenModal<TFPrintReport> run([&](TFPrintReport& w) {
        ++opened;
        w.reject();
    });
    WhenModal<TFSetupPorocil> edit([&](TFSetupPorocil& w) {
        ++opened;
        w.reject();
    });
    // Looks through the whole log, because the messages of several steps pile up in it.
    const auto said = [&](const QString& text) { return module().dialogs.texts().contains(text); };

    // Changes the row behind the window, which still shows the old title. F9 has to notice that
    // the two differ before it starts anything.
    module().exec(
        QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Tretja C', DATOTEKA_POR = 'Drugo.rpt' "
                       "WHERE ID_POROCILA = 1"));
    press(*window, Qt::Key_F9);
    EXPECT_TRUE(said(QStringLiteral(
        "Poročilo »Seznam pogodb« (1) se je medtem spremenilo; seznam je osvežen, preverite ga in ponovite.")))
        << module().dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(column(window->GridPor, 0).value(0), QStringLiteral("Tretja C")) << "the list as it is now";
    EXPECT_EQ(window->CurrentReportId(), 1);

    // The refused F9 has refreshed the list, so a further change is needed to make the row stale
    // again for F3.
    module().exec(QStringLiteral("UPDATE POROCILA SET NASLOV_POR = 'Četrta D' WHERE ID_POROCILA = 1"));
    press(*window, Qt::Key_F3);
    EXPECT_TRUE(said(QStringLiteral(
        "Poročilo »Tretja C« (1) se je medtem spremenilo; seznam je osvežen, preverite ga in ponovite.")));

    module().exec(QStringLiteral("DELETE FROM POROCILA_PAR WHERE ID_POROCILA = 1"));
    module().exec(QStringLiteral("DELETE FROM POROCILA WHERE ID_POROCILA = 1"));
    module().dialogs.answers = {mrYes, mrYes};
    press(*window, Qt::Key_Delete);
    // The title named is the one the list got from the refresh after F3, which shows that F3
    // brought it up to date as well.
    EXPECT_TRUE(said(QStringLiteral("Poročila »Četrta D« (1) medtem ni več v katalogu; seznam je osvežen.")));
    // Category 1 had three reports and loses only the one the other user deleted. Deleting
    // whatever had moved into its row would leave one.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA WHERE ID_KATEGORIJA = 1")), QStringLiteral("2"))
        << "no other report deleted in its place";
    EXPECT_EQ(column(window->GridPor, 0), (QStringList{QStringLiteral("Interni pregled"), QStringLiteral("Izpisek")}));
    EXPECT_EQ(opened, 0) << "neither the parameter window nor the editor opened";

    chooseRow(window->GridPor, 1);
    ASSERT_EQ(window->CurrentReportId(), 10000005);
    press(*window, Qt::Key_Delete);
    EXPECT_EQ(module().dialogs.texts().last(), QStringLiteral("Ali želite brisati poročilo »Izpisek« (10000005)?"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA WHERE ID_POROCILA = 10000005")), QStringLiteral("0"));
}

// Another clerk's changes reach a catalogue the clerk only looks at, the
// current rows kept; a category renamed by both keeps the other's name, and
// an input row is never added to a report another clerk deleted.
TEST_P(CatalogueTest, AnotherClerksChangesShowWithoutAClickAndNoneIsUndone) {
    start();
    const auto window = openCatalogue();
    chooseRow(window->GridPor, 2);
    ASSERT_EQ(window->CurrentReportId(), 10000005);
    module().exec(
        QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, "
                       "DATOTEKA_POR) VALUES (10000009, 1, 9, 'Nova od Marka', 'Pogodbe.rpt')"));
    // Shortens the polling to 20 ms so that the refresh falls within the wait below.
    window->ListRefresh->setInterval(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return column(window->GridPor, 0).contains(QStringLiteral("Nova od Marka")); }))
        << "listed without a click";
    EXPECT_EQ(window->CurrentReportId(), 10000005) << "the current row kept";
    // Keeps the timer out of the next steps. They need the list to go on showing "Pogodbe" while
    // the table already holds "Pogodbe strank".
    window->ListRefresh->setInterval(30000);

    chooseRow(window->GridKat, 0);
    module().exec(QStringLiteral("UPDATE KATEGORIJE SET OPIS_KATEGORIJE = 'Pogodbe strank' WHERE ID_KATEGORIJA = 1"));
    // A name longer than the column is refused in Slovenian and asked again with what was typed.
    module().dialogs.shown.clear();
    // 101 characters is one more than the column takes, so the name is refused and asked for
    // again; the second entry cancels that prompt and nothing is written.
    module().dialogs.inputs = {QString(101, u'K'), std::nullopt};
    window->Preimenuj1Click();
    // Index 0 is the prompt for the name, index 1 the refusal.
    EXPECT_EQ(module().dialogs.texts().value(1),
              QStringLiteral("Ime kategorije: shrani se največ 100 znakov, vpisanih je 101."));
    EXPECT_EQ(value(QStringLiteral("SELECT OPIS_KATEGORIJE FROM KATEGORIJE WHERE ID_KATEGORIJA = 1")),
              QStringLiteral("Pogodbe strank"));
    module().dialogs.shown.clear();

    // The clerk refreshes, is asked again from the other's name and renames that.
    module().dialogs.answers = {mrYes};
    // "Delnice" runs into the other user's rename. mrYes chooses to refresh, and the second name
    // is then typed over the stored one and saved.
    module().dialogs.inputs = {QStringLiteral("Delnice"), QStringLiteral("Pogodbe strank d.o.o.")};
    window->Preimenuj1Click();
    EXPECT_EQ(value(QStringLiteral("SELECT OPIS_KATEGORIJE FROM KATEGORIJE WHERE ID_KATEGORIJA = 1")),
              QStringLiteral("Pogodbe strank d.o.o."));
    EXPECT_TRUE(module().dialogs.texts().contains(
        QStringLiteral("Kategorijo »Pogodbe« je medtem spremenil drug uporabnik. Vaših sprememb nisem shranil, da "
                       "ne prekrijejo njegovih.\n\nIme: vaše »Delnice«, shranjeno »Pogodbe strank«\n\nOsveži: "
                       "pokaže shranjeno, vaše spremembe drugih polj ostanejo.\nPrepiši: shrani vaše vrednosti čez "
                       "njegove.\nPrekliči: okno ostane, kot je.")))
        << module().dialogs.texts().join(u'|').toStdString();
    module().exec(QStringLiteral("UPDATE KATEGORIJE SET OPIS_KATEGORIJE = 'Pogodbe strank' WHERE ID_KATEGORIJA = 1"));
    window->ListRefresh->setInterval(20);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return column(window->GridKat, 0).value(0) == QStringLiteral("Pogodbe strank"); }));
    window->ListRefresh->setInterval(30000);
    // Repeats the condition of the wait so that a failure prints the name actually shown.
    EXPECT_EQ(column(window->GridKat, 0).value(0), QStringLiteral("Pogodbe strank"));

    TFParametri field;
    WhenModal<TFParametri> typed([&](TFParametri& p) {
        // Runs while the dialog is open, so the report exists when NewField starts and is gone
        // when the row is to be stored. The check therefore has to happen at saving.
        module().exec(QStringLiteral("DELETE FROM POROCILA WHERE ID_POROCILA = 10000009"));  // meanwhile
        p.Naslov->setText(QStringLiteral("Datum"));
        p.Polje->setText(QStringLiteral("{POG.DAN}"));
        p.BVreduClick();
    });
    EXPECT_FALSE(field.NewField(QString(), 10000009, QStringLiteral("S")));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA_PAR WHERE ID_POROCILA = 10000009")),
              QStringLiteral("0"))
        << "no input row left pointing at no report";
    EXPECT_TRUE(
        module().dialogs.texts().last().startsWith(QStringLiteral("Poročila 10000009 medtem ni več v katalogu")));
}

// A category name the database refuses is asked for again, what was typed
// kept in the field, and the next name is added.
TEST_P(CatalogueTest, ARefusedCategoryNameIsAskedForAgain) {
    start();
    const auto window = openCatalogue();
    if (GetParam() == TestServer::Sqlite) {
        module().exec(
            QStringLiteral("CREATE TRIGGER KAT_NE BEFORE INSERT ON KATEGORIJE WHEN NEW.OPIS_KATEGORIJE = "
                           "'Prepovedano' BEGIN SELECT RAISE(ABORT, 'ne'); END"));
    } else {
        // A BEFORE row trigger in PostgreSQL must return NEW for the insert to go ahead, otherwise
        // the permitted name would be dropped without an error.
        module().exec(
            QStringLiteral("CREATE FUNCTION KAT_NE() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
                           "NEW.OPIS_KATEGORIJE = 'Prepovedano' THEN RAISE EXCEPTION 'ne'; END IF; RETURN "
                           "NEW; END $$"));
        module().exec(
            QStringLiteral("CREATE TRIGGER KAT_NE BEFORE INSERT ON KATEGORIJE FOR EACH ROW EXECUTE FUNCTION KAT_NE()"));
    }
    // Both names are used by the single call below: the first is refused by the trigger, the
    // second answers the repeated prompt.
    module().dialogs.inputs = {QStringLiteral("Prepovedano"), QStringLiteral("Dovoljeno")};
    window->Dodajkategorijo1Click();
    EXPECT_TRUE(module().dialogs.texts().join(u'|').contains(QStringLiteral("Napaka pri vpisu kategorije.")))
        << module().dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM KATEGORIJE WHERE OPIS_KATEGORIJE = 'Dovoljeno'")),
              QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM KATEGORIJE WHERE OPIS_KATEGORIJE = 'Prepovedano'")),
              QStringLiteral("0"));
}

TEST_P(CatalogueTest, ClosingRemovesThisComputersReportSqlRowsEvenWhenThatFails) {
    module().folder.writeFile(QStringLiteral("Report.ini"), "[VALUES]\r\nPOGODBA=2001\r\n[REPORT]\r\nVERZIJA=11\r\n");
    start();
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER) VALUES ('%1')").arg(D->ComputerName));
    // A row of another computer, which closing this catalogue must leave alone.
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER) VALUES ('DRUGI')"));
    {
        auto window = openCatalogue();
        press(*window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(value(QStringLiteral("SELECT COMPUTER FROM REPORT_SQL")), QStringLiteral("DRUGI"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM REPORT_SQL")), QStringLiteral("1"));

        // Makes the clearing fail on the next closing. The window has to close all the same and
        // without a message.
        module().exec(QStringLiteral("DROP TABLE REPORT_SQL"));
        window = openCatalogue();
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(module().dialogs.texts().isEmpty());
    }
    const IniFile ini(module().folder.filePath(QStringLiteral("Report.ini")));
    // The VALUES section is gone while REPORT keeps its key, so the file is cleaned by section and
    // not deleted or written anew.
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("VALUES")));
    EXPECT_EQ(ini.readString(QStringLiteral("REPORT"), QStringLiteral("VERZIJA")), QStringLiteral("11"));
}

TEST_P(CatalogueTest, UserServerDatabaseConnectionAndPrinterCommands) {
    module().folder.writeFile(QStringLiteral("Printers.ini"),
                              "[FilePrinters]\r\nPDF tiskalnik=/tmp/tiskalnik.pdf\r\nArhiv PDF=/tmp/arhiv.pdf\r\n");
    start();
    const auto window = openCatalogue();
    D->UserFullName = QStringLiteral("Ana Novak");
    // One entry for each of the three key presses below: the server, an empty answer for the
    // database, then its new name.
    module().dialogs.inputs = {QStringLiteral("streznik2"), QString(), QStringLiteral("baza2")};
    press(*window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    press(*window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);  // empty: unchanged
    // Read after the empty answer and before the third. That it is not yet "baza2" shows that the
    // name was set by the last prompt.
    const QString database = D->DbName;
    press(*window, Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(D->ServerName, QStringLiteral("streznik2"));
    EXPECT_EQ(D->DbName, QStringLiteral("baza2"));
    EXPECT_NE(database, QStringLiteral("baza2"));
    EXPECT_EQ(module().dialogs.shown[0].caption + u' ' + module().dialogs.shown[0].text,
              QStringLiteral("Database Server:"));

    module().dialogs.shown.clear();
    press(*window, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    window->Lastnostipovezave1Click();
    // Both commands are read from one log: the two texts about the user first, then the two about
    // the connection, which already name the server and database typed above.
    const QStringList texts = module().dialogs.texts();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.mid(0, 2), (QStringList{QStringLiteral("ana"), QStringLiteral("Ana Novak")}));
    EXPECT_EQ(texts[2], QStringLiteral("Servername=streznik2; Databasename=baza2; Driver=") + D->DriverName);
    EXPECT_EQ(texts[3], D->DialectName() + u'=' + D->DB.qtDriver());

    // The printer chosen in the set-up is the one the parameter window offers.
    WhenModal<PrintDialog> setup([](PrintDialog& dialog) {
        dialog.printerBox()->setCurrentText(QStringLiteral("Arhiv PDF"));
        dialog.accept();
    });
    press(*window, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(D->PrinterName, QStringLiteral("Arhiv PDF"));
    // Never shown: the chosen printer must be in the box as soon as the window has been
    // constructed.
    TFPrintReport parameters;
    EXPECT_EQ(parameters.cbPrinter->currentText(), QStringLiteral("Arhiv PDF"));
}

// Instantiates the suite for both data modules. Without it the TEST_P bodies would not run, and
// GetParam() is what tells the tests which SQL to use for their triggers.
CRPRINT_ON_BOTH_DATA_MODULES(CatalogueTest);

}  // namespace
