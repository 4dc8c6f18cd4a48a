/*
 * Edits one report of the catalogue in a modal dialog: its own fields on the first page, its
 * columns, parameters and SQL parameters on three further tabs. A new report has no id until
 * Vstavi has inserted it, so those tabs stay hidden until then; they load their rows by ReportId.
 * For an existing report the values read at opening are kept in ReadFields, and Popravi passes
 * them with the entered ones to SaveEditedRow, which decides whether the editor may close. The
 * three tabs run the same code on a FieldTab each and read the same table, told apart by the kind
 * of row. Changes made on those tabs do not wait for the dialog's own buttons.
 */
#include "SetupPorocil.h"

#include "Parametri.h"

#include "core/CatalogueCodes.h"
#include "core/Data.h"
#include "core/DataSetModel.h"
#include "core/EditedRowSave.h"
#include "core/SqlText.h"
#include "platform/AppPaths.h"
#include "platform/Convert.h"
#include "platform/FileDialog.h"
#include "platform/Regional.h"
#include "uikit/SloDial3.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Three is the least width, not a limit: 7 gives "007" and 1234 stays "1234".
QString threeDigits(qint64 number) { return QStringLiteral("%1").arg(number, 3, 10, QChar(u'0')); }

// Splitting an empty string would give a list with one empty line, so empty text is handled apart.
// sqlFile and editField rely on an empty list meaning that nothing was entered.
QStringList memoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

}  // namespace

