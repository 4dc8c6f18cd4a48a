// The settings of the automatic printing: the dialog's save rules driven by
// keys, names in any letter case, two workstations, the SMTP password sealed.
#include "autoprint/AutoPrintProperties.h"
#include "autoprint/AutoPrintSettings.h"
#include "autoprint/SettingSecret.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Types into and clicks through the settings dialog as a clerk would, then checks what reached the
// RPT_SETTINGS table. Rows seeded with row() are read by OpenSettings into a TAutoPrintSettings
// object, a dialog built on that object edits them, and save() presses its button. The results are
// then read with stored(), which asks the table itself, so a value kept just in memory cannot
// pass. Where a failure is expected, BShraniClick is called directly instead, so that the
// exception reaches the test.
class AutoPrintSettingsTest : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        start();
        computer = D->ComputerName;
    }
    // Without a third argument the row belongs to this workstation. The texts are put between
    // apostrophes as they are, so a value must not contain one.
    void row(const QString& name, const QString& value, const QString& on = {}) {
        module().exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                          .arg(on.isEmpty() ? computer : on, name, value));
    }
    QString stored(const QString& name, const QString& on = {}) {
        const DataSet rows =
            module().select(QStringLiteral("SELECT VALUE FROM RPT_SETTINGS WHERE COMPUTER = '%1' AND NAME = '%2'")
                                .arg(on.isEmpty() ? computer : on, name));
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.textAt(0, QStringLiteral("VALUE"));
    }
    // Types into a setting's edit, over what it held.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        // Delete has to act on the whole text. Otherwise the new keys would be added to the old
        // value, and a field meant to hold blanks alone would still hold its server name.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // The click goes to the dialog's window at the button's centre, so Qt itself finds the widget
    // there, as with a real mouse. The dialog must be shown first, because it has no window handle
    // before that.
    static void save(TFAutoPrintProperties& dialog) {
        auto* button = dialog.findChild<QPushButton*>(QStringLiteral("BShrani"));
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, button->mapTo(&dialog, button->rect().center()));
    }
    // The workstation name that row() and stored() use when no other is given.
    QString computer;
};

TEST_P(AutoPrintSettingsTest, TheDialogSavesByTheRulesAndFindsNamesInAnyLetterCase) {
    row(QStringLiteral("PDFFILE"), QStringLiteral("C:\\Izpisi\\izpis.pdf"));  // written in capitals by another program
    row(QStringLiteral("smtp"), QStringLiteral("posta.example.com"));
    // Not a number, so the dialog shows 600 in its place, and the save further down writes that
    // 600 over this text.
    row(QStringLiteral("JavaTimeout"), QStringLiteral("pol ure"));
    // The same setting name under a second computer: a delete or update that forgot the computer
    // would hit this row too.
    row(QStringLiteral("smtp"), QStringLiteral("drugi.example.com"), QStringLiteral("DRUGI"));
    TAutoPrintSettings settings(D->DB);
    settings.OpenSettings(computer);
    EXPECT_TRUE(settings.SettingExists(QStringLiteral("pdffile")));
    EXPECT_EQ(settings.GetSetting(QStringLiteral("PDFFile")), QStringLiteral("C:\\Izpisi\\izpis.pdf"));

    TFAutoPrintProperties dialog(settings, module().folder.path());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Nastavitve tiskanja ") + computer);
    EXPECT_EQ(dialog.edit(QStringLiteral("PDFFile"))->text(), QStringLiteral("C:\\Izpisi\\izpis.pdf"));
    EXPECT_EQ(dialog.edit(QStringLiteral("JavaTimeout"))->text(), QStringLiteral("600")) << "no number: the default";

    retype(dialog.edit(QStringLiteral("PDFFile")),
           QStringLiteral("  D:\\PDF\\izpis.pdf "));                     // blanks kept around a value
    retype(dialog.edit(QStringLiteral("smtp")), QStringLiteral("   "));  // blanks only: deleted
    retype(dialog.edit(QStringLiteral("email")), QStringLiteral("izpisi@example.com"));
    // One check box is set and crystalexport is left alone, so the save has to produce both a D
    // and an N.
    dialog.check(QStringLiteral("kopija"))->setChecked(true);
    // The text is set as if typed, so a printer name can be stored without being picked from the
    // list.
    dialog.combo(QStringLiteral("Printer"))->setEditText(QStringLiteral("PDF tiskalnik"));
    save(dialog);
    EXPECT_FALSE(dialog.isVisible());

    // The field is addressed as PDFFile but the row is named PDFFILE. The save must find that row
    // and keep its name, or the next check would find a second one.
    EXPECT_EQ(stored(QStringLiteral("PDFFILE")), QStringLiteral("  D:\\PDF\\izpis.pdf "))
        << "the row of another letter case updated";
    EXPECT_EQ(stored(QStringLiteral("PDFFile")), QStringLiteral("<none>")) << "no second row";
    EXPECT_EQ(stored(QStringLiteral("smtp")), QStringLiteral("<none>"));
    EXPECT_EQ(stored(QStringLiteral("email")), QStringLiteral("izpisi@example.com"));
    EXPECT_EQ(stored(QStringLiteral("kopija")), QStringLiteral("D"));
    EXPECT_EQ(stored(QStringLiteral("crystalexport")), QStringLiteral("N")) << "a check box always writes D or N";
    EXPECT_EQ(stored(QStringLiteral("Printer")), QStringLiteral("PDF tiskalnik"));
    EXPECT_EQ(stored(QStringLiteral("JavaTimeout")), QStringLiteral("600"));
    EXPECT_EQ(stored(QStringLiteral("title")), QStringLiteral("<none>")) << "nothing written for an empty field";
    EXPECT_EQ(stored(QStringLiteral("smtp"), QStringLiteral("DRUGI")), QStringLiteral("drugi.example.com"))
        << "another workstation's own";
    // The dialog was given this same settings object, and no OpenSettings call stands between the
    // save and this line.
    EXPECT_EQ(settings.GetSetting(QStringLiteral("email")), QStringLiteral("izpisi@example.com"))
        << "read again after saving";

    // A time-out that is no whole number is refused before anything is saved.
    TFAutoPrintProperties wrong(settings, module().folder.path());
    wrong.show();
    retype(wrong.edit(QStringLiteral("email")), QStringLiteral("nikoli@example.com"));
    retype(wrong.edit(QStringLiteral("timeout")), QStringLiteral("pol ure"));
    try {
        // Called directly because an exception thrown from a button's click would have to travel
        // through Qt's event handling, which does not support that.
        wrong.BShraniClick();
        ADD_FAILURE() << "no number, no save";
    } catch (const EKymError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"Čakaj pred zip\" mora biti celo število sekund, ne \"pol ure\"."));
    }
    EXPECT_TRUE(wrong.isVisible()) << "the dialog stays for the value to be mended";
    // The address typed above was valid, yet the old one is still stored: one bad field holds back
    // the whole save.
    EXPECT_EQ(stored(QStringLiteral("email")), QStringLiteral("izpisi@example.com"));
    wrong.reject();

    // Closing without "Shrani" keeps what is stored.
    TFAutoPrintProperties discarded(settings, module().folder.path());
    discarded.show();
    retype(discarded.edit(QStringLiteral("email")), QStringLiteral("drugo@example.com"));
    discarded.reject();
    EXPECT_EQ(stored(QStringLiteral("email")), QStringLiteral("izpisi@example.com"));
}

