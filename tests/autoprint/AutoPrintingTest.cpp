// The automatic-printing window: choosing a run, gathering the work list,
// the delivery instructions of its current contract, the progress and the
// two ways a failure is reported.
#include "autoprint/AutoPrinting.h"

#include "QtPrinters.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include "autoprint/DeliveryInstructions.h"

#include "core/Database.h"
#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Works the automatic-printing window against a small database and checks what its grids, labels
// and fields show. The usual path is to choose a run in Idreport, gather with bGetData, then read
// the contracts in DBGrid1 and the current contract's instructions in GridNav. A run must be
// chosen before gathering, because its key leads to the query in RPT_SQL. The window's Job holds
// the chosen run, the work list and the messages, and its AutomaticMode decides whether a failure
// is raised or logged.
class AutoPrintingTest : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        // The rows are chosen for their differences. Line Z is missing from the window's list, run
        // 3 has no query, and run 2 has an RPTTYPEID that is no number. For run 2, contract 1001
        // has one active and one inactive instruction; its third belongs to run 1. The query of
        // run 1 spells its placeholders in mixed letter case on purpose.
        for (const char* sql :
             {"INSERT INTO DJV (SFDJV, NZV) VALUES ('U', 'Upravljanje')",
              "INSERT INTO DJV (SFDJV, NZV) VALUES ('L', 'Borzno posredovanje')",
              "INSERT INTO DJV (SFDJV, NZV) VALUES ('Z', 'Ni na seznamu')",
              "INSERT INTO ORG (SFORG, KRT, NZV) VALUES (1, 'LJ', 'Ljubljana')",
              "INSERT INTO POG (IDPOG, SFOSB, SFDJV, DAN, NZV) VALUES (1001, 10, 'U', '2024-03-05', 'Novak Ana')",
              "INSERT INTO POG (IDPOG, SFOSB, SFDJV, DAN, NZV) VALUES (1002, 11, 'L', '2024-03-20', 'Kovač Marko')",
              "INSERT INTO POG (IDPOG, SFOSB, SFDJV, DAN, NZV) VALUES (1003, 12, 'U', '2024-05-01', 'Žagar Špela')",
              "INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS, OPTIONS, RPTTYPEID) VALUES (1, 'Izpisek stanja', 'D', '2')",
              "INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS, OPTIONS, RPTTYPEID) VALUES (2, 'Potrdilo o naročilu', 'X', "
              "'ni')",
              "INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS) VALUES (3, 'Brez poizvedbe')",
              "INSERT INTO RPT_SQL (IDREPORT, SQL_QUERY) VALUES (1, 'SELECT IDPOG, SFDJV, DAN, NZV FROM POG WHERE DAN "
              ">= %danod% "
              "AND DAN <= %DanDo% AND SFDJV IN (%SFDJV%) ORDER BY IDPOG')",
              "INSERT INTO RPT_SQL (IDREPORT, SQL_QUERY) VALUES (2, 'SELECT IDPOG, NZV FROM POG ORDER BY IDPOG')",
              "INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, EMAIL, AKT) VALUES (1, 2, 1001, 'EMAIL_DA', "
              "'ana@example.com', 'D')",
              "INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, AKT) VALUES (2, 2, 1001, 'POSTA_NE', 'N')",
              "INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, AKT) VALUES (3, 1, 1001, 'POSTA_DA', 'D')"})
            module().exec(QString::fromUtf8(sql));
        start();
    }
    // Counts what the model holds, so it also works for a grid that is hidden.
    static int rows(QTableView* grid) { return grid->model()->rowCount(); }
    // Sends the click to the window at the widget's centre, so Qt decides which widget gets it.
    // The window must be shown before, or it has no handle.
    static void clickOn(QWidget* widget) {
        QWidget* window = widget->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
    }
};

