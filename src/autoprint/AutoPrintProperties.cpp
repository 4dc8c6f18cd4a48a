/*
 * Builds a tabbed settings dialog out of named controls and writes their contents back as text
 * through the TAutoPrintSettings object it is handed. A setting's name is both the control's
 * object name and the key of the lookup maps, so loading, saving and reporting a clash all walk
 * the same names. The settings must be opened for a computer before the dialog is built, because
 * the window title and the first load read from them. Saving checks the number fields, collects a
 * value for each setting and then closes, or on a clash asks whether to overwrite, reload or stay
 * open.
 */
#include "AutoPrintProperties.h"

#include "AutoPrintSettings.h"
#include "SaveCancelButtons.h"

#include "SettingSecret.h"
#include "core/Data.h"
#include "core/EditedRowSave.h"

#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "platform/Printers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// In seconds; shown when the stored timeout is missing, not a number or 0.
constexpr int kDefaultServiceTimeout = 600;

}  // namespace

// Stands in the edit for a stored password, so the real text never stays in the control. The mask
// alone does not decide what is saved: passwordToStore() also asks whether the edit was modified,
// so a password typed as these same eight characters is still taken as a new one.
const QString TFAutoPrintProperties::kPasswordMask = QStringLiteral("********");

// The settings and the program folder are only kept here; load() runs last because it looks up the
// controls by name and they must all be registered by then. A new setting needs its control here
// and its name in TAutoPrintSettings::Names(), otherwise it is either never loaded and saved, or
// has no control to be read from.
TFAutoPrintProperties::TFAutoPrintProperties(TAutoPrintSettings& settings, const QString& programFolder,
                                             QWidget* parent)
    : QDialog(parent),
      m_settings(settings),
      m_programFolder(programFolder) {
    setObjectName(QStringLiteral("FAutoPrintProperties"));
    setWindowTitle(QStringLiteral("Nastavitve tiskanja ") + settings.Computer());
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);

    QWidget* general = page(QStringLiteral("Splošne"));
    addCombo(general, QStringLiteral("Printer"), QStringLiteral("PDF tiskalnik"), Printers::names());
    const QString pdfFilter = QStringLiteral("PDF datoteke (*.pdf);;Vse datoteke (*)");
    addFileEdit(general, QStringLiteral("PDFFile"), QStringLiteral("PDF datoteka"),
                {QStringLiteral("Shrani PDF datoteko iz"), QStringLiteral("PDF"), pdfFilter, false});
    addFileEdit(general, QStringLiteral("PDFPath"), QStringLiteral("PDF path"),
                {QStringLiteral("Shrani PDF datoteko iz"), QStringLiteral("PDF"), pdfFilter, true});
    addCheck(general, QStringLiteral("crystalexport"), QStringLiteral("Crystal export"));
    addCheck(general, QStringLiteral("kopija"), QStringLiteral("Ne shranjuj v bazi"));
    addEdit(general, QStringLiteral("timeout"), QStringLiteral("Čakaj pred zip"));
    QWidget* mail = page(QStringLiteral("Email"));
    addEdit(mail, QStringLiteral("smtp"), QStringLiteral("Email strežnik"));
    addEdit(mail, QStringLiteral("title"), QStringLiteral("Prikazni naziv"));
    addEdit(mail, QStringLiteral("email"), QStringLiteral("Povratni email naslov"));
    addEdit(mail, QStringLiteral("copyemail"), QStringLiteral("Pošlji kopijo na email"));
    addCheck(mail, QStringLiteral("avtorizacija"), QStringLiteral("Avtorizacija pri pošiljanju"));
    addEdit(mail, QStringLiteral("email_username"), QStringLiteral("Upor. ime"));
    addEdit(mail, TAutoPrintSettings::kPassword, QStringLiteral("Geslo"));
    edit(TAutoPrintSettings::kPassword)->setEchoMode(QLineEdit::Password);
    QWidget* external = page(QStringLiteral("Zunanji sistem"));
    addCheck(external, QStringLiteral("zunanjetiskanje"), QStringLiteral("Zunanji sistem tiskanja"));
    addCombo(external, QStringLiteral("vrstatiskanja"), QStringLiteral("Vrsta sistema"), {QStringLiteral("XEROX")});
    addFileEdit(external, QStringLiteral("datotekatiskanja"), QStringLiteral("Izvozna datoteka"),
                {QStringLiteral("Shrani izvozno datoteko"), QStringLiteral("txt"),
                 QStringLiteral("Tekstovne datoteke (*.txt);;Vse (*)"), false});
    QWidget* report = page(QStringLiteral("Sporočanje"));
    addCheck(report, QStringLiteral("porocilo_sendemail"), QStringLiteral("Pošlji poročilo na email"));
    addEdit(report, QStringLiteral("porocilo_email"), QStringLiteral("Email za poročilo"));
    QWidget* service = page(QStringLiteral("Generiranje PDF"));
    addCheck(service, QStringLiteral("JavaGen"), QStringLiteral("Generiranje PDF na strežniku"));
    addEdit(service, QStringLiteral("JavaWSDL"), QStringLiteral("Naslov storitve (WSDL)"));
    addEdit(service, QStringLiteral("JavaTimeout"), QStringLiteral("Timeout (sekunde)"));

    layout->addLayout(SaveCancelButtons(*this, [this] { BShraniClick(); }));
    findChild<QPushButton*>(QStringLiteral("BShrani"))->setDefault(true);
    resize(520, 330);
    load();
}

