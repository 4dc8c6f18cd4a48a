// The roads a clerk walks in the demo installation, driven by key and mouse
// events through the windows as the window system delivers them (so a window
// blocked by a modal one gets nothing): catalogue, F9, the parameter window,
// the preview paged, zoomed and closed while the parameter window waits, a
// second preview, printing to the file printer, mailing the export, the data
// report and a report the user may not run.
#include "autoprint/AutoPrinting.h"
#include "catalogue/Porocila.h"
#include "execution/PrintReport.h"
#include "execution/PrintSql.h"
#include "reportengine/PreviewWindow.h"

#include "DemoInstallation.h"
#include "FakeDesktopProgram.h"
#include "QtPrinters.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

namespace {

// A key as the window system delivers it: to the window's focus widget,
// and only when no modal window blocks it.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    // The key goes to the window's native handle, so `window` may be any widget in it and picks
    // the window alone, not the receiver. A test that wants a certain field to get the key has to
    // focus it first. The window must have been shown, since windowHandle() is null before that.
    QTest::keyClick(window->window()->windowHandle(), key, modifiers);
}

// A click as the window system delivers it, at a point of `widget`.
void click(QWidget* widget, QPoint at = {}) {
    // QPoint() and (0, 0) are the same null point, so a click on the top left corner can't be
    // asked for; it lands in the centre.
    if (at.isNull())
        at = widget->rect().center();
    QWidget* window = widget->window();
    // The event enters at the top-level window, so the point is mapped to its coordinates and Qt
    // finds the child under it.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

// visualRect() is in viewport coordinates, hence the click on the viewport. Nothing here scrolls,
// so the row must already be in view.
void clickRow(QTableView* grid, int row) {
    click(grid->viewport(), grid->visualRect(grid->model()->index(row, 0)).center());
}

// Compares the whole display text of column 0 and gives the first match, or -1, which a caller
// must rule out before clicking.
int rowOf(QTableView* grid, const QString& text) {
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 0).data().toString() == text)
            return r;
    return -1;
}

// Goes through the tool bar's button instead of triggering the action, so a disabled button would
// do nothing, as for the user. A failed ASSERT leaves this helper only; the test that called it
// goes on.
void clickTool(PreviewWindow* preview, const char* name) {
    auto* action = preview->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    click(preview->findChild<QToolBar*>()->widgetForAction(action));
}

// Unlike press() and click(), this is sent straight to the viewport. One notch of a common wheel
// is 120; a negative delta moves towards the end of the report.
void wheel(PreviewWindow* preview, int delta, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* viewport = preview->findChild<QScrollArea*>()->viewport();
    const QPointF at = viewport->rect().center();
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

// Closes a modal window when a test's answer ends early (a failed assertion),
// so that a failure never leaves the test waiting.
class ClosedAtEnd {
public:
    explicit ClosedAtEnd(QDialog& window) : m_window(&window) {}
    // The window may have been closed by the test's own Escape, or destroyed, before the guard
    // goes; the QPointer and the visibility check leave those cases alone.
    ~ClosedAtEnd() {
        if (m_window && m_window->isVisible())
            m_window->reject();
    }

private:
    QPointer<QDialog> m_window;
};

// "-" makes pdftotext write to its standard output. A file that isn't there yet, or a program that
// doesn't start, gives an empty string, so a caller can simply poll until the text appears.
QString pdfText(const QString& file) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

class ClerkRoadTest : public ::testing::Test {
protected:
    // The demo data, the printer list and the extra row are all in place before start(), and the
    // catalogue is made after it. The window has to be active at the end, because the tests begin
    // by sending it clicks and F9. EXPECT is used since googletest's ASSERT can't return from a
    // constructor.
    ClerkRoadTest() : module(TestServer::Sqlite) {
        InstallDemo(module);
        // Maps the printer name to a PDF in the test's own folder, the same path the printing test
        // later reads.
        module.folder.writeFile(QStringLiteral("Printers.ini"),
                                "[FilePrinters]\r\nPDF tiskalnik=" +
                                    module.folder.filePath(QStringLiteral("Izpisi/tiskalnik.pdf")).toUtf8() + "\r\n");
        module.exec(QStringLiteral("INSERT INTO RGTUSRDATA (IDDATA, SFRGT, USR) VALUES ('7', '220', 'ana')"));
        module.start();
        m_catalogue = std::make_unique<TFPorocila>();
        catalogue().show();
        catalogue().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&catalogue()));
    }

    // Chooses the category and the report by mouse, as the clerk does.
    void chooseReport(const QString& category, const QString& report) {
        // The report's row is looked up only after the click on the category, because GridPor is
        // searched as it stands then. A missing category or report fails here, but the calling
        // test carries on.
        const int c = rowOf(catalogue().GridKat, category);
        ASSERT_GE(c, 0) << category.toStdString();
        clickRow(catalogue().GridKat, c);
        const int r = rowOf(catalogue().GridPor, report);
        ASSERT_GE(r, 0) << report.toStdString();
        clickRow(catalogue().GridPor, r);
    }

    TFPorocila& catalogue() { return *m_catalogue; }

    // Declared before m_catalogue so that it is destroyed after it: the catalogue window goes
    // while the data module still exists.
    TestDataModule module;