// Two clerks on one computer's settings (a terminal server): what the other
// saved stays unless this clerk changed the same setting, which is then
// refused with nothing of the save written.
TEST_P(AutoPrintSettingsTest, TwoClerksOnOneComputersSettingsUndoNothingInSilence) {
    row(QStringLiteral("smtp"), QStringLiteral("posta.example.com"));
    // Each object holds its own reading of the same rows, like two clerks who opened the settings
    // at the same time.
    TAutoPrintSettings first(D->DB), second(D->DB);
    first.OpenSettings(computer);
    second.OpenSettings(computer);
    {
        TFAutoPrintProperties a(first, module().folder.path());
        a.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
        retype(a.edit(QStringLiteral("smtp")), QStringLiteral("nova.example.com"));
        save(a);
    }
    {
        TFAutoPrintProperties b(second, module().folder.path());
        b.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
        // This clerk changes just the title. The smtp value read before the first clerk's save
        // must not be written back over nova.example.com.
        retype(b.edit(QStringLiteral("title")), QStringLiteral("Kym d.d."));
        save(b);
        EXPECT_FALSE(b.isVisible());
    }
    EXPECT_EQ(stored(QStringLiteral("smtp")), QStringLiteral("nova.example.com")) << "the first clerk's server stays";
    EXPECT_EQ(stored(QStringLiteral("title")), QStringLiteral("Kym d.d."));

    // Changed before the dialog below is built, yet its save is still refused. The comparison
    // therefore starts from what the settings object last read, not from the table as it is when
    // the dialog opens.
    module().exec(QStringLiteral("UPDATE RPT_SETTINGS SET VALUE = 'tretja.example.com' WHERE NAME = 'smtp'"));
    TFAutoPrintProperties stale(second, module().folder.path());
    stale.show();
    retype(stale.edit(QStringLiteral("email")), QStringLiteral("izpisi@example.com"));
    retype(stale.edit(QStringLiteral("smtp")), QStringLiteral("moja.example.com"));
    // Asked, the clerk first goes on editing (nothing of the save written), then refreshes:
    // the other's server shown, the own e-mail address kept, and saved.
    module().dialogs.answers = {mrCancel, mrYes};
    save(stale);
    EXPECT_TRUE(stale.isVisible());
    EXPECT_EQ(stored(QStringLiteral("smtp")), QStringLiteral("tretja.example.com"));
    EXPECT_EQ(stored(QStringLiteral("email")), QStringLiteral("<none>")) << "nothing of the refused save";
    // The message names the setting in conflict with both values; the e-mail address, which nobody
    // else changed, is not part of the checked text. If no question was asked, value(0) is an
    // empty string and the check fails without a crash.
    EXPECT_TRUE(module().dialogs.texts().value(0).startsWith(
        QStringLiteral("Nastavitve računalnika %1 je medtem spremenil drug uporabnik. Vaših sprememb nisem "
                       "shranil, da ne prekrijejo njegovih.\n\nEmail strežnik: vaše »moja.example.com«, "
                       "shranjeno »tretja.example.com«")
            .arg(computer)))
        << module().dialogs.texts().value(0).toStdString();
    save(stale);
    // After mrYes the dialog stays open with the merged values, so the clerk sees them before a
    // further save writes them.
    EXPECT_TRUE(stale.isVisible());
    EXPECT_EQ(stale.edit(QStringLiteral("smtp"))->text(), QStringLiteral("tretja.example.com"));
    EXPECT_EQ(stale.edit(QStringLiteral("email"))->text(), QStringLiteral("izpisi@example.com"));
    save(stale);
    EXPECT_FALSE(stale.isVisible());
    EXPECT_EQ(stored(QStringLiteral("smtp")), QStringLiteral("tretja.example.com"));
    EXPECT_EQ(stored(QStringLiteral("email")), QStringLiteral("izpisi@example.com"));
    stale.reject();
}

