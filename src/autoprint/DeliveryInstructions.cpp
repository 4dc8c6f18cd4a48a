/*
 * Runs a modal form for one RPT_POG row, new or existing. Open calls Prepare, which loads the
 * widgets and, for an existing row, keeps the texts as read in m_read; the save button then runs
 * BShraniClick. m_instructionId steers the flow: 0 means insert, another value means an edit
 * compared with m_read. An edit goes through SaveEditedRow, whose outcome decides whether the
 * dialog closes or stays open, perhaps reloaded by showRefreshed. Prepare must come before a save,
 * as the contract and the baseline are set there.
 */
#include "DeliveryInstructions.h"

#include "SaveCancelButtons.h"

#include "core/Data.h"
#include "core/EditedRowSave.h"
#include "core/Lookups.h"
#include "uikit/ACComboBox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const QString kInsert = QStringLiteral(
    "insert into RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, EMAIL1, EMAIL2, AKT) "
    "values (:IDRPTPOG, :IDREPORT, :IDPOG, :VRSTA, :NAVODILO, :EMAIL, :EMAIL1, :EMAIL2, :AKT)");
const QString kRead = QStringLiteral("select * from RPT_POG WHERE IDRPTPOG = :IDRPTPOG");
constexpr int kAddressLength = 200;

}  // namespace