private:
    std::unique_ptr<TFPorocila> m_catalogue;  // made once the data module runs
};

// The answer is registered before F9 is pressed, because the key returns only when the parameter
// window has closed; everything inside the lambda runs meanwhile. `walked` is set as its last
// step, so a window that never opened and an ASSERT that left early both fail the test.
TEST_F(ClerkRoadTest, ThePreviewIsPagedZoomedAndClosedWhileTheParameterWindowWaits) {
    chooseReport(QStringLiteral("Pogodbe"), QStringLiteral("Seznam pogodb"));
    bool walked = false;
    WhenModal<TFPrintReport> parameters([&](TFPrintReport& window) {
        const ClosedAtEnd guard(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << "the clerk types once the window has the keys";
        // The keys go to the first input row; Tab walks down the rows, then the buttons.
        QStringList tabbed{QApplication::focusWidget()->objectName()};
        // The starting field and four Tabs give the five names compared below, the last being the
        // button.
        for (int i = 0; i < 4; ++i) {
            press(&window, Qt::Key_Tab);
            tabbed << QApplication::focusWidget()->objectName();
        }
        EXPECT_EQ(tabbed, (QStringList{QStringLiteral("S_11"), QStringLiteral("R_11"), QStringLiteral("S_12"),
                                       QStringLiteral("S_13"), QStringLiteral("BPregled")}));
        // Connected before the first preview opens, so the count of 1 checked after Escape belongs
        // to that preview alone.
        QSignalSpy closed(&window.CR, &TCrpe::OnWindowClose);
        click(window.BPregled);
        PreviewWindow* preview = window.CR.Preview();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(preview)) << "the preview takes the keys";
        // Taken from the report instead of fixed, as the page breaks may shift. The text counts
        // from 1 and currentPage() from 0, so "2 / n" goes with currentPage() == 1.
        const int pages = preview->pageCount();
        ASSERT_GE(pages, 2) << "a hundred contracts fill more than a page";
        EXPECT_EQ(preview->pageText(), QStringLiteral("1 / %1").arg(pages));

        press(preview, Qt::Key_PageDown);
        EXPECT_EQ(preview->pageText(), QStringLiteral("2 / %1").arg(pages));
        press(preview, Qt::Key_PageUp);
        EXPECT_EQ(preview->currentPage(), 0);
        clickTool(preview, "NextPage");
        EXPECT_EQ(preview->currentPage(), 1);
        clickTool(preview, "LastPage");
        EXPECT_EQ(preview->currentPage(), pages - 1);
        press(preview, Qt::Key_Home);
        EXPECT_EQ(preview->currentPage(), 0);

        // The wheel scrolls the page first, then turns it.
        const double shown = preview->zoom();
        // How many notches reach the foot of the page depends on the window's size, so the loop
        // stops at the first page turn. The limit of 40 keeps a wheel that turns nothing from
        // looping for ever; the check after it then fails.
        for (int i = 0; i < 40 && preview->currentPage() == 0; ++i)
            wheel(preview, -120);
        EXPECT_EQ(preview->currentPage(), 1);
        wheel(preview, 120);
        EXPECT_EQ(preview->currentPage(), 0) << "at the top of a page the wheel goes back a page";
        press(preview, Qt::Key_Plus);
        EXPECT_GT(preview->zoom(), shown);
        // With Ctrl the wheel zooms, and one notch down takes back the one step of Plus. The
        // tolerance is for floating point zoom factors.
        wheel(preview, -120, Qt::ControlModifier);
        EXPECT_NEAR(preview->zoom(), shown, 0.01);

        press(preview, Qt::Key_Escape);
        EXPECT_FALSE(preview->isVisible());
        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window)) << "the parameter window takes the keys again";

        // A second run, by its key, and a third while that preview is open.
        press(&window, Qt::Key_F9, Qt::ControlModifier);
        // The preview is asked for again after each run instead of keeping the earlier pointer.
        PreviewWindow* second = window.CR.Preview();
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowActive(second));
        // This click reaches the button while the second preview is still open, so a preview must
        // not block its parameter window.
        click(window.BPregled);
        PreviewWindow* third = window.CR.Preview();
        ASSERT_NE(third, nullptr);
        EXPECT_TRUE(third->isVisible());
        EXPECT_EQ(third->pageCount(), pages);
        clickTool(third, "Refresh");
        EXPECT_EQ(third->pageCount(), pages) << "refreshed with the same values";
        clickTool(third, "Close");
        EXPECT_FALSE(third->isVisible());

        press(&window, Qt::Key_Escape);
        walked = true;
    });
    press(&catalogue(), Qt::Key_F9);
    EXPECT_TRUE(walked);
    EXPECT_TRUE(module.dialogs.texts().isEmpty()) << module.dialogs.texts().join(u'\n').toStdString();
}