// D must exist before the dialog is made, because all four queries take their connection from it.
TFSetupPorocil::TFSetupPorocil(QWidget* parent)
    : TTranslatable(parent),
      LQS(D->DB, this),
      LQP(D->DB, this),
      LQSP(D->DB, this),
      IQ(D->DB, this) {
    setObjectName(QStringLiteral("FSetupPorocil"));
    setWindowTitle(QStringLiteral("Podatki o poročilu:"));
    // LQS, LQP and LQSP read the same table and differ only in the conditions openFieldTab gives
    // them. IQ does the writing and has its Tables set again before each use, since it serves both
    // the report and its fields.
    for (TLangQuery* q : {&LQS, &LQP, &LQSP, &IQ})
        q->FromClause = q->Tables = QStringLiteral("porocila_par");

    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    TSPorocilo = buildReportPage();
    PageControl1->addTab(TSPorocilo, QStringLiteral("Poročilo"));
    TSStolpci = buildFieldTab(Stolpci, LQS, CatalogueCodes::SelectionColumn, "TSStolpci", QStringLiteral("Polje"));
    PageControl1->addTab(TSStolpci, QStringLiteral("Stolpci"));
    TSParametri =
        buildFieldTab(Parametri, LQP, CatalogueCodes::ReportParameter, "TSParametri", QStringLiteral("Parameter"));
    PageControl1->addTab(TSParametri, QStringLiteral("Parametri"));
    TSSqlParametri =
        buildFieldTab(SqlParametri, LQSP, CatalogueCodes::SqlParameter, "TSSqlParametri", QStringLiteral("Parameter"));
    PageControl1->addTab(TSSqlParametri, QStringLiteral("Sql parametri"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog Qt lets Enter press an auto-default button. With this off, Enter in the
        // number field finishes the entry without also saving or closing.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BShrani = button("BShrani", QStringLiteral("&Shrani"));
    BVredu = button("BVredu", QStringLiteral("V redu"));
    BPreklic = button("BPreklic", QStringLiteral("&Preklic"));
    layout->addLayout(buttons);
    connect(BShrani, &QPushButton::clicked, this, &TFSetupPorocil::BShraniClick);
    connect(BVredu, &QPushButton::clicked, this, &TFSetupPorocil::BVreduClick);
    // Cancelling closes the window only: a report already inserted with BShrani and changes made
    // on the field tabs stay in the database.
    connect(BPreklic, &QPushButton::clicked, this, &QDialog::reject);

    resize(560, 400);
    AfterConstruction();
}

TFSetupPorocil::~TFSetupPorocil() {
    // the grids outlive the queries' rows while the window's children go
    for (FieldTab* tab : {&Stolpci, &Parametri, &SqlParametri})
        tab->model->setDataSet(nullptr);
}

// The page is made without a parent; addTab in the constructor hands it to the tab widget. Its
// children sit at fixed positions, each label three pixels lower than its field so that the texts
// line up.
QWidget* TFSetupPorocil::buildReportPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TSPorocilo"));
    const auto label = [page](const QString& text, int y) {
        auto* l = new QLabel(text, page);
        l->setGeometry(10, y + 3, 110, 16);
        return l;
    };
    label(QStringLiteral("Številka"), 10);
    EStevilka = new QLineEdit(page);
    EStevilka->setObjectName(QStringLiteral("EStevilka"));
    EStevilka->setGeometry(124, 10, 40, 21);
    EStevilka->setMaxLength(3);
    // Allows up to three digits with spaces around them, so the number can be empty or padded; the
    // code that reads it therefore trims it, and enteredNumber deals with the empty case. The
    // validator limits typing only, not what setText puts in.
    EStevilka->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(" *[0-9]{0,3} *")), EStevilka));
    connect(EStevilka, &QLineEdit::editingFinished, this, &TFSetupPorocil::EStevilkaExit);
    label(QStringLiteral("Naslov:"), 38);
    Naslov = new QLineEdit(page);
    Naslov->setObjectName(QStringLiteral("Naslov"));
    Naslov->setMaxLength(200);  // the column's length
    Naslov->setGeometry(124, 38, 400, 21);
    label(QStringLiteral("Datoteka:"), 66);
    Datoteka = new QLineEdit(page);
    Datoteka->setMaxLength(254);
    Datoteka->setObjectName(QStringLiteral("Datoteka"));
    Datoteka->setGeometry(124, 66, 316, 21);
    BIsci = new QPushButton(QStringLiteral("Išči..."), page);
    BIsci->setObjectName(QStringLiteral("BIsci"));
    BIsci->setGeometry(448, 65, 76, 23);
    BIsci->setAutoDefault(false);
    connect(BIsci, &QPushButton::clicked, this, &TFSetupPorocil::BIsciClick);
    label(QStringLiteral("Opis/Sql datoteka:"), 94);
    Opis = new QPlainTextEdit(page);
    Opis->setObjectName(QStringLiteral("Opis"));
    Opis->setGeometry(124, 94, 400, 60);
    // Tab moves on to the next field instead of putting a tab character into the text.
    Opis->setTabChangesFocus(true);
    label(QStringLiteral("Filter:"), 162);
    Filter = new QPlainTextEdit(page);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setGeometry(124, 162, 400, 100);
    Filter->setTabChangesFocus(true);
    CBS = new QCheckBox(QStringLiteral("Standard report"), page);
    CBS->setObjectName(QStringLiteral("CBS"));
    CBS->setGeometry(124, 270, 200, 17);
    CBS->setEnabled(false);  // follows the report's id
    CBTemp = new QCheckBox(QStringLiteral("Temporary tables"), page);
    CBTemp->setObjectName(QStringLiteral("CBTemp"));
    CBTemp->hide();
    return page;
}