TEST_P(AutoPrintingTest, ChoosingARunShowsItsDayFieldsAndGatheringReplacesThePlaceholders) {
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.Idreport->count(), 3);
    // By keys: the runs are listed by their description.
    window.Idreport->setFocus();
    // By description the order is "Brez poizvedbe" (3), "Izpisek stanja" (1), "Potrdilo o
    // naročilu" (2), so each Down key below leads to run 1 and then to run 2.
    window.Idreport->setCurrentIndex(0);  // "Brez poizvedbe"
    QTest::keyClick(window.Idreport, Qt::Key_Down);
    ASSERT_EQ(window.Idreport->SelectedKey(), QStringLiteral("1"));
    EXPECT_TRUE(window.DanDo->isVisible()) << "OPTIONS starting with D asks for the closing day";
    EXPECT_TRUE(window.PdfCheckAction->isEnabled()) << "RPTTYPEID 2";
    QTest::keyClick(window.Idreport, Qt::Key_Down);
    EXPECT_FALSE(window.DanDo->isVisible());
    EXPECT_TRUE(window.DanDo->Date().isEmpty()) << "hidden, its date is cleared";
    EXPECT_FALSE(window.PdfCheckAction->isEnabled()) << "RPTTYPEID that is no number";
    EXPECT_EQ(window.Job.WorkListQuery(QStringLiteral("x %DanDo% y")), QStringLiteral("x %DanDo% y"))
        << "no closing day: left as it is";

    window.Idreport->SelectByKey(QStringLiteral("1"));
    window.Dan->setDateValue(QDate(2024, 3, 1));
    window.DanDo->setDateValue(QDate(2024, 3, 31));
    EXPECT_EQ(window.Job.SelectedLines(), QString()) << "nothing checked: %SFDJV% is empty";
    ASSERT_EQ(window.lbSfDjv->count(), 2) << "only the lines of the suite's list";
    window.lbSfDjv->setFocus();
    // Making an item current does not check it; the Space key on the next line does.
    window.lbSfDjv->setCurrentItem(window.lbSfDjv->findItems(QStringLiteral("Upravljanje"), Qt::MatchExactly).value(0));
    QTest::keyClick(window.lbSfDjv, Qt::Key_Space);
    clickOn(window.bGetData);
    // Other letter cases than in the stored query, to show that placeholders are found however
    // they are written.
    const QString sql = window.Job.WorkListQuery(QStringLiteral("%DANOD% %danDO% %sfdjv%"));
    // The expected dates come from the dialect in use, so the same check holds for both data
    // modules.
    EXPECT_EQ(sql, D->dialect().dateLiteral(QDate(2024, 3, 1)) + u' ' + D->dialect().dateLiteral(QDate(2024, 3, 31)) +
                       QStringLiteral(" 'U'"));
    // The query takes 1 to 31 March and line U. Contract 1002 of 20 March falls out by its line L,
    // and 1003 of 1 May by its date.
    ASSERT_EQ(rows(window.DBGrid1), 1) << "contract 1001: March, line U";
    // The query names NZV last, so the grid puts the columns in an order of its own.
    EXPECT_EQ(window.DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Naziv"))
        << "NZV first, with its label";

    // Changing the day forgets the work list.
    window.Dan->setDateValue(QDate(2024, 3, 2));
    EXPECT_EQ(rows(window.DBGrid1), 0);
}

TEST_P(AutoPrintingTest, ARunWithoutItsQueryStopsAndOpensNoList) {
    TFAutoPrinting window;
    window.Idreport->SelectByKey(QStringLiteral("3"));
    try {
        // Called directly, not clicked, so that the exception arrives in the catch below and does
        // not have to pass through Qt's event handling.
        window.bGetDataClick();
        ADD_FAILURE() << "the run has no RPT_SQL row";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Internal error: RPT_SQL record not found."));
    }
    EXPECT_EQ(window.Job.WorkList(), nullptr);
    // Takes the choice away altogether, which is a different case from a chosen run that lacks its
    // query.
    window.Idreport->setCurrentIndex(-1);
    EXPECT_THROW(window.bGetDataClick(), EKymError) << "no run chosen";
}

TEST_P(AutoPrintingTest, TheInstructionGridFollowsTheCurrentContractAndSamoAktivni) {
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Idreport->SelectByKey(QStringLiteral("2"));
    clickOn(window.bGetData);
    // This run's query has no placeholders, so all three seeded contracts appear and no day or
    // line has to be set.
    ASSERT_EQ(rows(window.DBGrid1), 3);
    EXPECT_TRUE(window.GridNav->isVisible()) << "1001 has an active instruction of this run";
    // Contract 1001 is current after gathering. Of its three instructions, number 2 is inactive
    // and number 3 belongs to run 1, which leaves number 1.
    EXPECT_EQ(rows(window.GridNav), 1);
    EXPECT_EQ(window.GridNav->model()->index(0, 0).data().toString(), QStringLiteral("Email - Pošlji"));
    // The action starts switched on, so triggering it switches it off and instruction 2 joins the
    // list. Number 3 stays out, as it is another run's.
    window.OnlyActiveAction->trigger();
    EXPECT_EQ(rows(window.GridNav), 2) << "the inactive one too";
    // The click goes to the viewport because visualRect gives its coordinates. Row 1 is contract
    // 1002, and making it current must update the instruction grid.
    QTest::mouseClick(window.DBGrid1->viewport(), Qt::LeftButton, {},
                      window.DBGrid1->visualRect(window.DBGrid1->model()->index(1, 0)).center());
    EXPECT_FALSE(window.GridNav->isVisible()) << "1002 has none";
}

