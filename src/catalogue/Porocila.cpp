/*
 * Shows the report catalogue as two lists, categories and the reports of the current category, and
 * runs the commands that start, create, change, delete, design and transfer reports. The cursors
 * of the queries Kategorije and P are the shared state: a category row moves the first, which
 * reopens P, which in turn enables or greys the start controls. Commands take their ids from these
 * cursors, so a row must be moved to before anything reads them. Starting, changing, deleting and
 * designing first read the report again through recheckedReport. The lists are filled when the
 * window is shown or activated, not in the constructor.
 */
#include "Porocila.h"

#include "DefinitionTransfer.h"
#include "ForbiddenReportDelegate.h"
#include "SetupPorocil.h"

#include "autoprint/AutoPrinting.h"

#include "DesignerRun.h"
#include "core/CatalogueCodes.h"
#include "core/ComputerHold.h"
#include "core/Data.h"
#include "core/DataSetModel.h"
#include "core/EditedRowSave.h"
#include "core/SqlText.h"
#include "designer/Designer.h"
#include "execution/PrintReport.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/FileDialog.h"
#include "platform/IniFile.h"
#include "platform/Shell.h"
#include "reportengine/PrintDialog.h"
#include "uikit/SloDial3.h"
#include "uikit/XPanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString kCategoryCaption = QStringLiteral("Kategorije poročil");
const QString kCategoryPrompt = QStringLiteral("Ime kategorije");
constexpr int kCategoryLength = 100;  // the column's length

// The row of a data set whose column holds the value; -1 when none does.
int rowOf(const DataSet& rows, const QString& column, qint64 value) {
    // A missing column gives a negative index, which ends the loop before a field is read. With
    // duplicates the first matching row wins.
    const int index = rows.indexOf(column);
    for (int r = 0; index >= 0 && r < rows.recordCount(); ++r)
        if (rows.fieldAt(r, index).asInteger() == value)
            return r;
    return -1;
}

// An id column of a row read as a floating-point value and truncated, as
// every check of the catalogue reads it; 0 without such a row.
qint64 truncatedId(const TQuery& query, const QString& column, int row) {
    // The result 0 means "no current row" to the callers: ExportPor and ImportPor stop on it, and
    // as a row to look for it normally matches nothing.
    const int index = query.data().indexOf(column);
    if (!query.Active() || index < 0 || row < 0 || row >= query.RecordCount())
        return 0;
    // The cast cuts towards zero, so 12.9 becomes 12.
    return qint64(query.data().fieldAt(row, index).asFloat());
}

// Also asked with id 0 when no report is current, so the answer for "0" decides the state of the
// start controls beside an empty list.
bool allowed(qint64 reportId) { return D->ReportAllowed(QString::number(reportId)); }

}  // namespace