// Fills the given FieldTab and ties it to its query and kind of row; no rows are loaded until
// openFieldTab. The connections below keep a reference to the tab, so it must be a member of the
// dialog and not a local variable or a copy.
QWidget* TFSetupPorocil::buildFieldTab(FieldTab& tab, TLangQuery& query, const QString& kind, const char* name,
                                       const QString& firstTitle) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    tab.kind = kind;
    tab.query = &query;
    tab.model = new DataSetModel(this);
    // The order matters: openFieldTab stretches the column at index 1, which is NASLOV_PAR here.
    tab.model->setColumns({{QStringLiteral("POLJE"), firstTitle},
                           {QStringLiteral("NASLOV_PAR"), QStringLiteral("Naslov")},
                           {QStringLiteral("PREVERI"), QStringLiteral("Preveri")},
                           {QStringLiteral("PRIVZETO"), QStringLiteral("Privzeta vr.")},
                           {QStringLiteral("VIDNO"), QStringLiteral("Vidno")},
                           {QStringLiteral("SORTIRANJE"), QStringLiteral("Sort")}});
    auto* layout = new QVBoxLayout(page);
    tab.grid = new QTableView(page);
    // The first two characters of the page name are dropped: "TSStolpci" gives "StolpciGrid", and
    // the buttons below become "BNovStolpci", "BSpremeniStolpci" and "BBrisiStolpci". A page name
    // therefore needs a two-character prefix.
    tab.grid->setObjectName(QString::fromLatin1(name).mid(2) + QStringLiteral("Grid"));
    tab.grid->setModel(tab.model);
    tab.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    tab.grid->setSelectionMode(QAbstractItemView::SingleSelection);
    tab.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tab.grid->verticalHeader()->hide();
    tab.grid->verticalHeader()->setDefaultSectionSize(tab.grid->fontMetrics().height() + 6);
    layout->addWidget(tab.grid);
    // Keeps the query on the row that is current in the grid, because changing and deleting work
    // on the query's current row. This has to come after setModel, which gives the view a new
    // selection model and would leave an earlier connection on the old one.
    connect(tab.grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [&tab](const QModelIndex& current) {
                if (current.isValid())
                    tab.query->data().moveTo(current.row());
            });
    auto* buttons = new QHBoxLayout;
    const auto button = [page, buttons, name](const char* suffix, const QString& caption) {
        auto* b = new QPushButton(caption, page);
        b->setObjectName(QString::fromLatin1(suffix) + QString::fromLatin1(name).mid(2));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    tab.newButton = button("BNov", QStringLiteral("&Nov"));
    tab.changeButton = button("BSpremeni", QStringLiteral("&Spremeni"));
    tab.deleteButton = button("BBrisi", QStringLiteral("&Briši"));
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(tab.newButton, &QPushButton::clicked, this, [this, &tab] { NovClick(tab); });
    connect(tab.changeButton, &QPushButton::clicked, this, [this, &tab] { SpremeniClick(tab); });
    connect(tab.deleteButton, &QPushButton::clicked, this, [this, &tab] { BrisiClick(tab); });
    return page;
}

// Resets the dialog each time it is shown, before the base class handles the event. IsNew must be
// set before exec, as it decides whether the number or the title gets the focus.
bool TFSetupPorocil::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        Accepted = false;
        PageControl1->setCurrentWidget(TSPorocilo);
        (IsNew ? EStevilka : Naslov)->setFocus();
    }
    return TTranslatable::event(event);
}

// Hides the tabs without removing them, so the pages, their grids and their connections stay as
// they are.
void TFSetupPorocil::showFieldTabs(bool shown) {
    for (QWidget* page : {TSStolpci, TSParametri, TSSqlParametri})
        PageControl1->setTabVisible(PageControl1->indexOf(page), shown);
}

// Returns the report's number, or nothing when no report was added. Two ways lead to a number:
// BVredu sets Accepted, and BShrani clears IsNew, which still counts when the dialog is cancelled
// afterwards. The number field is not cleared here, so the text it already holds is what the clerk
// starts from.
std::optional<int> TFSetupPorocil::NewReport(qint64 categoryId) {
    IsNew = true;
    CategoryId = categoryId;
    Naslov->clear();
    Datoteka->clear();
    Opis->clear();
    Filter->clear();
    showFieldTabs(false);
    // Shown again because ChangeReport and BShraniClick hide it.
    BShrani->show();
    CBS->setChecked(false);
    exec();
    // a report saved with "&Shrani" stays, also when the editor is cancelled
    if (!Accepted && IsNew)
        return std::nullopt;
    return enteredNumber();
}

// Reads the report from the database again by its id and ignores the data set passed in, so the
// editor starts from the row as it is stored now. When the row is gone, a message appears and the
// dialog does not open.
void TFSetupPorocil::ChangeReport(qint64 categoryId, qint64 reportId, const DataSet&) {
    IsNew = false;
    CategoryId = categoryId;
    ReportId = reportId;
    const DataSet row = D->DB.select(QStringLiteral("SELECT STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, "
                                                    "FILTER_POROCILA FROM POROCILA WHERE ID_POROCILA = :ID"),
                                     {{QStringLiteral("ID"), reportId}});
    if (row.isEmpty()) {
        InfoDlg(QStringLiteral("Poročila %1 medtem ni več v katalogu.").arg(reportId));
        return;
    }
    const auto text = [&row](const char* column) { return row.fieldByName(QString::fromLatin1(column)).asString(); };
    ReadFields.clear();
    // This order is relied on by position elsewhere: showStored, the entered values and captions
    // in Popravi, and index 1 for the title. A new column has to be added in all of them at the
    // same place.
    for (const char* column : {"STEVILKA_POR", "NASLOV_POR", "DATOTEKA_POR", "OPIS_POROCILA", "FILTER_POROCILA"})
        ReadFields.append({QString::fromLatin1(column), text(column)});
    QStringList stored;
    for (const auto& [column, value] : ReadFields)
        stored << value;
    showStored(stored);
    openFieldTabs();
    // The id alone tells the two kinds apart: ids below CustomRangeStart are standard reports, and
    // CustomRangeStart itself is already a custom one.
    CBS->setChecked(ReportId < CatalogueCodes::CustomRangeStart);
    BShrani->hide();
    exec();
}