TEST_P(AutoPrintSettingsTest, ThePasswordIsStoredSealedShownMaskedAndOnlyTheSenderReadsIt) {
    // The folder that holds the key file. The dialog seals with it and MailPassword opens with it,
    // so both must get the same one.
    const QString home = module().folder.path();
    TAutoPrintSettings settings(D->DB);
    settings.OpenSettings(computer);
    {
        TFAutoPrintProperties dialog(settings, home);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        retype(dialog.edit(TAutoPrintSettings::kPassword), QStringLiteral("Skrivno-geslo 1"));
        save(dialog);
    }
    // Kept for the later comparison, where saving the untouched mask must leave exactly this text.
    const QString sealed = stored(TAutoPrintSettings::kPassword);
    EXPECT_TRUE(sealed.startsWith(QStringLiteral("ENC1:"))) << sealed.toStdString();
    EXPECT_FALSE(sealed.contains(QStringLiteral("Skrivno")));
    EXPECT_EQ(settings.MailPassword(home), QStringLiteral("Skrivno-geslo 1"));
    // The owner's bits are left out of the comparison; what must be empty is reading and writing
    // for the group and for others.
    EXPECT_EQ(QFile::permissions(SettingSecret::keyFile(home)) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions())
        << "the key is its owner's only";
    {
        // Shown as a mask; saving the mask unchanged keeps the stored value.
        TFAutoPrintProperties dialog(settings, home);
        dialog.show();
        EXPECT_EQ(dialog.edit(TAutoPrintSettings::kPassword)->text(), TFAutoPrintProperties::kPasswordMask);
        save(dialog);
    }
    EXPECT_EQ(stored(TAutoPrintSettings::kPassword), sealed);

    // An older installation's clear value is read as it is and sealed at the next save.
    module().exec(QStringLiteral("UPDATE RPT_SETTINGS SET VALUE = 'staro geslo' WHERE NAME = 'email_password'"));
    // The row was changed past the settings object, so it is opened again to take in the new
    // value.
    settings.OpenSettings(computer);
    EXPECT_EQ(settings.MailPassword(home), QStringLiteral("staro geslo"));
    {
        TFAutoPrintProperties dialog(settings, home);
        dialog.show();
        // Nothing is typed here: saving alone turns the clear value into a sealed one, and the
        // password read back stays the same.
        save(dialog);
    }
    EXPECT_TRUE(stored(TAutoPrintSettings::kPassword).startsWith(QStringLiteral("ENC1:")));
    EXPECT_EQ(settings.MailPassword(home), QStringLiteral("staro geslo"));

    // A key that cannot be read: a clear message, and what is stored stays.
    QFile::remove(SettingSecret::keyFile(home));
    // A directory in the key file's place cannot be opened as a file, even by a user whom file
    // permissions would not stop. The file is removed first because the directory needs its name.
    QDir().mkpath(SettingSecret::keyFile(home));
    try {
        settings.MailPassword(home);
        ADD_FAILURE() << "the sealed password needs its key";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ključa za gesla"))) << e.message().toStdString();
    }
    TFAutoPrintProperties dialog(settings, home);
    dialog.show();
    retype(dialog.edit(TAutoPrintSettings::kPassword), QStringLiteral("novo"));
    EXPECT_THROW(dialog.BShraniClick(), EKymError);
    EXPECT_TRUE(dialog.isVisible()) << "nothing typed is lost";
    // Without a usable key the new password must not be stored in clear, nor may the old sealed
    // one be lost.
    EXPECT_TRUE(stored(TAutoPrintSettings::kPassword).startsWith(QStringLiteral("ENC1:")));
}

// TEST_P bodies run once they are instantiated with parameters; without this line none of the
// tests above would be executed.
CRPRINT_ON_BOTH_DATA_MODULES(AutoPrintSettingsTest);

}  // namespace
