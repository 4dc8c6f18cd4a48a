// The delivery-instruction dialog: a new instruction and an edited one, typed
// and saved as a clerk does; what it refuses.
#include "autoprint/DeliveryInstructions.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include "uikit/ACComboBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Drives the dialog from Prepare through typing to the save, then reads RPT_POG back to see what
// was really stored. Prepare takes the instruction's key, the contract and the run, where key 0
// means a new instruction. Saves go either through a real mouse click on a shown window or
// straight to BShraniClick, which lets a test catch the EKymError of a refusal. A second clerk is
// played by plain SQL run between Prepare and the save. The tests share the two runs and the
// contract seeded in SetUp, and count on RPT_POG being empty at their start.
class DeliveryInstructionsTest : public OnBothDataModules {
protected:
    // The base class goes first because module() is used right after it. The keys matter to the
    // tests: runs 1 and 2 exist, 99 does not, and contract 7 supplies the name the dialog shows.
    void SetUp() override {
        OnBothDataModules::SetUp();
        for (const char* sql : {"INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS) VALUES (1, 'Potrdilo o naročilu')",
                                "INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS) VALUES (2, 'Izpisek stanja')",
                                "INSERT INTO POG (IDPOG, SFOSB, NZV) VALUES (7, 10, 'Novak Ana, KDD7')"})
            module().exec(QString::fromLatin1(sql));
        start();
    }
    // Sorted by key because the tests address rows by position: row 0 is the oldest instruction,
    // row 1 the one added after it.
    DataSet rows() { return module().select(QStringLiteral("SELECT * FROM RPT_POG ORDER BY IDRPTPOG")); }
    // The click goes to the native window, so the button's centre is first converted to dialog
    // coordinates. The dialog must have been shown, as windowHandle() is null before its native
    // window exists.
    static void save(TfPogRptNavDlg& dialog) {
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("BShrani"));
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, button->mapTo(&dialog, button->rect().center()));
    }
};