void TFSetupPorocil::openFieldTabs() {
    for (FieldTab* tab : {&Stolpci, &Parametri, &SqlParametri})
        openFieldTab(*tab);
}

// Loads the rows of one kind for the current ReportId, which must be set before. Also used to show
// a tab anew after a change, hence the old conditions are cleared first. The first row ends up
// selected, so a caller that wants another row must select it afterwards.
void TFSetupPorocil::openFieldTab(FieldTab& tab) {
    tab.query->ClearConditions();
    tab.query->AddCondition(QString(), QStringLiteral("id_porocila"), u'I', QString::number(ReportId));
    tab.query->AddCondition(QString(), QStringLiteral("tip_par"), u'S', tab.kind);
    tab.query->OrderByClause = QStringLiteral("sortiranje, id_parametra");  // the same order every time it opens
    tab.query->Open();
    // Comes after Open, so that the model is given the rows just read.
    tab.model->setDataSet(&tab.query->data());
    tab.grid->resizeColumnsToContents();
    tab.grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);  // the label takes the room left
    if (tab.model->rowCount() > 0)
        tab.grid->selectRow(0);
}

// Puts the focus on the number field and throws with a request to fill it in when the text is not
// a number. Callers use it before they write or close, so the exception leaves the editor open
// with nothing stored.
int TFSetupPorocil::enteredNumber() const {
    try {
        return int(StrToInt(EStevilka->text().trimmed()));
    } catch (const EConvertError&) {
        EStevilka->setFocus();
        throw EConvertError(QStringLiteral("Vpišite številko poročila (Številka)."));
    }
}

// Shows "7" as "007". An empty field is left empty, since it would otherwise turn into "000" and
// pass for an entered number.
void TFSetupPorocil::EStevilkaExit() {
    const QString text = EStevilka->text().trimmed();
    if (!text.isEmpty())
        EStevilka->setText(threeDigits(text.toInt()));
}

// Inserts the new report and keeps the dialog open, so that its columns and parameters can be
// added. checkLengths and Vstavi come first because both can throw; the window then still treats
// the report as new.
void TFSetupPorocil::BShraniClick() {
    checkLengths();
    Vstavi();
    // NewReport reads its result from this field after the dialog closes, so the number must stay
    // the one that was inserted.
    EStevilka->setReadOnly(true);
    QPalette silver = EStevilka->palette();
    silver.setColor(QPalette::Base, QColor(192, 192, 192));
    EStevilka->setPalette(silver);
    showFieldTabs(true);
    PageControl1->setCurrentWidget(TSPorocilo);
    BShrani->hide();
    // From here BVreduClick no longer inserts, which would add the report a second time, and
    // NewReport returns the number even after a cancel.
    IsNew = false;
    // Needs the ReportId that Vstavi has just set.
    openFieldTabs();
}

void TFSetupPorocil::BVreduClick() {
    // The row is written before the editor closes, so that a refused number
    // or statement leaves everything typed in place.
    checkLengths();
    if (IsNew)
        Vstavi();
    else if (!Popravi())
        return;  // not saved: the editor stays open with what it shows
    Accepted = true;
    accept();
}