TEST_F(ClerkRoadTest, PrintGoesToTheFilePrinterAndEmailHandsTheExportToTheMailProgram) {
    FakeDesktopProgram mail(0);
    chooseReport(QStringLiteral("Pogodbe"), QStringLiteral("Seznam pogodb"));
    const QString printed = module.folder.filePath(QStringLiteral("Izpisi/tiskalnik.pdf"));
    WhenModal<TFPrintReport> parameters([&](TFPrintReport& window) {
        const ClosedAtEnd guard(window);
        click(window.BTiskaj);  // printed as it returns: no shortcut to miss on a loaded machine
        // Each poll runs pdftotext again on the file, so a file that is still being written just
        // means another try until the time runs out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pdfText(printed).contains(QStringLiteral("Seznam pogodb")); }, 30000))
            << "the printer's file holds the report";

        click(window.bEmail);  // PDF, the first format
        // press() reaches the focus widget, so the list needs the focus; four Downs then go from
        // PDF to XLS. The ASSERT that follows stops the second mail from going out in a wrong
        // format.
        window.cbExport->setFocus();
        for (int i = 0; i < 4; ++i)  // PDF, HTM, RTF, DOC, XLS
            press(&window, Qt::Key_Down);
        ASSERT_EQ(window.cbExport->currentText(), QStringLiteral("XLS"));
        click(window.bEmail);
        press(&window, Qt::Key_Escape);
    });
    press(&catalogue(), Qt::Key_F9);
    const QStringList handed = mail.arguments();
    QStringList attachments;
    // The bound i + 1 keeps a last "--attach" without a value from reading past the end. Only file
    // names are kept, since the folder differs from run to run.
    for (int i = 0; i + 1 < handed.size(); ++i)
        if (handed[i] == QStringLiteral("--attach"))
            attachments << QFileInfo(handed[i + 1]).fileName();
    EXPECT_EQ(attachments, (QStringList{QStringLiteral("Report.PDF"), QStringLiteral("Report.XLSX")}))
        << handed.join(u' ').toStdString();
    EXPECT_TRUE(handed.contains(QStringLiteral("Seznam pogodb"))) << "the title is the subject";
    // "%PDF" opens a PDF file and "PK" a zip archive, which is what an XLSX workbook is, so the
    // contents are checked and not just the extension.
    EXPECT_TRUE(mail.handedFile(QStringLiteral("Report.PDF")).startsWith("%PDF"));
    EXPECT_TRUE(mail.handedFile(QStringLiteral("Report.XLSX")).startsWith("PK"))
        << "a workbook under its own extension";
    EXPECT_FALSE(QFile::exists(module.folder.filePath(QStringLiteral("Log/Report.PDF"))))
        << "the export goes once mailed";
    EXPECT_TRUE(module.dialogs.texts().isEmpty()) << module.dialogs.texts().join(u'\n').toStdString();
}

