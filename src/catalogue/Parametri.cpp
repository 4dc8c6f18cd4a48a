/*
 * Edits one input row of a report in POROCILA_PAR. NewField and ChangeField both call prepare,
 * which fills the pick lists for the kind of row, and then run the dialog modally until
 * BVreduClick accepts it. A new row is inserted by NewField after the dialog has closed; a changed
 * one is saved from within BVreduClick, so that the dialog can stay open after a clash. Inserting,
 * comparing and saving share the column list of enteredFields, and showRow carries values the
 * other way.
 */
#include "Parametri.h"

#include "core/CatalogueCodes.h"
#include "core/Data.h"
#include "core/EditedRowSave.h"
#include "core/SqlScriptReader.h"
#include "core/SqlText.h"
#include "core/TextRoutines.h"
#include "platform/Regional.h"
#include "uikit/ACComboBox.h"
#include "uikit/FloatEdit.h"
#include "uikit/SloDial3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cmath>

QStringList SqlParameterTokens(const QStringList& lines) {
    QStringList tokens;
    for (QString line : lines) {
        qsizetype start;
        while ((start = line.indexOf(QStringLiteral("{?"))) >= 0) {
            // Searched from the start of the token, so a closing brace earlier in the line is not
            // taken for its end.
            const qsizetype end = line.indexOf(u'}', start);
            // a token without its closing brace ends with its line
            const QString token = end < 0 ? line.mid(start) : line.mid(start, end - start + 1);
            // Removing the token is what moves the loop on; otherwise indexOf would find the same
            // start for ever. Its other occurrences in the line go too, whatever their case:
            // "a={?X} or b={?x}" gives the single token "{?X}".
            line.remove(token, Qt::CaseInsensitive);
            // Catches a token that an earlier line already gave, again regardless of case. The
            // first spelling found is the one kept.
            if (!tokens.contains(token, Qt::CaseInsensitive))
                tokens << token;
        }
    }
    return tokens;
}

namespace {

// The first word of an item is what gets stored, N or S, so the wording after it can change
// without touching stored rows.
const QStringList& keyTypeItems() {
    static const QStringList items = {QStringLiteral("N Numerično"), QStringLiteral("S Tekstovno")};
    return items;
}

// Chooses the item whose first word is the stored code; none when no item has it.
void selectByFirstWord(QComboBox* box, const QString& code) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    box->setCurrentIndex(FindFirstWordIndex(items, code));
}

QString captionOfKind(const QString& kind) {
    if (kind == CatalogueCodes::SelectionColumn)
        return QStringLiteral("Stolpec");
    if (kind == CatalogueCodes::ReportParameter)
        return QStringLiteral("Parameter");
    // Everything but the two kinds above counts as an SQL parameter, the same way FillLB1 falls
    // through to the script's tokens.
    return QStringLiteral("Sql parameter");
}

// A column of the row as the dialog names it.
QString fieldCaption(const QString& column) {
    static const QHash<QString, QString> captions{{QStringLiteral("POLJE"), QStringLiteral("Polje")},
                                                  {QStringLiteral("NASLOV_PAR"), QStringLiteral("Naslov")},
                                                  {QStringLiteral("PREVERI"), QStringLiteral("Preverjanje")},
                                                  {QStringLiteral("PRIVZETO"), QStringLiteral("Privzeto")},
                                                  {QStringLiteral("VIDNO"), QStringLiteral("Prikaži")},
                                                  {QStringLiteral("SORTIRANJE"), QStringLiteral("Sortiranje")},
                                                  {QStringLiteral("TIP_PODATKA"), QStringLiteral("Tip podatka")},
                                                  {QStringLiteral("KLJUC"), QStringLiteral("Zunanji ključ")},
                                                  {QStringLiteral("TABELA"), QStringLiteral("Tabela / datoteka")},
                                                  {QStringLiteral("POLJEKLJUC"), QStringLiteral("Polje ključa")},
                                                  {QStringLiteral("TIPKLJUC"), QStringLiteral("Tip ključa")},
                                                  {QStringLiteral("POLJEOPIS"), QStringLiteral("Opisno polje")},
                                                  {QStringLiteral("TIPOPIS"), QStringLiteral("Tip opisa")},
                                                  {QStringLiteral("SOURCE"), QStringLiteral("Izvor")},
                                                  {QStringLiteral("FILTER"), QStringLiteral("Filter")}};
    // A column without a caption, such as TIPISKANJA, is shown by its own name.
    return captions.value(column.toUpper(), column);
}