// The form layout installs itself on the page, and the add methods cast page->layout() to
// QFormLayout without a check, so they may only be given pages made here.
QWidget* TFAutoPrintProperties::page(const QString& caption) {
    auto* page = new QWidget(Pages);
    new QFormLayout(page);
    Pages->addTab(page, caption);
    return page;
}

void TFAutoPrintProperties::addEdit(QWidget* page, const QString& name, const QString& caption) {
    m_captions.insert(name, caption);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    static_cast<QFormLayout*>(page->layout())->addRow(caption, edit);
    m_edits.insert(name, edit);
}

// The caption sits on the box itself and the label column stays empty; it is also kept in
// m_captions for the clash list.
void TFAutoPrintProperties::addCheck(QWidget* page, const QString& name, const QString& caption) {
    m_captions.insert(name, caption);
    auto* check = new QCheckBox(caption, page);
    check->setObjectName(name);
    static_cast<QFormLayout*>(page->layout())->addRow(QString(), check);
    m_checks.insert(name, check);
}

void TFAutoPrintProperties::addCombo(QWidget* page, const QString& name, const QString& caption,
                                     const QStringList& items) {
    m_captions.insert(name, caption);
    auto* combo = new QComboBox(page);
    combo->setObjectName(name);
    combo->setEditable(true);  // a stored value stands even when it is not among the items
    combo->addItems(items);
    // Filling an empty combo box selects its first item; without this line that item would stand
    // there as if it had been chosen.
    combo->setCurrentIndex(-1);
    static_cast<QFormLayout*>(page->layout())->addRow(caption, combo);
    m_combos.insert(name, combo);
}