TEST_P(DeliveryInstructionsTest, ANewInstructionIsTypedAndSavedAndAnEditedOneKeepsItsRun) {
    {
        TfPogRptNavDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Navodilo za pošiljanje reportinga"));
        dialog.Prepare(0, 7, 2);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.LPogodba->text(), QStringLiteral("Novak Ana, KDD7"));
        EXPECT_EQ(dialog.CBVrsta->currentText(), QStringLiteral("Izpisek stanja")) << "the chosen run";
        EXPECT_TRUE(dialog.CBVrsta->isEnabled());
        EXPECT_EQ(dialog.CBNavodilo->currentIndex(), -1);
        EXPECT_TRUE(dialog.CBAktiven->isChecked());
        dialog.CBNavodilo->SelectByKey(QStringLiteral("EMAIL_DA"));
        QTest::keyClicks(dialog.Email, QStringLiteral("ana@example.com"));
        // Five characters more than are expected in the column, to show that the excess is cut and
        // the save still succeeds.
        QTest::keyClicks(dialog.Email2, QString(205, u'x'));
        save(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    DataSet stored = rows();
    ASSERT_EQ(stored.recordCount(), 1);
    EXPECT_EQ(stored.textAt(0, QStringLiteral("IDRPTPOG")), QStringLiteral("1")) << "from the counter IdRptPog";
    EXPECT_EQ(stored.textAt(0, QStringLiteral("IDREPORT")), QStringLiteral("2"));
    EXPECT_EQ(stored.textAt(0, QStringLiteral("IDPOG")), QStringLiteral("7"));
    EXPECT_EQ(stored.textAt(0, QStringLiteral("NAVODILO")), QStringLiteral("EMAIL_DA"));
    EXPECT_EQ(stored.textAt(0, QStringLiteral("EMAIL")), QStringLiteral("ana@example.com"));
    EXPECT_EQ(stored.textAt(0, QStringLiteral("EMAIL2")).size(), 200) << "at most 200 characters";
    EXPECT_EQ(stored.textAt(0, QStringLiteral("AKT")), QStringLiteral("D"));

    {
        TfPogRptNavDlg dialog;
        // Run 1 is passed on purpose although the instruction is stored with run 2. Together with
        // the selection forced below on the disabled box, it makes two attempts to move the
        // instruction, and neither may reach the database.
        dialog.Prepare(1, 7, 1);
        dialog.show();
        EXPECT_EQ(dialog.CBNavodilo->currentText(), QStringLiteral("Email - Pošlji"));
        EXPECT_EQ(dialog.Email->text(), QStringLiteral("ana@example.com"));
        EXPECT_FALSE(dialog.CBVrsta->isEnabled()) << "the run of an existing instruction is shown, not offered";
        dialog.CBVrsta->SelectByKey(QStringLiteral("1"));
        dialog.CBNavodilo->SelectByKey(QStringLiteral("POSTA_NE"));
        // The space key toggles the focused check box, here from checked to unchecked, which is
        // stored as N.
        dialog.CBAktiven->setFocus();
        QTest::keyClick(dialog.CBAktiven, Qt::Key_Space);
        save(dialog);
    }
    stored = rows();
    ASSERT_EQ(stored.recordCount(), 1);
    EXPECT_EQ(stored.textAt(0, QStringLiteral("IDREPORT")), QStringLiteral("2"))
        << "the run of an existing instruction stays";
    EXPECT_EQ(stored.textAt(0, QStringLiteral("NAVODILO")), QStringLiteral("POSTA_NE"));
    EXPECT_EQ(stored.textAt(0, QStringLiteral("AKT")), QStringLiteral("N"));

    // Without a code: an empty instruction, which the batch ignores.
    TfPogRptNavDlg plain;
    // This dialog is never shown, so the save is called directly instead of clicked.
    plain.Prepare(0, 7, 1);
    plain.BShraniClick();
    EXPECT_TRUE(rows().textAt(1, QStringLiteral("NAVODILO")).isEmpty());
}

TEST_P(DeliveryInstructionsTest, ANewInstructionNeedsItsRunAndAnUnknownOneIsAnError) {
    TfPogRptNavDlg dialog;
    dialog.Prepare(0, 7, 99);  // no such run: none chosen
    // Called directly so that the exception arrives here; Qt does not support exceptions passing
    // through its event handling, which a mouse click would involve.
    try {
        dialog.BShraniClick();
        ADD_FAILURE() << "a run is needed";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Vrsta izpisa ni izbrana."));
    }
    // The refusal must come before anything is written.
    EXPECT_EQ(rows().recordCount(), 0);
    try {
        // An unknown key already fails while loading, before there is anything to save.
        dialog.Prepare(42, 7, 1);
        ADD_FAILURE() << "no such instruction";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Navodila 42 medtem ni več v bazi; seznam je osvežen."));
    }
}

// Two clerks on one instruction: a corrected address never undoes the other's
// deactivation, and a second active e-mail instruction of a contract and run,
// whose address would never be used, is refused.
TEST_P(DeliveryInstructionsTest, TwoClerksOnOneInstructionUndoNothingAndOneActiveEmailARun) {
    module().exec(
        QStringLiteral("INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, AKT) "
                       "VALUES (500, 2, 7, '', 'EMAIL_DA', 'ana@exmaple.com', 'D')"));
    {
        TfPogRptNavDlg dialog;
        dialog.Prepare(500, 7, 2);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The dialog has loaded AKT as D by now. A save that wrote back all fields as loaded would
        // switch the instruction on again; only the address was edited here, so only that may
        // change.
        module().exec(QStringLiteral("UPDATE RPT_POG SET AKT = 'N' WHERE IDRPTPOG = 500"));  // the other clerk
        dialog.Email->selectAll();
        QTest::keyClicks(dialog.Email, QStringLiteral("ana@example.com"));
        save(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(rows().textAt(0, QStringLiteral("EMAIL")), QStringLiteral("ana@example.com"));
    EXPECT_EQ(rows().textAt(0, QStringLiteral("AKT")), QStringLiteral("N")) << "the other clerk's decision stands";

    {
        // The same field changed by both: the clerk is asked, first keeps
        // editing (nothing written, what was typed kept), then overwrites.
        TfPogRptNavDlg dialog;
        dialog.Prepare(500, 7, 2);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        module().exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'ana.novak@example.com' WHERE IDRPTPOG = 500"));
        dialog.Email->selectAll();
        QTest::keyClicks(dialog.Email, QStringLiteral("novak@example.com"));
        // The answer is set before the click because the question is asked during the save.
        // mrCancel returns to editing, and mrNo further down overwrites the other clerk's value.
        module().dialogs.answers = {mrCancel};
        save(dialog);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Email->text(), QStringLiteral("novak@example.com"));
        EXPECT_EQ(rows().textAt(0, QStringLiteral("EMAIL")), QStringLiteral("ana.novak@example.com"));
        // value(0) gives an empty string when no question was asked, so the check below fails
        // instead of reading past the list.
        const QString said = module().dialogs.texts().value(0);
        EXPECT_TRUE(said.startsWith(QStringLiteral("Navodilo pogodbe ")) &&
                    said.contains(QStringLiteral("(500) je medtem spremenil drug uporabnik")) &&
                    said.contains(QStringLiteral("Email: vaše »novak@example.com«, shranjeno »ana.novak@example.com«")))
            << said.toStdString();
        module().dialogs.answers = {mrNo};
        // The same dialog saves again, which shows that the cancelled attempt left it usable with
        // its typed text.
        save(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(rows().textAt(0, QStringLiteral("EMAIL")), QStringLiteral("novak@example.com")) << "overwritten";
    const DataSet logged =
        module().select(QStringLiteral("SELECT SFACT, ID, USR FROM ACT WHERE TBL = 'RPT_POG' ORDER BY IDACT"));
    // The two rows are the corrected address and the overwrite. The cancelled save and the updates
    // made by SQL leave no entry.
    ASSERT_EQ(logged.recordCount(), 2) << "each save in the activity log, by which the next clash names its clerk";
    EXPECT_EQ(logged.textAt(1, QStringLiteral("SFACT")) + logged.textAt(1, QStringLiteral("ID")).trimmed(),
              QStringLiteral("^500"));
    module().exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'ana.novak@example.com' WHERE IDRPTPOG = 500"));

    // Only an active instruction blocks another, and this one has been off since the first part of
    // the test.
    module().exec(QStringLiteral("UPDATE RPT_POG SET AKT = 'D' WHERE IDRPTPOG = 500"));
    TfPogRptNavDlg second;
    // Same contract and run as instruction 500, since the limit holds for that pair.
    second.Prepare(0, 7, 2);
    second.CBNavodilo->SelectByKey(QStringLiteral("EMAIL_DA"));
    second.Email->setText(QStringLiteral("drugi@example.com"));
    try {
        second.BShraniClick();
        ADD_FAILURE() << "a second active e-mail instruction";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Pogodba ima za to vrsto izpisa že aktivno navodilo za pošiljanje po "
                                              "e-pošti (500, ana.novak@example.com). Popravite tega ali ga najprej "
                                              "izključite."));
    }
    EXPECT_EQ(rows().recordCount(), 1);
    // The refused dialog can be corrected and saved again, after which the pair has two
    // instructions but just one active.
    second.CBAktiven->setChecked(false);  // kept for later, not active: stored
    second.BShraniClick();
    EXPECT_EQ(rows().recordCount(), 2);
}

// TEST_P only defines the test bodies; without an instantiation of the suite none of them would
// run.
CRPRINT_ON_BOTH_DATA_MODULES(DeliveryInstructionsTest);

}  // namespace