// A stored value as the dialog shows it: a code as its list's text, a flag as Da or Ne.
QString shownValue(const QString& column, const QVariant& value) {
    // The comparisons below expect upper-case column names, as saveChange passes them.
    const QString code = value.isNull() ? QString() : value.toString().trimmed();
    // The stored number is a position in the list of texts. One outside the list is shown as it
    // is.
    if (column == QStringLiteral("PREVERI"))
        return CatalogueCodes::ComparisonTexts().value(code.toInt(), code);
    if (column == QStringLiteral("TIP_PODATKA")) {
        // Only the first letter decides the type. A code the list does not know is shown
        // unchanged.
        const int position = CatalogueCodes::DataTypePosition(code.left(1));
        return position >= 0 ? CatalogueCodes::DataTypeTexts().value(position) : code;
    }
    // Everything but "1" reads as Ne, an empty value included.
    if (column == QStringLiteral("VIDNO"))
        return code == QStringLiteral("1") ? QStringLiteral("Da") : QStringLiteral("Ne");
    if (column == QStringLiteral("KLJUC"))
        return code == QStringLiteral("Y") ? QStringLiteral("Da") : QStringLiteral("Ne");
    if (column == QStringLiteral("FILTER"))
        return FromStoredOneLine(code);
    return code;
}

}  // namespace