// The order of building matters: the actions come before the menu that uses them, the models
// before the selection signals, and FormCreate after all widgets exist. No query is opened here;
// event does that at the first showing.
TFPorocila::TFPorocila(QWidget* parent)
    : TTranslatable(parent),
      Kategorije(D->DB, this),
      P(D->DB, this),
      IQ(D->DB, this),
      m_categories(new DataSetModel(this)),
      m_reports(new DataSetModel(this)) {
    setObjectName(QStringLiteral("FPorocila"));
    // The window keeps the colour of active captions, with white Arial text.
    setProperty("Tag", 100);
    QPalette caption = palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Highlight));
    caption.setColor(QPalette::WindowText, Qt::white);
    setPalette(caption);
    setAutoFillBackground(true);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    setFont(arial);

    for (TLangQuery* q : {&Kategorije, &P, &IQ})
        q->DataType = TDBType::dtStandardSQL;
    Kategorije.FromClause = Kategorije.Tables = QStringLiteral("Kategorije");
    Kategorije.OrderByClause = QStringLiteral("id_kategorija");
    P.FromClause = P.Tables = QStringLiteral("Porocila");
    P.OrderByClause = QStringLiteral("Stevilka_por, naslov_por");
    // IQ works on the same table as P, so BBrisiClick can set the condition of its delete without
    // touching the conditions and rows behind the visible list.
    IQ.FromClause = IQ.Tables = QStringLiteral("Porocila");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ListRefresh = new QTimer(this);
    ListRefresh->setInterval(30000);
    // A modal dialog keeps the event loop running, so the timer still fires beneath it. Without
    // the test for one, the queries would be reopened while a command waiting on its dialog still
    // relies on their current row.
    connect(ListRefresh, &QTimer::timeout, this, [this] {
        if (!m_closed && isActiveWindow() && !QApplication::activeModalWidget())
            FormActivate();
    });
    ListRefresh->start();
    // buildMenu ends by adding the Izhod action to the menu bar, and that action is created here,
    // so this call has to come first.
    buildActions();
    buildMenu();
    layout->setMenuBar(MainMenu);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Panel1"));
    // The parts inside are placed by absolute coordinates that add up to this size: the report
    // grid covers 184 to 559, the start button 564 to 635, and the key panel 396 to 423 from the
    // top. A wider or taller part means moving the others by hand.
    client->setFixedSize(639, 423);
    layout->addWidget(client);

    GridKat = newGrid(QStringLiteral("GridKat"));
    GridKat->setParent(client);
    GridKat->setGeometry(4, 4, 176, 388);
    GridKat->horizontalHeader()->hide();
    GridKat->setCursor(Qt::PointingHandCursor);
    m_categories->setColumns({{QStringLiteral("OPIS_KATEGORIJE"), QStringLiteral("Kategorija")}});
    GridKat->setModel(m_categories);
    GridKat->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupKat = new QMenu(this);
    PopupKat->setObjectName(QStringLiteral("PopupKat"));
    QAction* newCategory =
        PopupKat->addAction(QStringLiteral("&Nova kategorija"), this, &TFPorocila::Dodajkategorijo1Click);
    newCategory->setObjectName(QStringLiteral("Dodajkategorijo1"));
    PopupKat->addSeparator();
    QAction* rename = PopupKat->addAction(QStringLiteral("&Spremeni kategorijo"), this, &TFPorocila::Preimenuj1Click);
    rename->setObjectName(QStringLiteral("Preimenuj1"));
    connect(GridKat, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupKat->popup(GridKat->viewport()->mapToGlobal(at)); });

    GridPor = newGrid(QStringLiteral("GridPor"));
    GridPor->setParent(client);
    GridPor->setGeometry(184, 4, 375, 388);
    m_reports->setColumns({{QStringLiteral("NASLOV_POR"), QStringLiteral("Naziv")},
                           {QStringLiteral("ID_POROCILA"), QStringLiteral("Šifra")}});
    GridPor->setModel(m_reports);
    GridPor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridPor->horizontalHeader()->setStretchLastSection(false);
    // The row of the grid is used directly as the row of P. That holds because the model shows
    // P.data() with no sorting or filtering model in between; one added here would make the
    // delegate check the wrong report.
    GridPor->setItemDelegate(new ForbiddenReportDelegate(
        [this](int row) { return allowed(truncatedId(P, QStringLiteral("ID_POROCILA"), row)); }, GridPor));
    connect(GridPor, &QTableView::doubleClicked, this, &TFPorocila::BPregledClick);

    auto* start = new QToolButton(client);
    start->setObjectName(QStringLiteral("BPregled"));
    start->setText(QStringLiteral("F9 - &Start"));
    start->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    start->setIconSize(QSize(32, 32));
    start->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    start->setAutoRaise(true);
    start->setProperty("Tag", -1);  // white on the window's colour
    // White on the window's colour; greyed when the report may not be started.
    start->setStyleSheet(QStringLiteral("QToolButton { color: white; } QToolButton:disabled { color: #a0b4c8; }"));
    start->setGeometry(564, 4, 71, 71);
    connect(start, &QToolButton::clicked, this, &TFPorocila::BPregledClick);
    BPregled = start;

    XPanel1 = new TXPanel(client);
    XPanel1->setObjectName(QStringLiteral("XPanel1"));
    XPanel1->setGeometry(0, 396, 639, 27);
    XPanel1->Items = {QStringLiteral("F1-Pomoč"),   QStringLiteral("F2-Novo"),  QStringLiteral("F3-Spremeni"),
                      QStringLiteral("F5-Oblikuj"), QStringLiteral("F9-Start"), QStringLiteral("DEL-Briši"),
                      QStringLiteral("ESC-Izhod")};
    XPanel1->BuildButtons();
    connect(XPanel1, &TXPanel::MouseUp, this, &TFPorocila::XPanel1MouseUp);

    // A view gets a new selection model with setModel, so both connections must come after those
    // calls. Replacing a model later would leave them tied to the old selection model. Mouse and
    // keyboard moves both arrive through this one signal.
    connect(GridKat->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { categoryRowChanged(current.row()); });
    connect(GridPor->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { reportRowChanged(current.row()); });

    adjustSize();
    setFixedSize(sizeHint());
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
    AfterConstruction();
}

// The queries are members and are destroyed after this body, but before the base class deletes the
// child grids and models. Detaching the models here keeps them from pointing at rows that are gone
// in that interval.
TFPorocila::~TFPorocila() {
    FormDestroy();
    // the grids outlive the queries' rows while the window's children go
    m_categories->setDataSet(nullptr);
    m_reports->setDataSet(nullptr);
}

// Makes a read-only list in which a whole row is selected at a time. The caller moves it into the
// panel and gives it a place and a model.
QTableView* TFPorocila::newGrid(const QString& name) {
    auto* grid = new QTableView(this);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // The row height follows the font, with 6 pixels to spare: a font 15 pixels high gives rows of
    // 21.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Tab then leaves the grid for the next control instead of walking through its cells.
    grid->setTabKeyNavigation(false);
    return grid;
}