TEST_F(ClerkRoadTest, TheDataReportShowsItsRowsAndADeniedReportIsRefused) {
    chooseReport(QStringLiteral("Stranke"), QStringLiteral("Stranke za preglednico"));
    // -1 tells a result window that never opened from one that opened without rows.
    int rows = -1;
    WhenModal<TfPrintSql> result([&rows](TfPrintSql& shown) {
        const ClosedAtEnd guard(shown);
        rows = shown.qResult->model()->rowCount();
        press(&shown, Qt::Key_Escape);
    });
    QList<bool> outputs;
    WhenModal<TFPrintReport> parameters([&outputs](TFPrintReport& window) {
        const ClosedAtEnd guard(window);
        outputs = {window.BPregled->isEnabled(), window.BTiskaj->isEnabled(), window.bEmail->isEnabled()};
        // Opens the result window on top of this one; `result`, registered earlier, reads its rows
        // and closes it, and then Escape closes this window.
        click(window.BPregled);
        press(&window, Qt::Key_Escape);
    });
    press(&catalogue(), Qt::Key_F9);
    EXPECT_GT(rows, 0) << "the clients of Ljubljana";
    EXPECT_EQ(outputs, (QList<bool>{true, false, false})) << "a data report is shown with \"Pregled\" only";

    bool opened = false;
    // Should the refused report open a window after all, this notes it and closes it, so the test
    // fails instead of hanging.
    WhenModal<TFPrintReport> denied([&opened](TFPrintReport& window) {
        opened = true;
        window.reject();
    });
    chooseReport(QStringLiteral("Stranke"), QStringLiteral("Interni pregled strank"));
    catalogue().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&catalogue()));
    press(&catalogue(), Qt::Key_F9);
    // Runs the event loop briefly so that a window opened with a delay would be caught too.
    QTest::qWait(20);
    EXPECT_FALSE(opened);
    // The whole list is compared, so this also shows that the data report above raised no message.
    EXPECT_EQ(module.dialogs.texts(), QStringList{QStringLiteral("Ni pravice za izvajanje reporta.")});
}

TEST_F(ClerkRoadTest, TheAutomaticPrintingIsReachedFromTheCatalogueAndGathersTheDemoRun) {
    int runs = 0, contracts = 0;
    WhenModal<TFAutoPrinting> window([&](TFAutoPrinting& shown) {
        const ClosedAtEnd guard(shown);
        runs = shown.Idreport->count();
        // The run, the dates and the checked entries are set before bGetData, since the grid's
        // rows are counted straight after that click.
        shown.Idreport->SelectByKey(QStringLiteral("1"));
        shown.Dan->setDateValue(QDate(2023, 1, 1));
        shown.DanDo->setDateValue(QDate(2023, 12, 31));
        for (int i = 0; i < shown.lbSfDjv->count(); ++i)
            shown.lbSfDjv->item(i)->setCheckState(Qt::Checked);
        click(shown.bGetData);
        contracts = shown.DBGrid1->model()->rowCount();
        press(&shown, Qt::Key_Escape);
    });
    catalogue().AutoPrintingAction->trigger();
    EXPECT_EQ(runs, 2);
    EXPECT_GT(contracts, 10) << "the demo's contracts of 2023";
    EXPECT_TRUE(module.dialogs.texts().isEmpty()) << module.dialogs.texts().join(u'\n').toStdString();
}

}  // namespace