// The instruction list is read anew however its dialog ends: what another
// clerk changed or deleted meanwhile shows, also after Prekliči.
TEST_P(AutoPrintingTest, TheInstructionListShowsAnotherClerksChangeAfterItsDialog) {
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Idreport->SelectByKey(QStringLiteral("2"));
    clickOn(window.bGetData);
    ASSERT_EQ(rows(window.GridNav), 1);
    // Asks the grid for its model at every call, so it stays right if the list is read anew into
    // another model.
    const auto address = [&] { return window.GridNav->model()->index(0, 1).data().toString(); };
    ASSERT_EQ(address(), QStringLiteral("ana@example.com"));
    // Set up before the double click, because a modal dialog holds that call until it is closed.
    // The change is made while the dialog is open and the dialog is then rejected, so the new
    // address can come only from reading the list again.
    WhenModal<TfPogRptNavDlg> cancelled([&](TfPogRptNavDlg& dialog) {
        module().exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'ana.novak@example.com' WHERE IDRPTPOG = 1"));
        dialog.reject();
    });
    window.GridNav->setCurrentIndex(window.GridNav->model()->index(0, 0));
    window.GridNavDblClick();
    EXPECT_EQ(address(), QStringLiteral("ana.novak@example.com"));

    module().exec(QStringLiteral("DELETE FROM RPT_POG WHERE IDRPTPOG = 1"));
    // The grid still shows the row just deleted from the table. It is made current so that the
    // double click goes to an instruction that no longer exists.
    window.GridNav->setCurrentIndex(window.GridNav->model()->index(0, 0));
    try {
        window.GridNavDblClick();
        ADD_FAILURE() << "a deleted instruction opened";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Navodila 1 medtem ni več v bazi; seznam je osvežen."));
    }
    // The list was refreshed before the exception was raised. Instruction 2 remains but is
    // inactive, and number 3 is run 1's, so nothing is left to show.
    EXPECT_FALSE(window.GridNav->isVisible()) << "1001 has no instruction of this run left";
}

TEST_P(AutoPrintingTest, ProgressAndTheTwoWaysOfReportingAFailure) {
    TFAutoPrinting window;
    window.Job.ShowProgress(true);
    window.Job.SetProgressMax(2000);
    // 500 of 2000 is 25 %. The total is above 999 so that the label also shows the point between
    // thousands.
    window.Job.StepProgress(500);
    EXPECT_EQ(window.LCount->text(), QStringLiteral("500/2.000"));
    EXPECT_EQ(window.LProcent->text(), QStringLiteral("25 %"));

    EXPECT_THROW(window.Job.ReportFailure(QStringLiteral("Napaka: PDF datoteka ni določena.")), EKymError)
        << "interactive: raised";
    window.Job.AutomaticMode = true;
    window.Job.ReportFailure(QStringLiteral("Napaka: PDF datoteka ni določena."));
    const QStringList log = window.Job.Messages();
    // One failure gives two entries, the message and a blank line. The failure raised before
    // AutomaticMode was set left none here.
    ASSERT_EQ(log.size(), 2);
    // The time changes with every run of the test, so just its form is checked: two-digit day,
    // month and year, then hours, minutes and seconds.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d Napaka: PDF datoteka ni določena\\.$"))
            .match(log[0])
            .hasMatch())
        << log[0].toStdString();
    EXPECT_TRUE(log[1].isEmpty()) << "with a blank line";
    EXPECT_TRUE(window.mMsg->toPlainText().contains(QStringLiteral("Napaka: PDF datoteka ni določena.")));
}