void TFPorocila::buildActions() {
    // Makes an action whose key works wherever the focus is in this window and ties it to a slot
    // of the window.
    const auto action = [this](const char* name, const QString& text, const QKeySequence& keys,
                               void (TFPorocila::*slot)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        // An action that sits in no menu or toolbar answers its shortcut only after it has been
        // added to a widget.
        addAction(a);
        return a;
    };
    Izpis = action("Izpis", QStringLiteral("Izpis"), Qt::Key_F9, &TFPorocila::BPregledClick);
    Nov = action("Nov", QStringLiteral("Nov"), Qt::Key_F2, &TFPorocila::BNovoClick);
    Spremeni = action("Spremeni", QStringLiteral("Spremeni"), Qt::Key_F3, &TFPorocila::BPopraviClick);
    Brisi = action("Brisi", QStringLiteral("Brisi"), Qt::Key_Delete, &TFPorocila::BBrisiClick);
    Oblikuj = action("Oblikuj", QStringLiteral("Oblikuj"), Qt::Key_F5, &TFPorocila::BOblikujClick);
    Uporabniki = action("Uporabniki", QStringLiteral("Uporabniki"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10),
                        &TFPorocila::UporabnikiExecute);
    ADatabase = action("ADatabase", QStringLiteral("Database"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D),
                       &TFPorocila::ADatabaseExecute);
    AServer = action("AServer", QStringLiteral("Server"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                     &TFPorocila::AServerExecute);
    PrinterSetupAction = action("PrinterSetup", QStringLiteral("Printer setup dialog"),
                                QKeySequence(Qt::CTRL | Qt::Key_P), &TFPorocila::PrinterSetupExecute);
    // Built apart from the others because QWidget::close returns a bool and so does not fit the
    // slot type the helper takes.
    Izhod = new QAction(QStringLiteral("Izhod"), this);
    Izhod->setObjectName(QStringLiteral("Izhod"));
    Izhod->setShortcut(Qt::Key_Escape);
    Izhod->setShortcutContext(Qt::WindowShortcut);
    connect(Izhod, &QAction::triggered, this, &QWidget::close);
    addAction(Izhod);
}

void TFPorocila::buildMenu() {
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu->setPalette(QApplication::palette());  // a menu bar of the usual look
    MainMenu->setAutoFillBackground(true);
    QMenu* file = MainMenu->addMenu(QStringLiteral("Datoteka"));
    file->setObjectName(QStringLiteral("Datoteka1"));
    const auto entry = [](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    // The ".por" line format is there but not offered; the SQL script is.
    QAction* exportReport = entry(file, "Izvozporocila1", QStringLiteral("Izvoz poročila"));
    QAction* exportCategory = entry(file, "Izvozporocilkategorije1", QStringLiteral("Izvoz poročil kategorije"));
    QAction* importReports = entry(file, "Uvozporocil1", QStringLiteral("Uvoz poročil"));
    // The separator is created inside this list, after the three entries, so it lands directly
    // below them and is hidden together with them.
    for (QAction* hidden : {exportReport, exportCategory, importReports, file->addSeparator()})
        hidden->setVisible(false);
    connect(exportReport, &QAction::triggered, this, [this] { ExportPor(false); });
    connect(exportCategory, &QAction::triggered, this, [this] { ExportPor(true); });
    connect(importReports, &QAction::triggered, this, &TFPorocila::ImportPor);
    connect(entry(file, "SqlIzvoz1", QStringLiteral("Sql Izvoz vseh poročil")), &QAction::triggered, this,
            &TFPorocila::SqlIzvozClick);
    connect(entry(file, "SqlUvoz1", QStringLiteral("Sql Uvoz vseh poročil")), &QAction::triggered, this,
            &TFPorocila::SqlUvozClick);
    QAction* connection = entry(file, "Lastnostipovezave1", QStringLiteral("Lastnosti povezave"));
    connect(connection, &QAction::triggered, this, &TFPorocila::Lastnostipovezave1Click);

    QMenu* report = MainMenu->addMenu(QStringLiteral("Poročilo"));
    report->setObjectName(QStringLiteral("Porocilo1"));
    // F9 itself belongs to the window's action, which answers also when the
    // report may not be run; the entry only shows the key.
    Start = entry(report, "Start1", QStringLiteral("Start\tF9"));
    connect(Start, &QAction::triggered, this, &TFPorocila::BPregledClick);
    // F5 too is only shown here. Two enabled actions with the same key in one window make the
    // shortcut ambiguous, and Qt then triggers neither.
    connect(entry(report, "Oblikuj1", QStringLiteral("Oblikuj\tF5")), &QAction::triggered, this,
            &TFPorocila::BOblikujClick);

    QMenu* tools = MainMenu->addMenu(QStringLiteral("Orodja"));
    tools->setObjectName(QStringLiteral("Orodja1"));
    AutoPrintingAction = entry(tools, "Avtomatskapripravaizpisov1", QStringLiteral("Avtomatska priprava izpisov"));
    connect(AutoPrintingAction, &QAction::triggered, this, [this] {
        TFAutoPrinting window(this);
        window.exec();
    });

    MainMenu->addAction(Izhod);
}

// Asks for a file to write or read and returns its path, or nothing when the dialog is cancelled.
// The two flags choose title, filters, suffix and suggested name: save with sqlScript suggests
// Porocila.sql, save without it Export.por, and the import forms suggest no name.
std::optional<QString> TFPorocila::askTransferFile(bool save, bool sqlScript) {
    TFileDialog dialog(
        this, sqlScript ? (save ? QStringLiteral("Sql izvoz vseh poročil") : QStringLiteral("Sql uvoz vseh poročil"))
                        : (save ? QStringLiteral("Export") : QStringLiteral("Import")));
    dialog.setDirectory(AppPaths::programFolder());
    dialog.setNameFilters(sqlScript ? QStringList{QStringLiteral("SQL skripta (*.sql)"), QStringLiteral("Vse (*)")}
                                    : QStringList{QStringLiteral("Poročilo (*.por)"), QStringLiteral("Vse (*)")});
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An export may name a file that does not exist yet, while an import accepts only an existing
    // one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Added only to a name typed without a suffix: "Izvoz" becomes "Izvoz.sql" for a script.
    dialog.setDefaultSuffix(sqlScript ? QStringLiteral("sql") : save ? QStringLiteral("POR") : QStringLiteral("por"));
    if (sqlScript && save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the script is appended to, never replaced
    if (save)
        dialog.selectFile(sqlScript ? QStringLiteral("Porocila.sql") : QStringLiteral("Export.por"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

void TFPorocila::SqlIzvozClick() {
    if (const std::optional<QString> file = askTransferFile(true, true))
        DefinitionTransfer::ExportAllAsSql(*file);
}

void TFPorocila::SqlUvozClick() {
    const std::optional<QString> file = askTransferFile(false, true);
    if (!file)
        return;
    // The import comes before the archiving, so an exception from it leaves the script unarchived.
    DefinitionTransfer::ImportSqlScript(*file);
    DefinitionTransfer::ArchiveScript(*file);
    // Reopening the categories also reopens the reports, so this one call refreshes both lists and
    // stays on the category the user was in when it still exists.
    openCategories(CurrentCategoryId());
}

void TFPorocila::ExportPor(bool wholeCategory) {
    // A current report is required for the whole category too, so an empty category writes no file
    // and does not even ask for one.
    if (CurrentCategoryId() == 0 || CurrentReportId() == 0)
        return;
    const std::optional<QString> file = askTransferFile(true, false);
    if (!file)
        return;
    // The header line stands once at the top, however many reports follow it.
    QStringList lines{DefinitionTransfer::kPorHeader};
    if (wholeCategory) {
        // The ids are read by a query of their own rather than by walking P, so the cursor behind
        // the visible list does not move.
        const DataSet reports = D->DB.select(
            QStringLiteral(
                "SELECT ID_POROCILA FROM POROCILA WHERE ID_KATEGORIJA = :K ORDER BY STEVILKA_POR, ID_POROCILA"),
            {{QStringLiteral("K"), CurrentCategoryId()}});
        for (int r = 0; r < reports.recordCount(); ++r)
            lines << DefinitionTransfer::ExportReportLines(reports.fieldAt(r, 0).asInteger());
    } else {
        lines << DefinitionTransfer::ExportReportLines(CurrentReportId());
    }
    DefinitionTransfer::WriteAnsiLines(*file, lines);
}

void TFPorocila::ImportPor() {
    // Taken before the dialog opens: the reports go into this category, whichever row is current
    // once the file has been chosen.
    const qint64 category = CurrentCategoryId();
    if (category == 0)
        return;
    const std::optional<QString> file = askTransferFile(false, false);
    if (file && DefinitionTransfer::ImportPorLines(DefinitionTransfer::ReadAnsiLines(*file), category))
        openReports(CurrentReportId());
}

// Sets starting values only. FormActivate replaces both the program filter and the report folder
// with those of D as soon as the window is shown.
void TFPorocila::FormCreate() {
    if (D->StartupMessages)
        InfoDlg(QStringLiteral("Porocila.Create"));
    D->Trace(QStringLiteral("porcre1"));
    ProgramFilter = QStringLiteral("POROCILA");
    CatalogueReportDir = AppPaths::reportFolder();
}

// Appends to the title already there, so a second call would add the version twice. The m_shown
// flag in event keeps it to one call.
void TFPorocila::FormShow() { setWindowTitle(windowTitle() + D->FileVersion); }

bool TFPorocila::event(QEvent* event) {
    bool firstShow = false;
    if (event->type() == QEvent::Show) {
        // A window closed once can be shown again; clearing the flag lets the timer and the
        // activations refresh the lists as before.
        m_closed = false;
        firstShow = !m_shown;
        if (firstShow) {
            m_shown = true;
            FormShow();
        }
    }
    const bool handled = TTranslatable::event(event);
    // The lists are there from the first showing, also where no window
    // manager makes the window active; the activation that follows that
    // showing finds them fresh.
    if (firstShow) {
        FormActivate();
        m_freshFromShow = true;
    } else if (event->type() == QEvent::WindowActivate && !m_closed) {
        // The flag is used up by the first activation. Show fills the lists and sets it, the
        // activation that follows clears it and skips the refresh, and the next activation reads
        // the lists again.
        if (!std::exchange(m_freshFromShow, false))
            FormActivate();
    }
    return handled;
}

// Reads the cursor of the data set, not the selection of the grid. The two agree because
// categoryRowChanged moves the cursor whenever the grid's current row changes.
qint64 TFPorocila::CurrentCategoryId() const {
    return truncatedId(Kategorije, QStringLiteral("id_kategorija"), Kategorije.data().recNo());
}

qint64 TFPorocila::CurrentReportId() const { return truncatedId(P, QStringLiteral("ID_POROCILA"), P.data().recNo()); }

// Runs at the first showing, at later activations and from the timer. It sets the whole chain
// going: the categories are reopened, then the reports of the current one, each keeping its row by
// id where that is still listed.
void TFPorocila::FormActivate() {
    ProgramFilter = D->ProgramIdent;
    CatalogueReportDir = D->ReportDir;
    // The category the user was in stays current when it is still listed.
    const qint64 category = CurrentCategoryId();
    // The condition is set afresh on each refresh, so the one from the previous run has to go
    // first.
    Kategorije.ClearConditions();
    Kategorije.AddCondition(QString(), QStringLiteral("program"), u'S', ProgramFilter);
    openCategories(category);
}

void TFPorocila::openCategories(qint64 currentId) {
    Kategorije.Open();
    m_categories->setDataSet(&Kategorije.data());
    // An id that is no longer listed gives -1, which becomes row 0. An empty list also gives 0
    // here; selectRow finds it out of range and clears the selection, and the next call passes -1.
    const int row = qMax(0, rowOf(Kategorije.data(), QStringLiteral("id_kategorija"), currentId));
    selectRow(GridKat, row);
    // Called by hand because selectRow keeps the selection signals silent. Without it the report
    // list would still belong to the earlier category.
    categoryRowChanged(Kategorije.IsEmpty() ? -1 : row);
}

void TFPorocila::selectRow(QTableView* grid, int row) {
    // The callers do the follow-up work themselves. With signals on, openCategories would load the
    // reports twice, and reportRowChanged, which calls this method, would be entered again from
    // inside itself.
    const QSignalBlocker block(grid->selectionModel());
    if (row < 0 || row >= grid->model()->rowCount()) {
        grid->selectionModel()->clear();
        return;
    }
    grid->selectRow(row);
    // Sets the row from which the arrow keys go on; NoUpdate leaves the selection just made as it
    // is.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0), QItemSelectionModel::NoUpdate);
    grid->scrollTo(grid->model()->index(row, 0));
}

// The cursor moves before the reports are opened, because openReports takes the category from it.
// With -1 the cursor stays where it is, yet the call goes on so that an empty category list also
// empties the report list.
void TFPorocila::categoryRowChanged(int row) {
    if (row >= 0)
        Kategorije.data().moveTo(row);
    DataSource1DataChange();
}

// Passes the current report's id on, so a refresh of the same category keeps the row. After a
// change to another category that id is not among the new rows and the first one becomes current.
void TFPorocila::DataSource1DataChange() { openReports(CurrentReportId()); }

void TFPorocila::openReports(qint64 keepReportId) {
    // Without a category there is nothing to filter by, so the list is emptied rather than left
    // showing reports of an earlier one. The start controls are still updated.
    if (!Kategorije.Active() || Kategorije.IsEmpty()) {
        P.Close();
        m_reports->setDataSet(nullptr);
        DataSource2DataChange();
        return;
    }
    P.ClearConditions();
    P.AddCondition(QString(), QStringLiteral("id_Kategorija"), u'I', QString::number(CurrentCategoryId()));
    P.Open();
    if (const int id = P.data().indexOf(QStringLiteral("ID_POROCILA")); id >= 0) {
        FieldDef& field = P.data().fieldDef(id);
        field.displayFormat = QStringLiteral("0");
        field.alignment = Qt::AlignLeft;
    }
    m_reports->setDataSet(&P.data());
    // Sections can be sized only while they exist, hence the test and the place after setDataSet.
    // The id column gets 80 pixels and the title takes the rest of the grid's 375.
    if (GridPor->horizontalHeader()->count() == 2) {
        GridPor->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        GridPor->horizontalHeader()->resizeSection(1, 80);
    }
    const int row = qMax(0, rowOf(P.data(), QStringLiteral("ID_POROCILA"), keepReportId));
    reportRowChanged(P.IsEmpty() ? -1 : row);
}

void TFPorocila::reportRowChanged(int row) {
    if (row >= 0 && P.Active()) {
        P.data().moveTo(row);
        // For a row the user clicked this changes nothing. For a row chosen by openReports or
        // reopenReportsAt it is the step that highlights it in the grid.
        selectRow(GridPor, row);
    }
    DataSource2DataChange();
}

// Brings what depends on the right to run into line with the current report. The grid is repainted
// because its delegate asks for that right row by row.
void TFPorocila::DataSource2DataChange() {
    const bool mayRun = allowed(CurrentReportId());
    BPregled->setEnabled(mayRun);
    Start->setEnabled(mayRun);
    GridPor->viewport()->update();
}

void TFPorocila::reopenReportsAt(int number) {
    // Id 0 stands for no report to keep; the row is chosen by number right after.
    openReports(0);
    const int row = rowOf(P.data(), QStringLiteral("stevilka_por"), number);
    // With the numbers 10, 20 and 30, number 20 selects row 1 and number 25 selects row 2, the
    // last. In an empty list RecordCount() - 1 is -1, which only updates the start controls.
    reportRowChanged(row >= 0 ? row : P.RecordCount() - 1);  // without such a number: the last row
}

// The listed report read again before anything is done with it: nothing,
// with the list shown anew and a word to the clerk, when another clerk
// deleted it or changed its title or file meanwhile.
std::optional<qint64> TFPorocila::recheckedReport() {
    // An empty list passes the check: the result holds the id 0 instead of being empty. Changing,
    // deleting and designing therefore test P.IsEmpty() themselves before they call this.
    if (!P.Active() || P.IsEmpty())
        return CurrentReportId();
    const qint64 id = CurrentReportId();
    // Both sides of the comparison are trimmed, so blanks that pad a stored value do not count as
    // a change. The texts are copied now because openReports below replaces the rows of P.
    const QString title = P.FieldByName(QStringLiteral("naslov_por")).asString().trimmed();
    const QString file = P.FieldByName(QStringLiteral("datoteka_por")).asString().trimmed();
    const DataSet now =
        D->DB.select(QStringLiteral("SELECT NASLOV_POR, DATOTEKA_POR FROM POROCILA WHERE ID_POROCILA = :ID"),
                     {{QStringLiteral("ID"), id}});
    QString word;
    if (now.isEmpty())
        word = QStringLiteral("Poročila »%1« (%2) medtem ni več v katalogu; seznam je osvežen.").arg(title).arg(id);
    else if (now.textAt(0, QStringLiteral("NASLOV_POR")).trimmed() != title ||
             now.textAt(0, QStringLiteral("DATOTEKA_POR")).trimmed() != file)
        word =
            QStringLiteral("Poročilo »%1« (%2) se je medtem spremenilo; seznam je osvežen, preverite ga in ponovite.")
                .arg(title)
                .arg(id);
    if (word.isEmpty())
        return id;
    // The list is reopened before the message, so the clerk already sees the present state behind
    // it. If the report is gone, the first one becomes current.
    openReports(id);
    InfoDlg(word);
    return std::nullopt;
}

void TFPorocila::BPregledClick() {
    const qint64 id = CurrentReportId();
    // Greying the button is not enough, since F9 and a double click arrive here even when it is
    // disabled.
    if (!allowed(id))
        throw EKymError(QStringLiteral("Ni pravice za izvajanje reporta."));
    if (!recheckedReport())
        return;
    TFPrintReport window;
    window.ShowReport(int(id));
}

void TFPorocila::BNovoClick() {
    if (!allowed(CurrentReportId()) || !Kategorije.Active() || Kategorije.IsEmpty() || !D->CanEditCatalogue())
        return;
    // Remembered before the editor opens, so that giving up returns to the same report. After a
    // save the list goes to the number the editor returned instead.
    const qint64 keep = CurrentReportId();
    TFSetupPorocil editor(this);
    editor.ReportDir = CatalogueReportDir;
    const std::optional<int> number = editor.NewReport(CurrentCategoryId());
    if (number)
        reopenReportsAt(*number);
    else
        openReports(keep);
}

void TFPorocila::BPopraviClick() {
    // The tests in memory come first and recheckedReport last, since it reads the database and may
    // reopen the list and show a message.
    if (!Kategorije.Active() || Kategorije.IsEmpty() || !P.Active() || P.IsEmpty() || !D->CanEditCatalogue() ||
        !allowed(CurrentReportId()) || !recheckedReport())
        return;
    const int number = int(P.FieldByName(QStringLiteral("Stevilka_por")).asInteger());
    TFSetupPorocil editor(this);
    editor.ReportDir = CatalogueReportDir;
    editor.ChangeReport(CurrentCategoryId(), CurrentReportId(), P.data());
    reopenReportsAt(number);
}

void TFPorocila::BBrisiClick() {
    if (!P.Active() || P.IsEmpty() || !D->CanEditCatalogue())
        return;
    const qint64 id = CurrentReportId();
    if (!allowed(id) || !recheckedReport())
        return;
    const QString title = P.FieldByName(QStringLiteral("naslov_por")).asString().trimmed();
    // The report is checked a second time because the question may stand open for long, and
    // another clerk can change the report in the meantime.
    if (ConfirmDlg(QStringLiteral("Ali želite brisati poročilo »%1« (%2)?").arg(title).arg(id)) == mrNo ||
        !recheckedReport())  // and as it was when the clerk said yes
        return;
    // The position is kept because the id is about to vanish. After deleting row 4 of five, four
    // rows remain and qMin(4, 3) selects row 3; after deleting row 1, the row that moved up into
    // its place becomes current.
    const int row = P.data().recNo();
    // The report and its input rows go together, or neither: no row is left
    // behind to travel with every later export of the definitions.
    try {
        // Read before the delete, because the log entries written further down need the contents
        // of rows that no longer exist by then.
        DataSet inputs = D->DB.select(QStringLiteral("SELECT * FROM POROCILA_PAR WHERE ID_POROCILA = :ID"),
                                      {{QStringLiteral("ID"), id}});
        D->StartTransaction();
        try {
            // The input rows go before the report they refer to, the order a foreign key between
            // the two tables would demand.
            D->DB.execute(QStringLiteral("DELETE FROM POROCILA_PAR WHERE ID_POROCILA = :ID"),
                          {{QStringLiteral("ID"), id}});
            IQ.ClearConditions();
            IQ.AddCondition(QString(), QStringLiteral("id_porocila"), u'I', QString::number(id));
            IQ.Delete();
            // Logged inside the transaction, so an exception from the log also takes the deletions
            // back.
            for (inputs.first(); !inputs.eof(); inputs.next())
                D->LogRecordChange(inputs, QStringLiteral("-"), QStringLiteral("ID_PARAMETRA"),
                                   QStringLiteral("POROCILA_PAR"));
            D->LogRecordChange(P.data(), QStringLiteral("-"), QStringLiteral("ID_POROCILA"),
                               QStringLiteral("POROCILA"));
            D->Commit();
        } catch (...) {
            D->Rollback();
            // Passed on to the outer handler, which tells the clerk; the rollback has to be done
            // before that message waits for an answer.
            throw;
        }
        openReports(0);
        reportRowChanged(P.IsEmpty() ? -1 : qMin(row, P.RecordCount() - 1));
    } catch (const std::exception&) {
        ErrorDlg(QStringLiteral("Ne morem brisati poročila. Morda obstajajo definirani parametri."));
    }
}

void TFPorocila::BOblikujClick() {
    if (!allowed(CurrentReportId()) || !P.Active() || P.IsEmpty() || !recheckedReport())
        return;
    const QString file = P.FieldByName(QStringLiteral("datoteka_por")).asString();
    // Held by the pointer until it is shown, so that a report that cannot be opened, or an
    // exception on the way, destroys the half-prepared window.
    auto designer = std::make_unique<TFDesigner>(this);  // a window of its own, gone when closed
    designer->setWindowFlag(Qt::Window);
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->setConnection(D->DB.connectionName());
    try {
        designer->OpenReport(AppPaths::findFile(CatalogueReportDir, file));
    } catch (const EKymError& e) {
        ErrorDlg(QStringLiteral("Poročila %1 ni mogoče odpreti v oblikovalniku: %2").arg(file, e.message()));
        return;
    }
    // The preview shows the printout: the parameter values asked once, as a run asks them
    if (const std::optional<RunValues> run = AskRunValues(int(CurrentReportId()), this))
        designer->setRunValues(*run);
    // A parameter made in the designer becomes the report's input row
    connect(designer.get(), &TFDesigner::saved, this, [id = CurrentReportId(), window = designer.get()] {
        // The id is captured when the designer opens, because the catalogue may stand on another
        // report by the time the designer saves.
        OfferInputRows(id, window->document().path(), window->document().report(), window);
    });
    // From here on Qt owns the window: closing it deletes it, and the catalogue as its parent
    // deletes it otherwise. Until then done finds it among the children.
    designer.release()->show();
}

void TFPorocila::Dodajkategorijo1Click() {
    // Stays the current category unless an insert succeeds, so giving up reopens the list where it
    // was.
    qint64 id = CurrentCategoryId();
    // A name the database refused is asked again with what was typed.
    for (QString name = InputBoxDlg(kCategoryCaption, kCategoryPrompt, QString()); !name.isEmpty();) {
        try {
            // Thrown so that a name that is too long takes the same way as one the database
            // refuses: the message, then the question again with the typed text.
            if (const QString tooLong = TooLongForColumn(kCategoryPrompt, name, kCategoryLength); !tooLong.isEmpty())
                throw EKymError(tooLong);
            Kategorije.ClearFields();
            // Fetched anew for each attempt, so a retry does not reuse a number that may have been
            // taken meanwhile.
            const qint64 newId = NextCategoryId();
            Kategorije.AddField(QStringLiteral("id_kategorija"), QString::number(newId), false);
            Kategorije.AddField(QStringLiteral("opis_kategorije"), name, true);
            Kategorije.AddField(QStringLiteral("program"), ProgramFilter, true);
            Kategorije.Insert();
            id = newId;
            D->LogWrittenRecord(QStringLiteral("+"), QStringLiteral("ID_KATEGORIJA"), newId,
                                QStringLiteral("KATEGORIJE"));
            break;
        } catch (const std::exception& error) {
            ErrorDlg(QStringLiteral("Napaka pri vpisu kategorije. Sporočilo: ") + QString::fromStdString(error.what()));
            QString again = name;
            if (!InputQueryDlg(kCategoryCaption, kCategoryPrompt, again))
                break;
            // An emptied name ends the loop through its condition, just as an empty first answer
            // does.
            name = again;
        }
    }
    openCategories(id);
}

void TFPorocila::Preimenuj1Click() {
    if (!Kategorije.Active() || Kategorije.IsEmpty())
        return;
    QString current = Kategorije.FieldByName(QStringLiteral("opis_kategorije")).asString();
    QString answer = InputBoxDlg(kCategoryCaption, kCategoryPrompt, current);
    // Fixed before the loop, because openCategories inside it moves to the first row when this
    // category is gone, and the current id would then belong to another one.
    const qint64 id = CurrentCategoryId();
    // Only where the name is still the one shown: another clerk's new name is never overwritten in silence.
    while (answer != current) {
        if (const QString tooLong = TooLongForColumn(kCategoryPrompt, answer, kCategoryLength); !tooLong.isEmpty()) {
            ErrorDlg(tooLong);
            if (!InputQueryDlg(kCategoryCaption, kCategoryPrompt, answer))
                return;
            // Goes back to the loop condition, so the new answer is compared and measured again
            // before it is saved.
            continue;
        }
        const SaveResult saved = SaveEditedRow({QStringLiteral("KATEGORIJE"),
                                                QStringLiteral("ID_KATEGORIJA"),
                                                id,
                                                QStringLiteral("Kategorijo »%1«").arg(ClashTitle(current)),
                                                {QStringLiteral("Ime")},
                                                D->MayEditCatalogue()},
                                               {{QStringLiteral("OPIS_KATEGORIJE"), current, answer}});
        // Done before the outcome is looked at, so the list shows the stored names whether the
        // save succeeded or not.
        openCategories(id);
        switch (saved.outcome) {
            case SaveOutcome::Written:
                D->LogWrittenRecord(QStringLiteral("^"), QStringLiteral("ID_KATEGORIJA"), id,
                                    QStringLiteral("KATEGORIJE"));
                return;
            case SaveOutcome::NothingChanged:
            case SaveOutcome::Gone:
                return;
            case SaveOutcome::Refreshed:  // asked again from the name as stored now
                // Say "A" was shown, "B" was typed and another clerk has stored "C": both
                // variables become "C" and the question is asked with "C". Confirming it unchanged
                // ends the loop and leaves the other clerk's name in place.
                current = answer = saved.fields.value(0).read.toString();
                break;
            case SaveOutcome::Kept:  // asked again with what was typed
                break;
        }
        if (!InputQueryDlg(kCategoryCaption, kCategoryPrompt, answer))
            return;
    }
}

void TFPorocila::UporabnikiExecute() {
    ShowMessage(D->User);
    ShowMessage(D->UserFullName);
}

void TFPorocila::ADatabaseExecute() {
    const QString answer = InputBoxDlg(QStringLiteral("Database"), QStringLiteral("Server:"), D->DbName);
    if (!answer.isEmpty())
        D->DbName = answer;
}

void TFPorocila::AServerExecute() {
    const QString answer = InputBoxDlg(QStringLiteral("Database"), QStringLiteral("Server:"), D->ServerName);
    if (!answer.isEmpty())
        D->ServerName = answer;
}

void TFPorocila::Lastnostipovezave1Click() {
    D->WriteConnectionInfo();
    InfoDlg(QStringLiteral("Servername=") + D->ServerName + QStringLiteral("; Databasename=") + D->DbName +
            QStringLiteral("; Driver=") + D->DriverName);
    InfoDlg(D->DialectName() + u'=' + D->DB.qtDriver());
}

void TFPorocila::PrinterSetupExecute() {
    PrintDialog dialog(D->DefaultPrinter(), 1, this);
    if (dialog.exec() == QDialog::Accepted)
        D->PrinterName = dialog.printer();
}

void TFPorocila::XPanel1MouseUp(QObject* sender) {
    if (sender == XPanel1)
        return;  // released between the items
    // The index follows the order of XPanel1->Items in the constructor, from F1 as 0 to ESC as 6.
    // Inserting or moving an item there means renumbering these cases.
    switch (XPanel1->ClickedIndex) {
        case 0:  // F1: the window has no help context
            break;
        case 1:
            BNovoClick();
            break;
        case 2:
            BPopraviClick();
            break;
        case 3:
            BOblikujClick();
            break;
        case 4:
            BPregledClick();
            break;
        case 5:
            BBrisiClick();
            break;
        case 6:
            close();
            break;
        default:
            break;
    }
}

void TFPorocila::done(int result) {
    // A designer whose author cancels its question keeps the program open
    for (TFDesigner* designer : findChildren<TFDesigner*>(Qt::FindDirectChildrenOnly))
        if (designer->isVisible() && !designer->close())
            return;
    // Reached only when no visible designer has refused to close; otherwise the window stays open
    // and its refreshes go on. Designers closed before the refusing one stay closed.
    FormClose();
    TTranslatable::done(result);
}

void TFPorocila::FormClose() {
    // Stops the refreshes by timer and activation, which would otherwise go on querying for a
    // closed window, until the next showing clears the flag.
    m_closed = true;
    try {
        // A batch that holds this computer (a terminal server's other session) keeps its key rows.
        D->DB.execute(
            QStringLiteral("delete from report_sql where computer = :COMPUTER and ") + NoLiveComputerHolder(D->DB),
            {{QStringLiteral("COMPUTER"), D->ComputerName},
             {QStringLiteral("HOLDLOCK"), ComputerLockName(D->ComputerName)}});
    } catch (const std::exception&) {
        // the rows are only this computer's scratch; closing goes on
    }
}

// The m_shown flag is not reset on closing, so a window shown even once still clears the values
// when it is destroyed.
void TFPorocila::FormDestroy() {
    // The hand-over values are the catalogue's: a batch that never showed it leaves them to it.
    if (!m_shown)
        return;
    // Called from the destructor: a folder that cannot be written is said, never thrown.
    try {
        IniFile(AppPaths::reportIniFile()).eraseSection(QStringLiteral("VALUES"));
    } catch (const EKymError& e) {
        // An exception that leaves a destructor ends the program, so the message goes to the log
        // instead.
        ErrorLog::note(e.message());
    }
}