// Only the file name is kept: choosing "list.rpt" in some folder enters "list.rpt". The folder is
// supplied again when the file is needed, by looking the name up from ReportDir. Cancelling leaves
// the field alone.
void TFSetupPorocil::BIsciClick() {
    TFileDialog chooser(this, QStringLiteral("Izberi poročilo..."), ReportDir,
                        QStringLiteral("Crystal reports (*.rpt);;Vse datoteke (*.*)"));
    chooser.setObjectName(QStringLiteral("OpenDialog1"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.selectFile(Datoteka->text());
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        Datoteka->setText(QFileInfo(chooser.selectedFiles().first()).fileName());
}

// The memos as stored (one line, quotes doubled) must fit their columns.
void TFSetupPorocil::checkLengths() const {
    // An empty string stands for a text that fits. Both texts are measured before the loop starts,
    // and the first one that is too long ends the save with its message.
    for (const QString& tooLong :
         {TooLongForColumn(QStringLiteral("Opis/Sql datoteka"), StoredOneLine(memoLines(Opis)), 2000),
          TooLongForColumn(QStringLiteral("Filter"), StoredOneLine(memoLines(Filter)), 4000)})
        if (!tooLong.isEmpty())
            throw EKymError(tooLong);
}

// Adds the fields to IQ without running anything. The last argument is false for the number and
// true for the texts. The memos go in as StoredOneLine makes them, the form that showStored turns
// back and Popravi compares.
void TFSetupPorocil::writeReportFields() {
    IQ.AddField(QStringLiteral("Stevilka_por"), QString::number(enteredNumber()), false);
    IQ.AddField(QStringLiteral("Naslov_por"), Naslov->text(), true);
    IQ.AddField(QStringLiteral("datoteka_por"), Datoteka->text(), true);
    IQ.AddField(QStringLiteral("opis_porocila"), StoredOneLine(memoLines(Opis)), true);
    IQ.AddField(QStringLiteral("filter_porocila"), StoredOneLine(memoLines(Filter)), true);
}

// Takes a new id, inserts the row and only then sets ReportId, so a failed insert leaves ReportId
// as it was. The log entry is written last, for a row that exists.
void TFSetupPorocil::Vstavi() {
    const qint64 id = CBS->isChecked() ? NextStandardReportId() : NextCustomReportId();
    IQ.Tables = QStringLiteral("Porocila");
    // An empty number makes writeReportFields throw with the list half filled, so each attempt
    // starts from an empty one.
    IQ.ClearFields();
    IQ.AddField(QStringLiteral("id_porocila"), QString::number(id), false);
    IQ.AddField(QStringLiteral("id_Kategorija"), QString::number(CategoryId), false);
    writeReportFields();
    IQ.Insert();
    ReportId = id;
    D->LogWrittenRecord(QStringLiteral("+"), QStringLiteral("ID_POROCILA"), id, QStringLiteral("POROCILA"));
}

// Returns true when the editor may close, which includes the case that nothing was changed. Each
// field is passed with the value read and the value entered, so that SaveEditedRow can tell what
// the clerk changed.
bool TFSetupPorocil::Popravi() {
    const QStringList entered = {QString::number(enteredNumber()), Naslov->text(), Datoteka->text(),
                                 StoredOneLine(memoLines(Opis)), StoredOneLine(memoLines(Filter))};
    QList<FieldEdit> edits;
    for (qsizetype i = 0; i < entered.size() && i < ReadFields.size(); ++i) {
        const auto& [column, read] = ReadFields[i];
        // Numbers are compared as numbers, so the padding on the screen is no change: a stored 7
        // is shown as "007" and comes back as 7. A number that was empty is passed as null, not as
        // 0.
        if (column == QStringLiteral("STEVILKA_POR"))
            edits.append({column,
                          read.isEmpty() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(read.toLongLong()),
                          entered[i].toLongLong()});
        else
            edits.append({column, read, entered[i]});
    }
    // The message title uses the title as it was read, not the one being typed. The captions
    // follow the order of the edits.
    const EditedRow row{QStringLiteral("POROCILA"),
                        QStringLiteral("ID_POROCILA"),
                        ReportId,
                        QStringLiteral("Poročilo »%1« (%2)").arg(ClashTitle(ReadFields.value(1).second)).arg(ReportId),
                        {QStringLiteral("Številka"), QStringLiteral("Naslov"), QStringLiteral("Datoteka"),
                         QStringLiteral("Opis/Sql datoteka"), QStringLiteral("Filter")},
                        D->MayEditCatalogue()};
    const SaveResult saved = SaveEditedRow(row, edits);
    switch (saved.outcome) {
        case SaveOutcome::NothingChanged:
            return true;
        case SaveOutcome::Written:
            for (qsizetype i = 0; i < entered.size() && i < ReadFields.size(); ++i)
                ReadFields[i].second = entered[i];  // a second save starts from these
            D->LogWrittenRecord(QStringLiteral("^"), QStringLiteral("ID_POROCILA"), ReportId,
                                QStringLiteral("POROCILA"));
            return true;
        // The window now shows other values than the clerk confirmed, so it stays open for another
        // look and another save.
        case SaveOutcome::Refreshed:
            showRefreshed(saved.fields);
            return false;
        case SaveOutcome::Kept:
        case SaveOutcome::Gone:
            return false;
    }
    return false;
}

// The report as stored now, with the clerk's edits that did not clash; a save starts from it.
void TFSetupPorocil::showRefreshed(const QList<FieldEdit>& fields) {
    // The baseline becomes what is stored now, while the screen gets the "now" values below. If
    // the clerk changed title A to B and B was kept, ReadFields holds A and the field shows B, so
    // the next save still sees a change.
    for (qsizetype i = 0; i < fields.size() && i < ReadFields.size(); ++i)
        ReadFields[i].second = fields[i].read.isNull() ? QString() : fields[i].read.toString();
    QStringList shown;
    for (const FieldEdit& field : fields)
        shown << (field.now.isNull() ? QString() : field.now.toString());
    showStored(shown);
}

// The report's fields as stored (number, title, file, script, filter) in the editor.
void TFSetupPorocil::showStored(const QStringList& stored) {
    // Missing entries count as empty text, and an empty number is shown as "000".
    EStevilka->setText(threeDigits(stored.value(0).toLongLong()));
    Naslov->setText(stored.value(1));
    Datoteka->setText(stored.value(2));
    Opis->setPlainText(FromStoredOneLine(stored.value(3)));
    Filter->setPlainText(FromStoredOneLine(stored.value(4)));
}

// The first line of the memo names the SQL file; further lines are not looked at here. An empty
// memo gives an empty name.
QString TFSetupPorocil::sqlFile() const {
    const QStringList lines = memoLines(Opis);
    return lines.isEmpty() ? QString() : AppPaths::findFile(ReportDir, lines.first().trimmed());
}

// Opens the field dialog for a new row or the current one. It does nothing for an SQL parameter
// while the memo names no file, or for a change when there is no row.
void TFSetupPorocil::editField(FieldTab& tab, bool change) {
    const bool sql = tab.kind == CatalogueCodes::SqlParameter;
    if (sql && memoLines(Opis).isEmpty())
        return;
    if (change && (!tab.query->Active() || tab.query->IsEmpty()))
        return;
    TFParametri dialog(this);
    if (sql)
        dialog.SqlFile = sqlFile();
    const QString reportFile = AppPaths::findFile(ReportDir, Datoteka->text());
    if (change)
        dialog.ChangeField(reportFile, ReportId, tab.query->data(), tab.kind);
    else
        dialog.NewField(reportFile, ReportId, tab.kind);
    // Taken before the reload, which selects the first row. The place in the list is restored, not
    // the particular record: with the third row current, the third is selected again if the list
    // still has three rows. Without a current row the index is -1 and the first row stays
    // selected.
    const int row = tab.grid->currentIndex().row();
    openFieldTab(tab);
    if (row >= 0 && row < tab.model->rowCount())
        tab.grid->selectRow(row);
}

void TFSetupPorocil::NovClick(FieldTab& tab) { editField(tab, false); }

void TFSetupPorocil::SpremeniClick(FieldTab& tab) { editField(tab, true); }

void TFSetupPorocil::BrisiClick(FieldTab& tab) {
    if (!tab.query->Active() || tab.query->IsEmpty())
        return;
    IQ.Tables = QStringLiteral("Porocila_par");
    // IQ still holds the condition of an earlier deletion; it must go before the id of the current
    // row is added.
    IQ.ClearConditions();
    IQ.AddCondition(QString(), QStringLiteral("ID_parametra"), u'I',
                    tab.query->FieldByName(QStringLiteral("ID_parametra")).asString());
    IQ.Delete();
    // Logged before the tab is loaded again, because the entry is made from the deleted row, which
    // the tab's query still holds at this point.
    D->LogRecordChange(tab.query->data(), QStringLiteral("-"), QStringLiteral("ID_PARAMETRA"),
                       QStringLiteral("POROCILA_PAR"));
    openFieldTab(tab);
}