// A firm's work list is read in steps the clerk sees, the window painted between them.
TEST_P(AutoPrintingTest, ALongWorkListShowsHowManyRowsItHasReadWhileItGathers) {
    // Adds 4500 contracts with the keys 100001 to 104500, clear of the seeded 1001 to 1003.
    // Together they make the 4503 rows expected at the end.
    module().exec(QStringLiteral(
        "INSERT INTO POG (IDPOG, SFOSB, SFDJV, DAN, NZV) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
        "FROM n WHERE i < 4500) SELECT 100000 + i, 10, 'U', '2024-03-05', 'Stranka' FROM n"));
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.Idreport->SelectByKey(QStringLiteral("2"));
    // What the window shows each time it is painted while the list is read.
    QStringList shown;
    bool clickable = false;
    QTimer look;
    // A timer with interval 0 fires whenever events are processed and none are waiting, so it gets
    // a look at the window each time the gathering lets events through.
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // Notes a text only when it differs from the last one, so the list holds the changes and
        // not every tick.
        if (shown.isEmpty() || shown.last() != window.LVrstic->text())
            shown << window.LVrstic->text();
        // Once true it stays true: a single moment with the button enabled during the gathering is
        // enough to fail the test.
        clickable =
            clickable || (window.LVrstic->text().startsWith(QStringLiteral("Nabiram")) && window.bGetData->isEnabled());
    });
    // Started before the click, because the gathering is over when the click returns.
    look.start();
    clickOn(window.bGetData);
    look.stop();
    EXPECT_TRUE(shown.contains(QStringLiteral("Nabiram podatke … 2.000"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Nabiram podatke … 4.000"))) << shown.join(u'|').toStdString();
    EXPECT_FALSE(clickable) << "the button is off while it gathers";
    EXPECT_EQ(window.LVrstic->text(), QStringLiteral("Vrstic: 4.503"));
    EXPECT_EQ(rows(window.DBGrid1), 4503);
    EXPECT_TRUE(window.bGetData->isEnabled());
}

// The "?" of a day field stands beside it and covers none of its neighbours.
TEST_P(AutoPrintingTest, ADayFieldsButtonCoversNoOtherField) {
    TFAutoPrinting window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Run 1 has OPTIONS starting with D and shows the closing day; run 2 does not, so the layout
    // is checked with and without that field.
    for (const char* run : {"1", "2"}) {  // "Dan do" shown, then hidden
        window.Idreport->SelectByKey(QString::fromLatin1(run));
        for (TDateEdit* day : {window.Dan, window.DanDo}) {
            if (!day->isVisible())
                continue;
            // The day field is clicked first, as a clerk would enter it, and its button is looked
            // for after that.
            clickOn(day);
            QTest::qWait(50);  // the layout settles
            ASSERT_NE(day->searchButton(), nullptr);
            const QRect button = day->searchButton()->geometry();
            // The day field itself is among those compared, so its button may not cover it either.
            for (QWidget* other : {static_cast<QWidget*>(window.Dan), static_cast<QWidget*>(window.DanDo),
                                   static_cast<QWidget*>(window.lbSfDjv), static_cast<QWidget*>(window.SfOrg)})
                if (other->isVisible()) {
                    EXPECT_FALSE(button.intersects(other->geometry()))
                        << run << ' ' << other->objectName().toStdString();
                }
            // QRect::right() is the last column inside the field, so the button starts one
            // further: a field at 100 that is 80 wide ends at 179 and its button begins at 180.
            EXPECT_EQ(button.left(), day->geometry().right() + 1) << "right beside its field";
            clickOn(window.Idreport);
        }
    }
}

TEST_P(AutoPrintingTest, BadInputGetsAClearMessageAndLosesNothing) {
    TFAutoPrinting window;
    // A work-list query that fails in the database.
    module().exec(QStringLiteral("UPDATE RPT_SQL SET SQL_QUERY = 'SELECT IDPOG FROM NI_TABELE' WHERE IDREPORT = 2"));
    window.Idreport->SelectByKey(QStringLiteral("2"));
    try {
        window.bGetDataClick();
        ADD_FAILURE() << "the query fails";
    } catch (const EKymError& e) {
        // Only the beginning is compared, because what follows the colon may differ from one
        // database to the other.
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Delovnega seznama ni mogoče nabrati (poizvedba vrste izpisa 2):")))
            << e.message().toStdString();
    }
    EXPECT_EQ(window.Idreport->SelectedKey(), QStringLiteral("2")) << "the choices stay";
    // A run key that is no number.
    EXPECT_THROW(window.Job.ChooseRun(QStringLiteral("dva")), EKymError);
    // The same bad key as above, now in automatic mode: no exception, the run stays unset and the
    // reason goes to the log.
    window.Job.AutomaticMode = true;
    window.Job.ChooseRun(QStringLiteral("dva"));
    EXPECT_FALSE(window.Job.RunKey.has_value());
    // The entry begins with its date and time, so its end is compared.
    EXPECT_TRUE(window.Job.Messages().value(0).endsWith(QStringLiteral("Vrsta izpisa 'dva' ni število.")));
    // A "timeout" that is no whole number.
    module().exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', 'timeout', 'pol ure')")
                      .arg(D->ComputerName));
    try {
        // The setting is read while the window is being built, so the constructor throws and no
        // window comes into being. The first window was built before the row was added and is not
        // affected.
        TFAutoPrinting refused;
        ADD_FAILURE() << "the setting is no number";
    } catch (const EKymError& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Nastavitev \"Čakaj pred zip\" (timeout) mora biti celo število sekund, ne 'pol ure'."));
    }
}

// Runs every test of this class on both data modules; without an instantiation the TEST_P bodies
// would not be executed.
CRPRINT_ON_BOTH_DATA_MODULES(AutoPrintingTest);

}  // namespace