TFParametri::TFParametri(QWidget* parent) : QDialog(parent), IQ(D->DB, this) {
    setObjectName(QStringLiteral("FParametri"));
    IQ.FromClause = IQ.Tables = QStringLiteral("porocila_par");
    setFixedSize(680, 446);

    // The three helpers place a control on the dialog unless a parent is given. Inside GBKljuc the
    // coordinates count from the group box, not from the dialog.
    const auto label = [this](const QString& text, int x, int y, QWidget* parent = nullptr) {
        auto* l = new QLabel(text, parent ? parent : this);
        l->move(x, y);
        return l;
    };
    const auto edit = [this](const char* name, QRect at, QWidget* parent = nullptr) {
        auto* e = new QLineEdit(parent ? parent : this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(at);
        return e;
    };
    const auto list = [this](const char* name, const QStringList& items, QRect at, QWidget* parent = nullptr) {
        auto* c = new QComboBox(parent ? parent : this);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        c->setGeometry(at);
        return c;
    };

    LB1 = new QListWidget(this);
    LB1->setObjectName(QStringLiteral("LB1"));
    LB1->setGeometry(8, 8, 140, 390);
    LB2 = new QListWidget(this);
    LB2->setObjectName(QStringLiteral("LB2"));
    LB2->setGeometry(157, 8, 140, 390);
    connect(LB1, &QListWidget::itemClicked, this, &TFParametri::LB1Click);
    connect(LB2, &QListWidget::itemClicked, this, &TFParametri::LB2Click);

    const int x = 308;
    label(QStringLiteral("Polje"), x, 8);
    Polje = edit("Polje", {x, 24, 364, 21});
    Polje->setMaxLength(254);  // the columns' lengths
    label(QStringLiteral("Preverjanje"), x, 50);
    Preveri = list("Preveri", CatalogueCodes::ComparisonTexts(), {x, 66, 176, 21});
    label(QStringLiteral("Naslov"), x + 184, 50);
    Naslov = edit("Naslov", {x + 184, 66, 180, 21});
    Naslov->setMaxLength(100);
    label(QStringLiteral("Privzeto"), x, 92);
    privzeto = new TACComboBox(this);
    privzeto->setObjectName(QStringLiteral("privzeto"));
    privzeto->AutoComplete = false;
    privzeto->addItems({QStringLiteral("|DATUM|"), QStringLiteral("|MESEC|"), QStringLiteral("|LETO|"),
                        QStringLiteral("|COMPUTER|"), QStringLiteral("|UPORABNIK|"), QStringLiteral("|DVALUTA|"),
                        QStringLiteral("|TVALUTA|"), QStringLiteral("|POGODBA|"), QStringLiteral("|OBD|")});
    privzeto->setGeometry(x, 108, 150, 21);
    privzeto->lineEdit()->setMaxLength(254);
    // Adding items to an empty combo box selects the first of them. Without this line a new row
    // would start with |DATUM| as its default.
    privzeto->setEditText(QString());
    CB = new QCheckBox(QStringLiteral("Prikaži"), this);
    CB->setObjectName(QStringLiteral("CB"));
    CB->setGeometry(x + 158, 110, 206, 17);
    label(QStringLiteral("Tip podatka"), x, 134);
    CBDt = list("CBDt", CatalogueCodes::DataTypeTexts(), {x, 150, 150, 21});
    label(QStringLiteral("Sortiranje"), x + 158, 134);
    sortiranje = new TFloatEdit(this);
    sortiranje->setObjectName(QStringLiteral("sortiranje"));
    // No decimals, because enteredFields stores the order as a whole number.
    sortiranje->setDigits(0);
    sortiranje->setMin(-9999999999.99);
    sortiranje->setMax(9999999.99);
    sortiranje->ErrorMessage = TFloatEdit::DefaultErrorMessage;
    sortiranje->setValue(0);
    sortiranje->setGeometry(x + 158, 150, 120, 21);

    CBKljuc = new QCheckBox(QStringLiteral("Zunanji Ključ"), this);
    CBKljuc->setObjectName(QStringLiteral("CBKljuc"));
    CBKljuc->setGeometry(x, 178, 364, 17);
    GBKljuc = new QGroupBox(QStringLiteral("Zunanji ključ"), this);
    GBKljuc->setObjectName(QStringLiteral("GBKljuc"));
    GBKljuc->setGeometry(x, 198, 364, 200);
    label(QStringLiteral("Tabela / datoteka"), 8, 24, GBKljuc);
    tabela = edit("tabela", {8, 40, 198, 21}, GBKljuc);
    tabela->setMaxLength(254);
    label(QStringLiteral("Izvor"), 214, 24, GBKljuc);
    Source = list("Source", {QStringLiteral("T Table"), QStringLiteral("F File")}, {214, 40, 142, 21}, GBKljuc);
    label(QStringLiteral("Polje"), 8, 64, GBKljuc);
    poljekljuc = edit("poljekljuc", {8, 80, 198, 21}, GBKljuc);
    poljekljuc->setMaxLength(100);
    label(QStringLiteral("Tip"), 214, 64, GBKljuc);
    tipkljuc = list("tipkljuc", keyTypeItems(), {214, 80, 142, 21}, GBKljuc);
    label(QStringLiteral("Opisno polje"), 8, 104, GBKljuc);
    poljeopis = edit("poljeopis", {8, 120, 198, 21}, GBKljuc);
    poljeopis->setMaxLength(100);
    label(QStringLiteral("Tip"), 214, 104, GBKljuc);
    tipopis = list("tipopis", keyTypeItems(), {214, 120, 142, 21}, GBKljuc);
    // Clears the automatic choice of the first item. With nothing chosen enteredFields gives null
    // for these two columns, so a row without a look-up stores no key type.
    tipkljuc->setCurrentIndex(-1);
    tipopis->setCurrentIndex(-1);
    // The look-up's filter belongs with the rest of the look-up.
    label(QStringLiteral("Filter"), 8, 146, GBKljuc);
    Filter = edit("Filter", {8, 162, 348, 21}, GBKljuc);
    Filter->setMaxLength(1000);

    auto* ok = new QPushButton(QStringLiteral("V redu"), this);
    ok->setObjectName(QStringLiteral("BVredu"));
    ok->setGeometry(516, 412, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TFParametri::BVreduClick);
    auto* cancel = new QPushButton(QStringLiteral("Preklic"), this);
    cancel->setObjectName(QStringLiteral("BPreklic"));
    cancel->setGeometry(597, 412, 75, 25);
    // Closing this way leaves Accepted false, and both entry methods then report that nothing was
    // done.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Kind and the report's name have to be set before FillLB1, which reads both. For an SQL parameter
// the caller must also have set SqlFile, since no method here does.
void TFParametri::prepare(const QString& reportFile, qint64 reportId, const QString& kind) {
    Kind = kind;
    ReportId = reportId;
    Accepted = false;
    setWindowTitle(captionOfKind(kind));
    // SQL parameters come from the script alone
    CR.setReportName(kind == CatalogueCodes::SqlParameter ? QString() : reportFile);
    FillLB1();
}

namespace {

// The input row a report's parameter asks by: its prompt, the editor's type
// position and the default as a clerk types it (a date dd.mm.yyyy).
struct InputRowOf {
    QString title;
    // A position in DataTypeTexts, and so also the index to choose in CBDt.
    int type = 0;
    QString defaultValue;
};

InputRowOf inputRowOf(const ParameterField& p) {
    const bool date = p.kind == QStringLiteral("date") || p.kind == QStringLiteral("datetime");
    const QStringList parts = p.defaultValue.split(u',');
    // A date default comes as year, month, day: "2024,3,15" becomes 15 March 2024. Further parts,
    // such as the time of a datetime, are not used.
    const QDate day = parts.size() >= 3 ? QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt()) : QDate();
    // A missing prompt falls back to the parameter's name, and a kind that is neither date nor
    // number counts as text. A default that makes no valid day, such as "2024,2,30", stays as the
    // report wrote it.
    return {p.prompt.isEmpty() ? p.name : p.prompt,
            CatalogueCodes::DataTypePosition(date                                 ? QStringLiteral("D")
                                             : p.kind == QStringLiteral("number") ? QStringLiteral("N")
                                                                                  : QStringLiteral("S")),
            date && day.isValid() ? Regional::system().dateToStr(day) : p.defaultValue};
}

}  // namespace

void TFParametri::FillLB1() {
    LB1->clear();
    LB2->clear();
    const bool columns = Kind == CatalogueCodes::SelectionColumn;
    LB2->setVisible(columns);
    // Without columns to choose, LB1 also takes the room of the hidden LB2: from 8 with a width of
    // 289 it ends at 297, where LB2 ends too (157 + 140).
    LB1->setFixedWidth(columns ? 140 : 289);
    if (columns) {
        // Only the tables are listed now; LB2 stays empty until one of them is clicked.
        for (const TCrpe::TableItem& table : CR.Tables())
            LB1->addItem(table.AliasName);
    } else if (Kind == CatalogueCodes::ReportParameter) {
        for (const ParameterField& parameter : CR.JobDefinition().parameters) {
            const InputRowOf row = inputRowOf(parameter);
            LB1->addItem(parameter.name);
            LB1->item(LB1->count() - 1)
                ->setToolTip(QStringLiteral("%1 (%2), privzeto: %3")
                                 .arg(row.title, CatalogueCodes::DataTypeTexts().value(row.type), row.defaultValue));
        }
    } else {
        // The tokens keep their braces, so a click puts "{?X}" into Polje, while a report
        // parameter goes in by its bare name.
        LB1->addItems(SqlParameterTokens(SqlScriptReader::readLines(SqlFile)));
    }
}

void TFParametri::LB1Click() {
    QListWidgetItem* item = LB1->currentItem();
    if (!item)
        return;
    if (Kind != CatalogueCodes::SelectionColumn) {
        Polje->setText(item->text());
        // For a new row only: on a changed row a click replaces the field name and leaves its
        // stored title, type and default alone.
        if (Kind == CatalogueCodes::ReportParameter && IsNew)
            takeReportParameter(item->text());
        return;
    }
    LB2->clear();
    // The list holds just the alias, so the table is looked up again by it to get at its fields.
    for (const TCrpe::TableItem& table : CR.Tables())
        if (table.AliasName == item->text())
            LB2->addItems(table.Fields);
}

// A new input row of a report parameter as the report defines it: its prompt,
// type and default, shown to be asked.
void TFParametri::takeReportParameter(const QString& name) {
    for (const ParameterField& p : CR.JobDefinition().parameters) {
        if (p.name != name)
            continue;
        const InputRowOf row = inputRowOf(p);
        // Title and default are filled in only where they are empty, so what the clerk typed
        // stays. The type and the visible mark follow every click.
        if (Naslov->text().isEmpty())
            Naslov->setText(row.title);
        CBDt->setCurrentIndex(row.type);
        if (privzeto->currentText().isEmpty())
            privzeto->setEditText(row.defaultValue);
        CB->setChecked(true);
    }
}

void TFParametri::LB2Click() {
    if (!LB1->currentItem() || !LB2->currentItem())
        return;
    // Builds the form {table.column}: alias Orders and field Id give "{Orders.Id}".
    Polje->setText(u'{' + LB1->currentItem()->text() + u'.' + LB2->currentItem()->text() + u'}');
}

void TFParametri::BVreduClick() {
    // The checks form one chain: the first that fails shows its message, moves the focus and
    // leaves the dialog open. Saving is its last condition, so it is not tried with incomplete
    // input.
    if (Naslov->text().isEmpty()) {
        ErrorDlg(QStringLiteral("Vpišite naziv filtra."));
        Naslov->setFocus();
    } else if (Polje->text().isEmpty()) {
        ErrorDlg(QStringLiteral("Izberite polje."));
        Polje->setFocus();
    } else if (const QString tooLong =
                   TooLongForColumn(QStringLiteral("Filter"), StoredOneLine({Filter->text()}), Filter->maxLength());
               !tooLong.isEmpty()) {
        // Measured in the form in which it is stored, because that is what has to fit the column;
        // the edit's own limit counts only what was typed.
        ErrorDlg(tooLong);
        Filter->setFocus();
    } else if (const ChangeSaved saved = IsNew ? ChangeSaved::Saved : saveChange(); saved == ChangeSaved::Gone) {
        // The row no longer exists, so there is nothing left to correct and the dialog closes as
        // if cancelled. A result of Stay matches no branch and keeps it open.
        reject();
    } else if (saved == ChangeSaved::Saved) {
        // For a new row this is reached without any writing. NewField inserts it once exec
        // returns.
        Accepted = true;
        accept();
    }
}

bool TFParametri::NewField(const QString& reportFile, qint64 reportId, const QString& kind) {
    // Set before the preselection below, since LB1Click takes over a parameter's title, type and
    // default only while this is true.
    IsNew = true;
    prepare(reportFile, reportId, kind);
    Source->setCurrentIndex(0);
    Preveri->setCurrentIndex(CatalogueCodes::Equal);
    CBDt->setCurrentIndex(0);
    // Works only after prepare has filled LB1. A name that is not in the list simply leaves
    // nothing selected.
    const QList<QListWidgetItem*> chosen = LB1->findItems(Chosen, Qt::MatchExactly);
    if (!Chosen.isEmpty() && !chosen.isEmpty()) {  // a target picked beforehand, as if clicked
        LB1->setCurrentItem(chosen.first());
        LB1Click();
    }
    exec();
    if (!Accepted)
        return false;
    // The row's id follows the report's range: report 10000000 gets a custom id, report 9999999 a
    // standard one.
    const qint64 id = ReportId > 9999999 ? NextCustomParamId() : NextStandardParamId();
    // Only to a report that is still there: a report another clerk deleted meanwhile gets no input row
    // (its deletion takes its input rows in its own transaction).
    D->StartTransaction();
    try {
        if (D->DB
                .select(QStringLiteral("SELECT ID_POROCILA FROM POROCILA WHERE ID_POROCILA = :ID"),
                        {{QStringLiteral("ID"), ReportId}})
                .isEmpty()) {
            // Rolled back before the message, so no transaction stays open while the box waits for
            // the clerk.
            D->Rollback();
            ErrorDlg(QStringLiteral("Poročila %1 medtem ni več v katalogu (izbrisal ga je drug uporabnik); vnosnega "
                                    "polja ni mogoče dodati.")
                         .arg(ReportId));
            return false;
        }
        // IQ belongs to the dialog and lasts as long as it does, so fields from an earlier insert
        // must be cleared first.
        IQ.ClearFields();
        IQ.AddField(QStringLiteral("id_parametra"), QString::number(id), false);
        IQ.AddField(QStringLiteral("id_porocila"), QString::number(ReportId), false);
        addFields();
        IQ.Insert();
        D->Commit();
    } catch (...) {
        // A failure may come after the transaction has already ended, hence the question before
        // rolling back. The exception is passed on to the caller either way.
        if (D->DB.inTransaction())
            D->Rollback();
        throw;
    }
    // Comes after the commit, so the log names only rows that were really written.
    D->LogWrittenRecord(QStringLiteral("+"), QStringLiteral("ID_PARAMETRA"), id, QStringLiteral("POROCILA_PAR"));
    return true;
}

bool TFParametri::ChangeField(const QString& reportFile, qint64 reportId, const DataSet& listed, const QString& kind) {
    IsNew = false;
    // Only the id is taken from the listed row.
    FieldId = listed.fieldByName(QStringLiteral("ID_Parametra")).asInteger();
    // The row as it is now, not as the list showed it.
    const DataSet source = D->DB.select(QStringLiteral("SELECT * FROM POROCILA_PAR WHERE ID_PARAMETRA = :ID"),
                                        {{QStringLiteral("ID"), FieldId}});
    if (source.isEmpty()) {
        ErrorDlg(QStringLiteral("Vnosnega polja %1 medtem ni več (izbrisal ga je drug uporabnik).").arg(FieldId));
        return false;
    }
    showRow([&source](const char* column) { return source.fieldByName(QString::fromLatin1(column)).asString(); });
    prepare(reportFile, reportId, kind);
    // The row as read, by upper-cased column, each value of its stored kind.
    m_read.clear();
    // Must follow prepare, because enteredFields reads Kind. Only the column names are used here;
    // the values come from the row just read.
    for (const auto& [column, now] : enteredFields()) {
        const Field field = source.fieldByName(column);
        const bool number = isNumericKind(field.kind());
        // Numbers are kept as 64-bit integers and texts as strings, the same types enteredFields
        // returns, and a null keeps its column's type. The later comparison then sets like against
        // like.
        m_read.insert(column.toUpper(),
                      field.isNull() ? QVariant(number ? QMetaType(QMetaType::LongLong) : QMetaType(QMetaType::QString))
                      : number       ? QVariant(field.asInteger())
                                     : QVariant(field.asString()));
    }
    Accepted = false;
    exec();
    return Accepted;
}

// Only what the clerk changed, where it is still as read; after a clash the
// dialog stays with what was typed or with the row refreshed.
TFParametri::ChangeSaved TFParametri::saveChange() {
    // Edits and captions grow side by side: the function that shows a value finds its column by
    // position in edits, so both lists must keep the same order.
    QList<FieldEdit> edits;
    QStringList captions;
    for (const auto& [column, now] : enteredFields()) {
        // Each edit pairs the value as read with the value as entered, which is what lets
        // SaveEditedRow tell a change by this clerk from a change by another.
        edits.append({column.toUpper(), m_read.value(column.toUpper()), now});
        captions << fieldCaption(column);
    }
    const EditedRow row{
        QStringLiteral("POROCILA_PAR"),
        QStringLiteral("ID_PARAMETRA"),
        FieldId,
        QStringLiteral("Vnosno polje »%1«").arg(ClashTitle(m_read.value(QStringLiteral("NASLOV_PAR")).toString())),
        captions,
        D->MayEditCatalogue(),
        [&edits](qsizetype field, const QVariant& value) { return shownValue(edits[field].column, value); }};
    const SaveResult saved = SaveEditedRow(row, edits);
    switch (saved.outcome) {
        case SaveOutcome::NothingChanged:
            // Nothing to write counts as success: the dialog closes as accepted, but no log record
            // is made.
            return ChangeSaved::Saved;
        case SaveOutcome::Written:
            D->LogWrittenRecord(QStringLiteral("^"), QStringLiteral("ID_PARAMETRA"), FieldId,
                                QStringLiteral("POROCILA_PAR"));
            return ChangeSaved::Saved;
        case SaveOutcome::Refreshed: {
            QHash<QString, QString> shown;
            for (const FieldEdit& field : saved.fields) {
                // The refreshed values become the new starting point. Without this the next
                // attempt would compare with the old row and clash again.
                m_read.insert(field.column, field.read);
                shown.insert(field.column, field.now.isNull() ? QString() : field.now.toString());
            }
            // A column missing from saved.fields would show as empty here. The keys are
            // upper-case, so showRow's lower-case names are raised before the lookup.
            showRow([&shown](const char* column) { return shown.value(QString::fromLatin1(column).toUpper()); });
            return ChangeSaved::Stay;
        }
        case SaveOutcome::Kept:
            return ChangeSaved::Stay;
        case SaveOutcome::Gone:
            return ChangeSaved::Gone;
    }
    return ChangeSaved::Stay;
}

// Fills the dialog with a row's stored texts, by column.
void TFParametri::showRow(const std::function<QString(const char*)>& text) {
    Polje->setText(text("polje"));
    Naslov->setText(text("naslov_par"));
    // An order that is empty or no whole number is shown as 0: "12" gives 12, "" gives 0.
    bool number = false;
    const qint64 order = text("sortiranje").trimmed().toLongLong(&number);
    sortiranje->setValue(number ? double(order) : 0);
    Preveri->setCurrentIndex(text("preveri").toInt());
    privzeto->setEditText(text("privzeto"));
    // With an unknown type letter the list keeps its present choice.
    if (const int position = CatalogueCodes::DataTypePosition(text("tip_podatka").left(1)); position >= 0)
        CBDt->setCurrentIndex(position);
    CBKljuc->setChecked(text("kljuc") == QStringLiteral("Y"));
    tabela->setText(text("tabela"));
    poljekljuc->setText(text("poljekljuc"));
    poljeopis->setText(text("poljeopis"));
    Filter->setText(FromStoredOneLine(text("filter")));
    // A stored code that matches no item leaves the list without a choice, and saving then writes
    // null for it.
    selectByFirstWord(tipkljuc, text("tipkljuc"));
    selectByFirstWord(tipopis, text("tipopis"));
    selectByFirstWord(Source, text("source"));
    CB->setChecked(text("vidno").trimmed() == QStringLiteral("1"));
    // setText leaves the cursor at the end, which would show a long text by its tail. The search
    // also reaches the line edits inside the editable boxes.
    for (QLineEdit* loaded : findChildren<QLineEdit*>())
        loaded->setCursorPosition(0);  // each text shown from its start
}

// The fields of the row as the dialog now holds them (column, value; null where nothing is chosen).
QList<QPair<QString, QVariant>> TFParametri::enteredFields() const {
    // Gives the first word of the chosen item, so "N Numerično" is stored as "N". Nothing chosen
    // gives a typed null, not an empty text.
    const auto code = [](const QComboBox* box) {
        return box->currentIndex() < 0 ? QVariant(QMetaType(QMetaType::QString))
                                       : QVariant(FirstWord(box->currentText()));
    };
    // These names have to match the columns of POROCILA_PAR, and each qint64 marks a value that
    // addFields writes without quotes. A comparison list with no choice (-1) is stored as 0. Kind
    // comes from prepare, not from a control, and tipiskanja is always "C".
    return {{QStringLiteral("Polje"), Polje->text()},
            {QStringLiteral("naslov_par"), Naslov->text()},
            {QStringLiteral("preveri"), qint64(qMax(0, Preveri->currentIndex()))},
            {QStringLiteral("privzeto"), privzeto->currentText()},
            {QStringLiteral("Vidno"), qint64(CB->isChecked() ? 1 : 0)},
            {QStringLiteral("sortiranje"), qint64(std::llround(sortiranje->Value()))},
            {QStringLiteral("Tip_par"), Kind},
            {QStringLiteral("tip_podatka"), CatalogueCodes::DataTypeCode(CBDt->currentIndex())},
            {QStringLiteral("kljuc"), CBKljuc->isChecked() ? QStringLiteral("Y") : QStringLiteral("N")},
            {QStringLiteral("tabela"), tabela->text()},
            {QStringLiteral("poljekljuc"), poljekljuc->text()},
            {QStringLiteral("tipkljuc"), code(tipkljuc)},
            {QStringLiteral("poljeopis"), poljeopis->text()},
            {QStringLiteral("tipopis"), code(tipopis)},
            {QStringLiteral("source"), code(Source)},
            {QStringLiteral("filter"), StoredOneLine({Filter->text()})},
            {QStringLiteral("tipiskanja"), QStringLiteral("C")}};
}

void TFParametri::addFields() {
    for (const auto& [column, value] : enteredFields()) {
        // Null is tested first, because a null would otherwise be turned into a number or a text
        // below. The word goes in unquoted, so the database reads it as NULL.
        if (value.isNull())
            IQ.AddField(column, QStringLiteral("NULL"), false);
        else if (value.metaType().id() == QMetaType::LongLong)
            IQ.AddField(column, QString::number(value.toLongLong()), false);
        else
            IQ.AddField(column, value.toString(), true);
    }
}