// An edit with a "..." button after it: a save dialog starting at the edit's text.
void TFAutoPrintProperties::addFileEdit(QWidget* page, const QString& name, const QString& caption,
                                        const FileChoice& choice) {
    m_captions.insert(name, caption);
    auto* holder = new QWidget(page);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(holder);
    edit->setObjectName(name);
    auto* choose = new QToolButton(holder);
    choose->setObjectName(name + QStringLiteral("_Izberi"));
    choose->setText(QStringLiteral("..."));
    line->addWidget(edit, 1);
    line->addWidget(choose);
    static_cast<QFormLayout*>(page->layout())->addRow(caption, holder);
    m_edits.insert(name, edit);
    // The choice is captured by value, since the caller's object is a temporary that is gone long
    // before the button is clicked.
    connect(choose, &QToolButton::clicked, this, [this, edit, choice] {
        TFileDialog dialog(this, choice.title, edit->text(), choice.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(choice.suffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        const QString chosen = dialog.selectedFiles().first();
        edit->setText(QDir::toNativeSeparators(choice.folderOnly ? QFileInfo(chosen).absolutePath() + u'/' : chosen));
    });
}

// A setting's value in its control.
void TFAutoPrintProperties::showSetting(const QString& name, const QString& value) {
    // The control's kind is found by trying the maps in turn, as each lookup gives null for a name
    // it does not hold. Only "D" ticks a box, so "N" and a missing setting both show as unticked.
    // A name without a control is passed over.
    if (QCheckBox* box = check(name))
        box->setChecked(value == QStringLiteral("D"));
    else if (QComboBox* list = combo(name))
        list->setEditText(value);
    else if (QLineEdit* line = edit(name))
        line->setText(value);
}

void TFAutoPrintProperties::load() {
    // This pass also puts the password's stored form and the raw timeout into their edits; the
    // steps below replace both, so they have to come after it.
    for (const QString& name : TAutoPrintSettings::Names())
        showSetting(name, m_settings.GetSetting(name));
    bool number = false;
    // toInt gives 0 for text that is no number, and a stored 0 is treated the same way: "", "abc"
    // and "0" all show 600, while "90" shows 90. With no stored value, a save then writes the 600
    // shown, because it differs from the empty value read.
    const int timeout = m_settings.GetSetting(QStringLiteral("JavaTimeout")).trimmed().toInt(&number);
    edit(QStringLiteral("JavaTimeout"))
        ->setText(QString::number(number && timeout != 0 ? timeout : kDefaultServiceTimeout));
    QLineEdit* password = edit(TAutoPrintSettings::kPassword);
    password->setText(m_settings.GetSetting(TAutoPrintSettings::kPassword).isEmpty() ? QString() : kPasswordMask);
    // From here on the modified flag means that the clerk typed in the field, which is what
    // passwordToStore() and showRefreshed() rely on.
    password->setModified(false);
}

// The stored password stays when its mask was left alone (sealed now if an
// older installation kept it in the clear); a typed one is sealed.
QString TFAutoPrintProperties::passwordToStore() const {
    QLineEdit* password = edit(TAutoPrintSettings::kPassword);
    const QString stored = m_settings.GetSetting(TAutoPrintSettings::kPassword);
    // All three conditions are needed: something is stored, nobody typed, and the mask is still
    // there. Returning an already sealed value unchanged makes it equal to the one read, so Save()
    // skips the password when only other settings were edited.
    if (!stored.isEmpty() && !password->isModified() && password->text() == kPasswordMask)
        return SettingSecret::isSealed(stored) ? stored : SettingSecret::seal(stored, m_programFolder);
    return SettingSecret::seal(password->text(), m_programFolder);
}

// An exception from the check or from saving leaves before accept(), so the dialog stays open with
// the clerk's entries.
void TFAutoPrintProperties::BShraniClick() {
    // A value the run could not read is refused here, before anything is saved.
    for (const auto& [name, caption] :
         {std::pair{QStringLiteral("timeout"), QStringLiteral("Čakaj pred zip")},
          std::pair{QStringLiteral("JavaTimeout"), QStringLiteral("Timeout (sekunde)")}}) {
        QLineEdit* field = edit(name);
        bool number = false;
        const int value = field->text().trimmed().toInt(&number);
        // An empty field passes, and so does 0; "12.5", "abc" and "-1" are refused with the field
        // focused and its text selected for retyping.
        if (!field->text().trimmed().isEmpty() && (!number || value < 0)) {
            field->setFocus();
            field->selectAll();
            throw EKymError(
                QStringLiteral("\"%1\" mora biti celo število sekund, ne \"%2\".").arg(caption, field->text()));
        }
    }
    QList<QPair<QString, QString>> values;
    // Every setting is collected, changed or not; Save() sorts out the unchanged ones by comparing
    // with what was read. The last branch uses the edit without a null check, so each name in
    // Names() must have a control.
    for (const QString& name : TAutoPrintSettings::Names()) {
        QString value;
        if (QCheckBox* box = check(name))
            value = box->isChecked() ? QStringLiteral("D") : QStringLiteral("N");
        else if (QComboBox* list = combo(name))
            value = list->currentText();
        else if (name == TAutoPrintSettings::kPassword)
            value = passwordToStore();
        else
            value = edit(name)->text();
        values << qMakePair(name, value);
    }
    // A returned clash means that nothing at all was written, including the settings that did not
    // clash.
    const QList<TAutoPrintSettings::Clash> clashes = m_settings.Save(values);
    if (clashes.isEmpty()) {
        accept();
        return;
    }
    QStringList lines;
    for (const TAutoPrintSettings::Clash& clash : clashes) {
        const QString caption = m_captions.value(clash.name, clash.name);
        const auto shown = [this, &clash](const QString& value) {
            // The value is shown as the clerk sees it: a check box's "D" becomes "Da" and anything
            // else "Ne", other settings keep their text.
            return !check(clash.name)             ? value
                   : value == QStringLiteral("D") ? QStringLiteral("Da")
                                                  : QStringLiteral("Ne");
        };
        lines << (clash.name == TAutoPrintSettings::kPassword  // a password is never shown
                      ? QStringLiteral("%1: spremenjeno pri obeh").arg(caption)
                      : ClashLine(caption, shown(clash.mine), clash.stored ? shown(*clash.stored) : QString()));
    }
    switch (AskAboutClash(QStringLiteral("Nastavitve računalnika %1").arg(m_settings.Computer()), QString(), lines,
                          D->MayEditCatalogue())) {
        case ClashChoice::Overwrite:
            // The refused save left the rows in m_settings as they were first read, so the same
            // values still count as changed and are now written without the comparison. Settings
            // the clerk did not change are skipped here too, and keep what others saved.
            m_settings.Save(values, true);
            accept();
            return;
        case ClashChoice::Refresh:
            showRefreshed(values, clashes);
            return;
        case ClashChoice::Cancel:
            return;  // the dialog stays with what it shows
    }
}

// The settings as stored now, with the clerk's changes that did not clash.
void TFAutoPrintProperties::showRefreshed(const QList<QPair<QString, QString>>& entered,
                                          const QList<TAutoPrintSettings::Clash>& clashes) {
    QList<QPair<QString, QString>> kept;
    for (const auto& [name, value] : entered) {
        const QString& setting = name;  // a lambda takes no structured binding in clang 14
        const bool clashed = std::any_of(clashes.begin(), clashes.end(),
                                         [&setting](const TAutoPrintSettings::Clash& c) { return c.name == setting; });
        // Compared with the rows as first read, so this loop must run before OpenSettings()
        // replaces them. If "smtp" clashed and "title" was edited without a clash, only "title" is
        // carried over and "smtp" shows the other clerk's value.
        if (!clashed && value != m_settings.GetSetting(name))
            kept << qMakePair(name, value);
    }
    // Taken before load(), which puts the mask back and clears the modified flag.
    const bool passwordTyped = edit(TAutoPrintSettings::kPassword)->isModified();
    const QString passwordText = edit(TAutoPrintSettings::kPassword)->text();
    m_settings.OpenSettings(m_settings.Computer());
    load();
    for (const auto& [name, value] : kept) {
        // The value kept for the password is its sealed form, which must not land in the edit, so
        // the typed text is put back instead. If nobody typed, the mask from load() stays.
        if (name != TAutoPrintSettings::kPassword) {
            showSetting(name, value);
        } else if (passwordTyped) {
            edit(name)->setText(passwordText);
            // setText() clears the flag; without setting it again the next save would not count
            // the password as typed by the clerk.
            edit(name)->setModified(true);
        }
    }
}