TfPogRptNavDlg::TfPogRptNavDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fPogRptNavDlg"));
    setWindowTitle(QStringLiteral("Navodilo za pošiljanje reportinga"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    auto* layout = new QVBoxLayout(this);
    LPogodba = new QLabel(QStringLiteral("Pogodba"), this);
    LPogodba->setObjectName(QStringLiteral("LPogodba"));
    LPogodba->setFrameShape(QFrame::Panel);
    LPogodba->setFrameShadow(QFrame::Sunken);
    LPogodba->setMargin(4);
    layout->addWidget(LPogodba);
    auto* form = new QFormLayout;
    CBVrsta = new TACComboBox(this);
    CBVrsta->setObjectName(QStringLiteral("CBVrsta"));
    form->addRow(QStringLiteral("Vrsta izpisa"), CBVrsta);
    CBNavodilo = new TACComboBox(this);
    CBNavodilo->setObjectName(QStringLiteral("CBNavodilo"));
    form->addRow(QStringLiteral("Navodilo"), CBNavodilo);
    const auto address = [this, form](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(kAddressLength);
        form->addRow(caption, edit);
        return edit;
    };
    Email = address("Email", QStringLiteral("Email"));
    Email1 = address("Email1", QString());
    Email2 = address("Email2", QString());
    CBAktiven = new QCheckBox(QStringLiteral("Aktiven"), this);
    CBAktiven->setObjectName(QStringLiteral("CBAktiven"));
    form->addRow(QString(), CBAktiven);
    layout->addLayout(form);
    layout->addLayout(SaveCancelButtons(*this, [this] { BShraniClick(); }));
    resize(460, 260);

    // Both lists are filled once here, ahead of Prepare, because SelectByKey there has to find the
    // keys already present.
    FillComboFromTable(*CBVrsta, QStringLiteral("RPT_OBDELAVE"), QStringLiteral("IDREPORT"), QString(),
                       QStringLiteral("OPIS"), QStringLiteral("OPIS"));
    D->DeliveryModeText(CBNavodilo, QString());
}

// Calling it again re-aims the same dialog, so each branch sets all of the fields and the enabled
// state instead of relying on what was shown before.
void TfPogRptNavDlg::Prepare(qint64 instructionId, qint64 contractId, qint64 runId) {
    m_instructionId = instructionId;
    m_contractId = contractId;
    LPogodba->setText(LookupValue(QStringLiteral("POG"), QStringLiteral("NZV"),
                                  QStringLiteral("IDPOG=") + QString::number(contractId)));
    // A new instruction starts active, with no mode chosen and runId preselected; m_read is not
    // filled, since a save with key 0 inserts and compares with nothing.
    if (instructionId == 0) {
        CBNavodilo->setCurrentIndex(-1);
        for (QLineEdit* edit : {Email, Email1, Email2})
            edit->clear();
        CBAktiven->setChecked(true);
        CBVrsta->SelectByKey(QString::number(runId));
        CBVrsta->setEnabled(true);
    } else {
        const DataSet row = D->DB.select(kRead, {{QStringLiteral("IDRPTPOG"), instructionId}});
        // Raised while Open is still in Prepare, before exec, so the dialog is not shown for a row
        // that was deleted meanwhile.
        if (row.isEmpty())
            throw EKymError(QStringLiteral("Navodila %1 medtem ni več v bazi; seznam je osvežen.").arg(instructionId));
        CBVrsta->SelectByKey(row.textAt(0, QStringLiteral("IDREPORT")));
        // The baseline for the later save. IDREPORT is kept along with the editable columns
        // because the combo is locked and BShraniClick takes the run of an existing row from here.
        m_read.clear();
        for (const char* column : {"IDREPORT", "NAVODILO", "EMAIL", "EMAIL1", "EMAIL2", "AKT"})
            m_read.insert(QString::fromLatin1(column), row.textAt(0, QString::fromLatin1(column)));
        showStored(m_read);
        // The run of an existing instruction is never changed: shown, not offered.
        CBVrsta->setEnabled(false);
    }
    (CBVrsta->isEnabled() ? static_cast<QWidget*>(CBVrsta) : static_cast<QWidget*>(CBNavodilo))->setFocus();
}

bool TfPogRptNavDlg::Open(qint64 instructionId, qint64 contractId, qint64 runId) {
    Prepare(instructionId, contractId, runId);
    return exec() == QDialog::Accepted;
}

// The instruction as stored now, with the clerk's edits that did not clash.
void TfPogRptNavDlg::showRefreshed(const QList<FieldEdit>& fields) {
    // Each field brings two values: read becomes the new baseline in m_read, now goes to the
    // widgets. The next save is thus measured against the refreshed row: read "a" with now "b"
    // shows "b" and still counts as an edit.
    QHash<QString, QString> shown;
    for (const FieldEdit& field : fields) {
        m_read.insert(field.column, field.read.isNull() ? QString() : field.read.toString());
        shown.insert(field.column, field.now.isNull() ? QString() : field.now.toString());
    }
    showStored(shown);
}

// The instruction's stored values, by column, in the dialog (its run apart).
void TfPogRptNavDlg::showStored(const QHash<QString, QString>& stored) {
    // Needs all five columns in the map: a missing one reads as empty text, which blanks its box,
    // and a missing AKT unticks the active flag.
    CBNavodilo->SelectByKey(stored.value(QStringLiteral("NAVODILO")));
    Email->setText(stored.value(QStringLiteral("EMAIL")));
    Email1->setText(stored.value(QStringLiteral("EMAIL1")));
    Email2->setText(stored.value(QStringLiteral("EMAIL2")));
    CBAktiven->setChecked(stored.value(QStringLiteral("AKT")) == QStringLiteral("D"));
}

// Checks first, then writes. It reaches accept after an insert, a written edit or an edit that
// changed nothing; the last closes the dialog without a log record.
void TfPogRptNavDlg::BShraniClick() {
    if (CBVrsta->SelectedKey().isEmpty())
        throw EKymError(QStringLiteral("Vrsta izpisa ni izbrana."));
    const QString active = CBAktiven->isChecked() ? QStringLiteral("D") : QStringLiteral("N");
    // The order counts: the captions in EditedRow and the field numbers 0 and 4 in its text
    // callback follow this list, so a field inserted in the middle shifts them.
    const SqlParams values{{QStringLiteral("NAVODILO"), CBNavodilo->SelectedKey()},
                           {QStringLiteral("EMAIL"), Email->text()},
                           {QStringLiteral("EMAIL1"), Email1->text()},
                           {QStringLiteral("EMAIL2"), Email2->text()},
                           {QStringLiteral("AKT"), active}};
    // One active e-mail instruction a contract and run: a second one's address would never be used.
    const qint64 run = m_instructionId == 0 ? CBVrsta->SelectedKey().toLongLong()
                                            : m_read.value(QStringLiteral("IDREPORT")).toLongLong();
    // Inactive rows and other modes skip the check. The row itself is left out by its key: with
    // row 12 active for contract 7 and run 3, saving 12 again passes, while saving 15 as active
    // for the same pair stops with 12 and its address in the message.
    if (active == QStringLiteral("D") && CBNavodilo->SelectedKey() == QStringLiteral("EMAIL_DA")) {
        const DataSet other = D->DB.select(
            QStringLiteral("SELECT IDRPTPOG, EMAIL FROM RPT_POG WHERE IDPOG = :IDPOG AND IDREPORT = :IDREPORT AND "
                           "NAVODILO = 'EMAIL_DA' AND AKT = 'D' AND IDRPTPOG <> :IDRPTPOG"),
            {{QStringLiteral("IDPOG"), m_contractId},
             {QStringLiteral("IDREPORT"), run},
             {QStringLiteral("IDRPTPOG"), m_instructionId}});
        if (!other.isEmpty())
            throw EKymError(QStringLiteral("Pogodba ima za to vrsto izpisa že aktivno navodilo za pošiljanje po "
                                           "e-pošti (%1, %2). Popravite tega ali ga najprej izključite.")
                                .arg(other.textAt(0, QStringLiteral("IDRPTPOG")),
                                     other.textAt(0, QStringLiteral("EMAIL")).trimmed()));
    }
    if (m_instructionId == 0) {
        const qint64 id = D->GetId(QStringLiteral("IdRptPog"));
        D->DB.execute(kInsert, values + SqlParams{{QStringLiteral("IDRPTPOG"), id},
                                                  {QStringLiteral("IDREPORT"), CBVrsta->SelectedKey().toLongLong()},
                                                  {QStringLiteral("IDPOG"), m_contractId},
                                                  {QStringLiteral("VRSTA"), QString()}});
        // Set after the insert succeeded: had it been set earlier, a failed insert would make the
        // next save try to edit a row that does not exist.
        m_instructionId = id;
        D->LogWrittenRecord(QStringLiteral("+"), QStringLiteral("IDRPTPOG"), id, QStringLiteral("RPT_POG"));
    } else {
        // The run of an existing instruction is never changed; of the rest only what the clerk changed, where it
        // is still as it was read: another clerk's deactivation is never undone by a corrected address.
        QList<FieldEdit> edits;
        for (const auto& [name, now] : values)
            edits.append({name, m_read.value(name, QString()), now});
        const EditedRow row{
            QStringLiteral("RPT_POG"),
            QStringLiteral("IDRPTPOG"),
            m_instructionId,
            QStringLiteral("Navodilo pogodbe %1 (%2)").arg(ClashTitle(LPogodba->text())).arg(m_instructionId),
            {QStringLiteral("Navodilo"), QStringLiteral("Email"), QStringLiteral("Email 1"), QStringLiteral("Email 2"),
             QStringLiteral("Aktiven")},
            D->MayEditCatalogue(),
            [](qsizetype field, const QVariant& value) {
                // Turns stored codes into words: field 4 with "D" gives "Da", any other code there
                // "Ne"; field 0 asks DeliveryModeText; the addresses are shown as they are.
                const QString code = value.toString();
                return field == 0   ? D->DeliveryModeText(code)
                       : field == 4 ? (code == QStringLiteral("D") ? QStringLiteral("Da") : QStringLiteral("Ne"))
                                    : code;
            }};
        const SaveResult saved = SaveEditedRow(row, edits);
        switch (saved.outcome) {
            // Returns without accept, so the clerk sees the merged fields and has to press save
            // again; showRefreshed has moved the baseline for that second attempt.
            case SaveOutcome::Refreshed:
                showRefreshed(saved.fields);
                return;
            case SaveOutcome::Kept:
            case SaveOutcome::Gone:
                return;  // nothing written: the dialog stays with what it shows
            case SaveOutcome::Written:
                D->LogWrittenRecord(QStringLiteral("^"), QStringLiteral("IDRPTPOG"), m_instructionId,
                                    QStringLiteral("RPT_POG"));
                break;
            case SaveOutcome::NothingChanged:
                break;
        }
    }
    accept();
}
