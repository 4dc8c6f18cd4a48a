/*
 * Lets a clerk, or an unattended command-line run, choose a report run and its period, gather the
 * work list of contracts and send it through generation, printing and mailing. Job holds the
 * shared state: handlers copy the widgets' choices into it, and the grids are refilled from it.
 * The order is choose, gather with bGetDataClick, then generate with bGenRptClick; changing the
 * run type, a date or a ticked line drops or redraws the list in between. RunAutomatic sets the
 * same widgets and calls the same gathering code, so it needs a fully built window even when
 * nobody sees it. The single-row commands work on the grid's current row and leave the generating,
 * mailing and stored-report work to helper classes built around Job.
 */
#include "AutoPrinting.h"

#include "ShardLedger.h"

#include "AutoPrintPipeline.h"
#include "AutoPrintProperties.h"
#include "BatchLock.h"
#include "DeliveryInstructions.h"
#include "DeliveryJournal.h"
#include "MailDistribution.h"
#include "PdfContentCheck.h"
#include "ReportHistory.h"
#include "ShardLedger.h"
#include "WorkListModel.h"
#include "XeroxExport.h"

#include "core/Data.h"
#include "core/Lookups.h"
#include "execution/Runner.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "platform/Printers.h"
#include "platform/Regional.h"
#include "platform/Shell.h"
#include "platform/Termination.h"
#include "reportengine/Crpe.h"
#include "uikit/ACComboBox.h"
#include "uikit/DateEdit.h"
#include "uikit/SloDial3.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

// The widgets are built first and filled last. Filling the combo boxes can emit change signals
// whose handlers use both grids, the menu actions and the labels, so the fills must stay behind
// buildTopPanel, the grid creation and buildMenus.
TFAutoPrinting::TFAutoPrinting(QWidget* parent)
    : QDialog(parent),
      Job(D->DB),
      m_workListModel(new TWorkListModel(this)),
      m_instructionModel(new QStandardItemModel(this)) {
    setObjectName(QStringLiteral("FAutoPrinting"));
    setWindowTitle(QStringLiteral("Avtomatska priprava izpisov"));
    // Job does not open this question itself but calls back here, which keeps the dialog box out
    // of the job code. Any answer other than yes counts as a refusal.
    Job.ConfirmMailingAgain = [] {
        return ConfirmDlg(QStringLiteral("Nekaterim strankam je bilo poročilo že poslano po e-pošti. Pošljem novo "
                                         "poročilo tudi njim?")) == mrYes;
    };
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    layout->setMenuBar(menu);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PTop"));
    buildTopPanel(top);
    layout->addWidget(top);

    auto* middle = new QSplitter(Qt::Horizontal, this);
    Pages = new QTabWidget(middle);
    Pages->setObjectName(QStringLiteral("PageControl1"));
    Splitter = new QSplitter(Qt::Vertical, Pages);
    Splitter->setObjectName(QStringLiteral("Splitter1"));
    DBGrid1 = new QTableView(Splitter);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_workListModel);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    GridNav = new QTableView(Splitter);
    GridNav->setObjectName(QStringLiteral("GridNav"));
    GridNav->setModel(m_instructionModel);
    GridNav->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridNav->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridNav->setContextMenuPolicy(Qt::CustomContextMenu);
    GridNav->hide();
    Pages->addTab(Splitter, QStringLiteral("Podatki"));
    auto* mail = new QWidget(Pages);
    auto* mailLayout = new QVBoxLayout(mail);
    Web = new QTextBrowser(mail);
    Web->setObjectName(QStringLiteral("Web"));
    auto* load = new QToolButton(mail);
    load->setObjectName(QStringLiteral("sbEmailLoad"));
    load->setText(QStringLiteral("?"));
    load->setToolTip(QStringLiteral("Predogled sporočila za izbrano pogodbo"));
    connect(load, &QToolButton::clicked, this, &TFAutoPrinting::sbEmailLoadClick);
    UserText = new QPlainTextEdit(mail);
    UserText->setObjectName(QStringLiteral("UserText"));
    UserText->setMaximumHeight(70);
    UserText->setPlaceholderText(QStringLiteral("Dodatno besedilo sporočila (USERTEXT)"));
    // Job.UserText follows each keystroke, so a preview or a mailing started later reads the
    // current text without asking the widget.
    connect(UserText, &QPlainTextEdit::textChanged, this, [this] { Job.UserText = UserText->toPlainText(); });
    mailLayout->addWidget(load, 0, Qt::AlignLeft);
    mailLayout->addWidget(Web, 1);
    mailLayout->addWidget(UserText);
    Pages->addTab(mail, QStringLiteral("Email"));

    pMsg = new QWidget(middle);
    pMsg->setObjectName(QStringLiteral("pMsg"));
    auto* msgLayout = new QVBoxLayout(pMsg);
    msgLayout->setContentsMargins(0, 0, 0, 0);
    auto* hide = new QToolButton(pMsg);
    hide->setText(QStringLiteral("X"));
    hide->setToolTip(QStringLiteral("Zapri sporočila"));
    connect(hide, &QToolButton::clicked, pMsg, &QWidget::hide);
    mMsg = new QPlainTextEdit(pMsg);
    mMsg->setObjectName(QStringLiteral("mMsg"));
    mMsg->setReadOnly(true);
    mMsg->setLineWrapMode(QPlainTextEdit::NoWrap);
    msgLayout->addWidget(hide, 0, Qt::AlignRight);
    msgLayout->addWidget(mMsg, 1);
    pMsg->hide();
    layout->addWidget(middle, 1);

    auto* bottom = new QHBoxLayout;
    bGenRpt = new QPushButton(QStringLiteral("Generiranje poročil"), this);
    bGenRpt->setObjectName(QStringLiteral("bGenRpt"));
    bGenRpt->setToolTip(QStringLiteral("Generiranje poročil"));
    connect(bGenRpt, &QPushButton::clicked, this, &TFAutoPrinting::bGenRptClick);
    bGenRpt->setMinimumWidth(bGenRpt->fontMetrics().horizontalAdvance(bGenRpt->text()) + 24);
    PProgress = new QWidget(this);
    PProgress->setObjectName(QStringLiteral("PProgress"));
    auto* progressLayout = new QHBoxLayout(PProgress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    LCount = new QLabel(PProgress);
    LCount->setObjectName(QStringLiteral("LCount"));
    LProcent = new QLabel(PProgress);
    LProcent->setObjectName(QStringLiteral("LProcent"));
    Progress = new QProgressBar(PProgress);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    progressLayout->addWidget(Progress, 1);
    progressLayout->addWidget(LCount);
    progressLayout->addWidget(LProcent);
    PProgress->hide();
    bCancel = new QPushButton(QStringLiteral("Preklic"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->hide();
    // The button only raises a flag and interrupts nothing here. RunAutomatic raises the same flag
    // when it is told to stop.
    connect(bCancel, &QPushButton::clicked, this, [this] { Job.CancelRequested = true; });
    CBDuplex = new QCheckBox(QStringLiteral("Duplex tiskanje"), this);
    CBDuplex->setObjectName(QStringLiteral("CBDuplex"));
    connect(CBDuplex, &QCheckBox::toggled, this, [this](bool on) { Job.Duplex = on; });
    LVersion = new QLabel(D->FileVersion, this);
    LVersion->setObjectName(QStringLiteral("LVersion"));
    bottom->addWidget(bGenRpt);
    bottom->addWidget(PProgress, 1);
    bottom->addWidget(bCancel);
    bottom->addWidget(CBDuplex);
    LVrstic = new QLabel(this);
    LVrstic->setObjectName(QStringLiteral("LVrstic"));
    // The width is reserved for a six-digit count, so the row of buttons does not shift while the
    // number grows during gathering.
    LVrstic->setMinimumWidth(LVrstic->fontMetrics().horizontalAdvance(QStringLiteral("Nabiram podatke … 000.000")) + 8);
    bottom->addWidget(LVrstic);
    bottom->addStretch();
    bottom->addWidget(LVersion);
    layout->addLayout(bottom);
    buildMenus(menu);

    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!m_running)  // a run holds the computer: its commands wait for the end
            PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(at));
    });
    connect(GridNav, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmNavodila->popup(GridNav->viewport()->mapToGlobal(at)); });
    connect(GridNav, &QTableView::doubleClicked, this, &TFAutoPrinting::GridNavDblClick);
    // The instructions follow the current contract of the work list.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // The current index has already moved when this signal arrives, so currentContract returns
        // the newly chosen row. The connection is made after setModel because setModel gives the
        // view a new selection model.
        Job.RefreshInstructions(currentContract());
        showInstructions();
    });
    // Log lines reach the window through this callback. RunAutomatic replaces it with one that
    // also writes to stderr.
    Job.OnLogLine = [this](const QString& line) { mMsg->appendPlainText(line); };
    Job.OnProgress = [this] { showProgress(); };

    // Creation: at the top left corner, the lists, the settings.
    move(0, 0);
    resize(1000, 640);
    // The combo's key is IDREPORT and its text is OPIS. IdreportChange and RunAutomatic depend on
    // the key, not on the visible text.
    FillComboFromTable(*Idreport, QStringLiteral("RPT_OBDELAVE"), QStringLiteral("IDREPORT"), QString(),
                       QStringLiteral("OPIS"), QStringLiteral("OPIS"));
    FillUnitCombo(*SfOrg);
    Job.LoadSettings(D->ComputerName);
    const DataSet lines = D->DB.select(
        QStringLiteral("SELECT SFDJV, NZV FROM DJV WHERE SFDJV IN ('U', 'L', 'N', 'X', 'C') ORDER BY NZV"));
    // The list shows the name, while the code travels in UserRole. Code that reads the choice back
    // must use UserRole, since the name is for display only.
    for (int r = 0; r < lines.recordCount(); ++r) {
        auto* item = new QListWidgetItem(lines.textAt(r, QStringLiteral("NZV")), lbSfDjv);
        item->setData(Qt::UserRole, lines.textAt(r, QStringLiteral("SFDJV")));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Connected after the loop on purpose: setting the data and check state of an item already in
    // the list emits itemChanged, which would run choicesChanged for each line being loaded.
    connect(lbSfDjv, &QListWidget::itemChanged, this, [this] { choicesChanged(); });
}

// Job is a member and is destroyed before the base class deletes the child objects. The model is
// such a child, so it would otherwise outlive the data set it points to.
TFAutoPrinting::~TFAutoPrinting() {
    // the grids let go of the rows before they go
    m_workListModel->setDataSet(nullptr);
}

// Runs before the grids and menus exist. Nothing in here may trigger a handler that touches them.
void TFAutoPrinting::buildTopPanel(QWidget* panel) {
    auto* grid = new QGridLayout(panel);
    const auto label = [panel, grid](const QString& text, int row, int column) {
        auto* l = new QLabel(text, panel);
        grid->addWidget(l, row, column);
        return l;
    };
    label(QStringLiteral("Vrsta izpisa"), 0, 0);
    Idreport = new TACComboBox(panel);
    Idreport->setObjectName(QStringLiteral("Idreport"));
    Idreport->setMinimumWidth(260);
    grid->addWidget(Idreport, 1, 0);
    label(QStringLiteral("Dan"), 0, 1);
    Dan = new TDateEdit(panel);
    Dan->setObjectName(QStringLiteral("Dan"));
    Dan->setFixedWidth(100);
    grid->addWidget(Dan, 1, 1);
    LDanDo = label(QStringLiteral("Dan do"), 0, 2);
    DanDo = new TDateEdit(panel);
    DanDo->setObjectName(QStringLiteral("DanDo"));
    DanDo->setFixedWidth(100);
    grid->addWidget(DanDo, 1, 2);
    label(QStringLiteral("Dejavnost"), 0, 3);
    lbSfDjv = new QListWidget(panel);
    lbSfDjv->setObjectName(QStringLiteral("lbSfDjv"));
    lbSfDjv->setMaximumHeight(70);
    grid->addWidget(lbSfDjv, 1, 3, 2, 1);
    label(QStringLiteral("Šifra OE"), 0, 4);
    SfOrg = new TACComboBox(panel);
    SfOrg->setObjectName(QStringLiteral("SfOrg"));
    grid->addWidget(SfOrg, 1, 4);
    bGetData = new QToolButton(panel);
    bGetData->setObjectName(QStringLiteral("bGetData"));
    bGetData->setText(QStringLiteral("Naberi podatke"));
    bGetData->setToolTip(QStringLiteral("Naberi podatke"));
    grid->addWidget(bGetData, 1, 5);
    grid->setColumnStretch(6, 1);
    // Room for the date edits' "?" beside them: it never covers the next field.
    grid->setColumnMinimumWidth(1, Dan->maximumWidth() + 18);
    grid->setColumnMinimumWidth(2, DanDo->maximumWidth() + 18);
    connect(bGetData, &QToolButton::clicked, this, &TFAutoPrinting::bGetDataClick);
    connect(Idreport, qOverload<int>(&QComboBox::currentIndexChanged), this, &TFAutoPrinting::IdreportChange);
    for (TDateEdit* date : {Dan, DanDo}) {
        date->setEditText(date->BlankLong());
        date->setDateValue(QDate::currentDate());
        // Connected only after the initial date is set. Otherwise the text change would call
        // choicesChanged, and through it showWorkList, before DBGrid1 has been created.
        connect(date, &QLineEdit::textChanged, this, [this] { choicesChanged(); });
    }
    for (QWidget* w : {static_cast<QWidget*>(Idreport), static_cast<QWidget*>(Dan), static_cast<QWidget*>(DanDo),
                       static_cast<QWidget*>(lbSfDjv)})
        w->installEventFilter(this);  // Enter moves on
}

// Also creates the two context menus and the shortcut-only actions. The constructor calls it
// before filling the combo boxes, because IdreportChange uses PdfCheckAction.
void TFAutoPrinting::buildMenus(QMenuBar* bar) {
    QMenu* file = bar->addMenu(QStringLiteral("Datoteka"));
    connect(file->addAction(QStringLiteral("Nastavitve")), &QAction::triggered, this, &TFAutoPrinting::NastavitveClick);
    PdfCheckAction = file->addAction(QStringLiteral("Preverjanje vsebine PDF"));
    // Starts disabled because no run type is chosen yet; IdreportChange enables it once Job has a
    // positive ReportTypeId.
    PdfCheckAction->setEnabled(false);
    connect(PdfCheckAction, &QAction::triggered, this, [this] {
        pMsg->show();  // the checker's answer goes to the message log
        try {
            CheckPdfContent(Job);
        } catch (const EKymError& e) {
            ErrorDlg(e.message());
        }
    });
    QAction* exit = file->addAction(QStringLiteral("Izhod"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QDialog::close);
    addAction(exit);
    QMenu* options = bar->addMenu(QStringLiteral("Opcije"));
    OnlyUncreatedAction = options->addAction(QStringLiteral("Samo nekreirani"));
    OnlyUncreatedAction->setCheckable(true);
    OnlyUncreatedAction->setChecked(true);
    // Connected after setChecked, so the initial tick is not passed on to Job; only later toggles
    // are.
    connect(OnlyUncreatedAction, &QAction::toggled, this, [this](bool on) { Job.OnlyUncreated = on; });

    PopupMenu1 = new QMenu(this);
    connect(PopupMenu1->addAction(QStringLiteral("Vnos navodila za pogodbo")), &QAction::triggered, this,
            &TFAutoPrinting::VnosNavodilaClick);
    connect(PopupMenu1->addAction(QStringLiteral("Predogled poročila")), &QAction::triggered, this,
            &TFAutoPrinting::PreviewRowClick);
    connect(PopupMenu1->addAction(QStringLiteral("Odpri generiran report")), &QAction::triggered, this,
            &TFAutoPrinting::OpenStoredReportClick);
    connect(PopupMenu1->addAction(QStringLiteral("Generiraj pdf report")), &QAction::triggered, this,
            &TFAutoPrinting::GeneratePdfRowClick);
    connect(PopupMenu1->addAction(QStringLiteral("Generiraj Xerox izvozno datoteko")), &QAction::triggered, this,
            &TFAutoPrinting::XeroxFileClick);
    ResendAction = PopupMenu1->addAction(QStringLiteral("Ponovno pošlji"));
    ResendAction->setObjectName(QStringLiteral("ResendAction"));
    connect(ResendAction, &QAction::triggered, this, &TFAutoPrinting::ResendRowClick);
    pmNavodila = new QMenu(this);
    OnlyActiveAction = pmNavodila->addAction(QStringLiteral("Samo aktivni"));
    OnlyActiveAction->setCheckable(true);
    OnlyActiveAction->setChecked(true);
    // The filter takes part in reading the instructions, so Job has to fetch them again before the
    // grid is redrawn; redrawing alone would show the old rows.
    connect(OnlyActiveAction, &QAction::toggled, this, [this](bool on) {
        Job.OnlyActiveInstructions = on;
        Job.RefreshInstructions(currentContract());
        showInstructions();
    });
    // The mail text of the current row, unrendered.
    auto* mailText = new QAction(this);
    mailText->setObjectName(QStringLiteral("MailTextAction"));
    mailText->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    connect(mailText, &QAction::triggered, this,
            [this] { ShowMessage(TMailDistribution(Job).ReportMailText(currentRow())); });
    // The action sits in no menu, so it must be added to the dialog itself for its shortcut to
    // work. The same holds for the printer action below.
    addAction(mailText);
    auto* printer = new QAction(this);
    printer->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(printer, &QAction::triggered, this, &TFAutoPrinting::SelectDefaultPrinter);
    addAction(printer);
}

// Watches the run type, both dates and the line list. Enter moves the focus on and is swallowed by
// returning true, so it cannot also press a default button of the dialog. Other events pass
// through unchanged.
bool TFAutoPrinting::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Serves both the combo's signal and RunAutomatic, which calls it directly because setCurrentIndex
// emits nothing when the index stays the same.
void TFAutoPrinting::IdreportChange() {
    const QString key = Idreport->SelectedKey();
    // No selection gives an empty key and is passed as nullopt, not as 0, so Job can tell "nothing
    // chosen" from a real key. A key such as "12" arrives as the number 12.
    Job.ApplyReportOptions(key.isEmpty() ? std::nullopt : std::optional<qint64>(key.toLongLong()));
    // WantsDanDo has to be asked after ApplyReportOptions, since the answer depends on the run
    // type just applied.
    const bool period = Job.WantsDanDo();
    LDanDo->setVisible(period);
    DanDo->setVisible(period);
    if (!period)
        DanDo->ClearDate();
    PdfCheckAction->setEnabled(Job.ReportTypeId > 0);
    showWorkList();
}

// A gathered list is valid only for the choices it was gathered with. After a date or a ticked
// line changes, the list is dropped and the grid emptied, so generating does nothing until the
// clerk gathers again.
void TFAutoPrinting::choicesChanged() {
    Job.ForgetWorkList();
    showWorkList();
}

// Copies the choices from the widgets into Job, gathers, and shows the result. RunAutomatic calls
// it once for each owed day and once for its own day, so it must read the widgets afresh each time
// and keep nothing from the call before.
void TFAutoPrinting::bGetDataClick() {
    Job.Dan = Dan->DateValue();
    Job.DanDo = Job.WantsDanDo() ? DanDo->DateValue() : QDate();  // also in the window never shown (the command line)
    Job.Unit = SfOrg->SelectedKey();
    // Lines are rebuilt from the ticks on each gathering; without clearing, a second gathering
    // would add the same codes again.
    Job.Lines.clear();
    for (int i = 0; i < lbSfDjv->count(); ++i)
        if (lbSfDjv->item(i)->checkState() == Qt::Checked)
            Job.Lines << lbSfDjv->item(i)->data(Qt::UserRole).toString();
    // A firm's work list takes a moment: the clerk sees it is being gathered, and clicks nothing twice.
    LVrstic->setText(QStringLiteral("Nabiram podatke …"));
    bGetData->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Undoes the wait cursor, the disabled button and the callback on every way out, including an
    // exception from Gather. It runs after showWorkList, so the label ends with the final count:
    // an empty list shows "Vrstic: 0", while no list at all leaves the label blank.
    const auto gathered = qScopeGuard([this] {
        Job.OnGathering = nullptr;
        QGuiApplication::restoreOverrideCursor();
        bGetData->setEnabled(true);
        const DataSet* rows = Job.WorkList();
        LVrstic->setText(rows ? QStringLiteral("Vrstic: ") +
                                    Regional::system().formatFloat(QStringLiteral("#,##0"), rows->recordCount())
                              : QString());
    });
    // Painted at once, because the event loop gets no turn between here and the first OnGathering
    // call.
    LVrstic->repaint();
    // The rows read so far, the window painted between them; nothing the clerk does acts meanwhile.
    Job.OnGathering = [this](int rows) {
        LVrstic->setText(
            QStringLiteral("Nabiram podatke … %1").arg(Regional::system().formatFloat(QStringLiteral("#,##0"), rows)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    Job.Gather();
    showWorkList();
}

// Redraws everything that depends on the work list: rows, column widths, delivery states,
// selection and instructions. It accepts a missing list, which is how the grid is emptied after
// ForgetWorkList.
void TFAutoPrinting::showWorkList() {
    m_workListModel->setDataSet(Job.WorkList());
    // Painting is held back while widths and states change, so the grid is drawn once and not
    // after each column.
    DBGrid1->setUpdatesEnabled(false);
    // Must come before showDeliveryStates, which then gives the last column its own width. In the
    // reverse order that width would be overwritten.
    SizeColumnsToDisplayWidths(*DBGrid1, *m_workListModel);
    showDeliveryStates();
    DBGrid1->setUpdatesEnabled(true);
    if (m_workListModel->rowCount() > 0)
        DBGrid1->selectRow(0);
    // Called explicitly even though selecting a row also refreshes the instructions: with an empty
    // list no row is selected, and the old contract's instructions would stay on screen.
    Job.RefreshInstructions(currentContract());
    showInstructions();
}

// Gives the contract key of the current row, or of row 0 when the grid has no current row. The
// result is nullopt when there is no list, the list is empty, the row lies beyond its end or the
// IDPOG column is absent. Callers must handle that case and not treat it as contract 0.
std::optional<qint64> TFAutoPrinting::currentContract() const {
    // The cast is needed because WorkList is not a const method, while this one is.
    const DataSet* rows = const_cast<TAutoPrintJob&>(Job).WorkList();
    const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
    if (!rows || rows->isEmpty() || row >= rows->recordCount())
        return std::nullopt;
    // The work list's columns come from the gathered query, so the key column is looked up by name
    // and may be missing.
    const int column = rows->indexOf(QStringLiteral("IDPOG"));
    if (column < 0)
        return std::nullopt;
    return rows->fieldAt(row, column).asInteger();
}

// Rebuilds the lower grid from what Job already holds and does not read the instructions itself.
// Call Job.RefreshInstructions first, or the grid repeats the old rows. With no instructions the
// grid is hidden and the work list gets the space.
void TFAutoPrinting::showInstructions() {
    m_instructionModel->clear();
    const DataSet* rows = Job.Instructions();
    const bool shown = rows && !rows->isEmpty();
    GridNav->setVisible(shown);
    if (!shown)
        return;
    m_instructionModel->setHorizontalHeaderLabels(
        {QStringLiteral("Tip"), QStringLiteral("Email"), QStringLiteral("Email1"), QStringLiteral("Email2"),
         QStringLiteral("Report ID"), QStringLiteral("Aktiven"), QStringLiteral("ID")});
    for (int r = 0; r < rows->recordCount(); ++r) {
        QList<QStandardItem*> items;
        items << new QStandardItem(D->DeliveryModeText(rows->textAt(r, QStringLiteral("NAVODILO"))));
        // These columns must keep the order of the header labels above. IDRPTPOG ends up at index
        // 6, where GridNavDblClick reads the instruction's key, so inserting a column means
        // changing that index too.
        for (const char* column : {"EMAIL", "EMAIL1", "EMAIL2", "IDREPORT", "AKT", "IDRPTPOG"})
            items << new QStandardItem(rows->textAt(r, QString::fromLatin1(column)));
        m_instructionModel->appendRow(items);
    }
    // Widths follow the font. With an average character of 7 pixels, column 0 gets 15 * 7 + 12 =
    // 117 pixels and each of the three e-mail columns gets 30 * 7 + 12 = 222.
    const int character = GridNav->fontMetrics().averageCharWidth();
    GridNav->setColumnWidth(0, 15 * character + 12);
    for (int c = 1; c <= 3; ++c)
        GridNav->setColumnWidth(c, 30 * character + 12);
}

// Reads the delivery journal for the current run and row date and hands the states to the model.
// It is called after a list is shown and again after generating or resending, since both can
// change what the journal says.
void TFAutoPrinting::showDeliveryStates() {
    const DataSet* rows = Job.WorkList();
    QHash<QString, TDeliveryJournal::RowState> states;
    QString unknown;
    // Without rows or a run key there is nothing to ask the journal. The model still receives an
    // empty set, which clears the states of the list shown before.
    if (rows && !rows->isEmpty() && Job.RunKey) {
        try {
            states = TDeliveryJournal(D->DB).RunStates(*Job.RunKey, Job.RowDate());
        } catch (const EKymError& e) {
            unknown = e.message();  // the list is still shown; its states are not known
        }
    }
    // A row's state is looked up when the grid shows the row, not for the whole list at once.
    m_workListModel->setDeliveryStates(
        std::move(states),
        [this](int row) {
            return TDeliveryJournal::RowStateKey(Job.RowText(row, QStringLiteral("IDPOG")).toLongLong(),
                                                 Job.RowReference(row));
        },
        unknown);
    // The last column is made wide enough for this delivery text plus 16 pixels. A model with no
    // columns or just one is left alone.
    if (const int column = m_workListModel->columnCount() - 1; column > 0)
        DBGrid1->setColumnWidth(
            column, DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("e-pošta: čaka na pošiljanje")) + 16);
}

// Called through Job.OnProgress while work is going on. It draws only what Job reports and keeps
// no counters of its own.
void TFAutoPrinting::showProgress() {
    for (QWidget* part : {static_cast<QWidget*>(PProgress), static_cast<QWidget*>(bCancel)})
        part->setVisible(Job.ProgressShown());
    // A maximum of at least 1 is kept because a Qt progress bar with both minimum and maximum at 0
    // shows a moving busy indicator. With ProgressMax 0 the bar is simply empty.
    Progress->setMaximum(qMax(1, Job.ProgressMax()));
    // Qt ignores a value above the maximum and would leave the bar at its old position. Position
    // 12 of 10 is therefore shown as 10, a full bar.
    Progress->setValue(qMin(Job.ProgressPosition(), Progress->maximum()));
    LCount->setText(Job.ProgressPosition() == 0 && Job.ProgressMax() == 0 ? QString() : Job.CountText());
    LProcent->setText(Job.PercentText());
    // The labels are painted directly, since the work that reports progress may not return to the
    // event loop before the next step.
    LCount->repaint();
    LProcent->repaint();
}

// Locks the inputs that define a run, along with the gather and generate buttons. The grids stay
// usable for looking through the rows; the work list's context menu is blocked separately by
// m_running.
void TFAutoPrinting::setChoicesEnabled(bool enabled) {
    for (QWidget* choice : {static_cast<QWidget*>(SfOrg), static_cast<QWidget*>(Idreport), static_cast<QWidget*>(Dan),
                            static_cast<QWidget*>(DanDo), static_cast<QWidget*>(lbSfDjv),
                            static_cast<QWidget*>(bGetData), static_cast<QWidget*>(bGenRpt)})
        choice->setEnabled(enabled);
}

// Generates the whole gathered list. A missing or empty list ends it silently, before anything is
// locked or the log is cleared.
void TFAutoPrinting::bGenRptClick() {
    if (!Job.WorkList() || Job.WorkList()->isEmpty())
        return;
    setChoicesEnabled(false);
    m_running = true;
    // Releases the controls and rereads the delivery states even if the run throws, so a failed
    // run neither leaves the window locked nor shows outdated states.
    const auto enableAgain = qScopeGuard([this] {
        m_running = false;
        setChoicesEnabled(true);
        showDeliveryStates();
    });
    mMsg->clear();
    pMsg->show();
    TAutoPrintPipeline pipeline(Job);
    pipeline.Run([this] { return choosePaperPrinter(); });  // the engine's print dialog
}

// The file dialog is handed over as a callback, so it opens only when the export asks for a name,
// with the name the export proposes. Cancelling the dialog returns nullopt.
void TFAutoPrinting::XeroxFileClick() {
    TXeroxExport(Job).BuildXeroxFile(std::nullopt, [this](const QString& proposed) -> std::optional<QString> {
        TFileDialog dialog(this, QStringLiteral("Xerox izvozna datoteka"), proposed,
                           QStringLiteral("Tekstovne datoteke (*.TXT *.txt);;Vse datoteke (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("TXT"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    });
}

// Shows the current row's message rendered as HTML. The MailTextAction shortcut shows the same
// text as plain source.
void TFAutoPrinting::sbEmailLoadClick() {
    Web->clear();
    Web->setHtml(TMailDistribution(Job).ReportMailText(currentRow()));
}

void TFAutoPrinting::NastavitveClick() {
    TFAutoPrintProperties dialog(Job.Settings, AppPaths::programFolder(), this);
    dialog.exec();
    // Settings are loaded again however the dialog was closed, so Job works with what is stored
    // and not with values left over from an abandoned edit.
    Job.LoadSettings(D->ComputerName);
}

// Returns -1 when there is no list or it is empty, so callers must test for a negative row. A
// filled list without a current row gives 0, the same fallback as in currentContract.
int TFAutoPrinting::currentRow() const {
    const DataSet* rows = const_cast<TAutoPrintJob&>(Job).WorkList();
    if (!rows || rows->isEmpty())
        return -1;
    return DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
}

// Returns nullopt when the print dialog is cancelled, which is not the same as an empty printer
// name: confirming without a named printer means the default one.
std::optional<QString> TFAutoPrinting::choosePaperPrinter() {
    TCrpe engine;
    if (!engine.PrinterSetup(this))
        return std::nullopt;
    return engine.Printer.Name.isEmpty() ? Printers::defaultPrinter() : engine.Printer.Name;
}

// Opening another preview replaces m_previewRunner and so destroys the runner of the one before. A
// local runner would be gone when this method returns, while its preview window may still be open.
void TFAutoPrinting::PreviewRowClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    // The runner lives while its preview is open: closing the preview
    // removes the row's key-table rows.
    m_previewRunner = std::make_unique<TDMrpt>();
    // The parent has to be set before GenerateRow opens the preview window.
    m_previewRunner->Cr.WindowParent = this;
    TAutoPrintPipeline(Job).GenerateRow(row, true, m_previewRunner.get());
}

void TFAutoPrinting::GeneratePdfRowClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    TAutoPrintPipeline pipeline(Job);
    // States are reread on leaving, also when generation throws partway, because the row may
    // already have been journalled by then. The success message appears only if GenerateRow
    // returns true.
    const auto refresh = qScopeGuard([this] { showDeliveryStates(); });
    if (pipeline.GenerateRow(row, false, nullptr, [this] { return choosePaperPrinter(); }))
        InfoDlg(QStringLiteral("Uspešno."));
}

// Sends the row's stored report again and generates nothing new. The addresses are looked up
// first, so the question can name them and a contract without any is refused before the clerk is
// asked.
void TFAutoPrinting::ResendRowClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    const QString contract = Job.RowText(row, QStringLiteral("IDPOG"));
    const QString addresses = TMailDistribution(Job).RecipientAddresses(row);
    if (addresses.isEmpty())
        throw EKymError(QStringLiteral("Pogodba %1 nima aktivnega navodila EMAIL_DA z naslovom.").arg(contract));
    if (ConfirmDlg(QStringLiteral("Ponovno pošljem shranjeno poročilo pogodbe %1 na %2?").arg(contract, addresses)) !=
        mrYes)
        return;
    pMsg->show();
    // Set up only once the clerk has agreed, because a refusal changes no state. It also covers a
    // failed sending.
    const auto refresh = qScopeGuard([this] { showDeliveryStates(); });
    TAutoPrintPipeline(Job).ResendRow(row);
    InfoDlg(QStringLiteral("Poslano."));
}

// Extracts the row's stored report to the path in the PDFFile setting and opens it there. An empty
// path or a missing file ends it without a message.
void TFAutoPrinting::OpenStoredReportClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    TReportHistory history(Job);
    // The history id is left empty, so the report is found by run, contract, row reference and row
    // date. The public ExtractStoredReport below does the reverse and gives only the history id.
    const QString file = history.ExtractStoredReport(
        QString::number(Job.RunKey.value_or(0)), Job.RowText(row, QStringLiteral("IDPOG")).toLongLong(), QString(),
        Job.Settings.GetSetting(QStringLiteral("PDFFile")), Job.RowReference(row), Job.RowDate());
    if (!file.isEmpty() && QFile::exists(file))
        Shell::openDocument(file);
}

void TFAutoPrinting::VnosNavodilaClick() {
    const std::optional<qint64> contract = currentContract();
    if (!contract)
        return;
    TfPogRptNavDlg dialog(this);
    // The first argument is 0 because no existing instruction is being edited; GridNavDblClick
    // passes the row's key in the same place. The grid is reread only when the dialog reports
    // success.
    if (dialog.Open(0, *contract, Job.RunKey.value_or(0))) {
        Job.RefreshInstructions(contract);
        showInstructions();
    }
}

// Opens the double-clicked instruction for editing. The contract is taken before the dialog opens,
// so the refresh afterwards concerns the same contract.
void TFAutoPrinting::GridNavDblClick() {
    const std::optional<qint64> contract = currentContract();
    const QModelIndex at = GridNav->currentIndex();
    if (!contract || !at.isValid())
        return;
    // Shown anew however the dialog ends: another clerk's change or deletion shows too.
    const auto refresh = [this, &contract] {
        Job.RefreshInstructions(contract);
        showInstructions();
    };
    TfPogRptNavDlg dialog(this);
    try {
        // Index 6 is the IDRPTPOG column filled by showInstructions. The key is read from the
        // model before the refresh clears it.
        dialog.Open(m_instructionModel->item(at.row(), 6)->text().toLongLong(), *contract, Job.RunKey.value_or(0));
    } catch (const EKymError&) {
        refresh();
        // Rethrown so that the failure is still reported by whoever handles it further up; this
        // block only makes sure the grid is current first.
        throw;
    }
    refresh();
}

void TFAutoPrinting::SelectDefaultPrinter() {
    D->PrinterName = Printers::defaultPrinter();
    ShowMessage(D->PrinterName);
}

// Runs a whole batch without a user: it checks the arguments, makes up owed days, runs the
// requested day and sends the notification. Bad arguments and a work list that cannot be gathered
// are thrown as EKymError. Otherwise the result is an exit code, where 2 asks for a rerun and 0
// means nothing is left to do.
int TFAutoPrinting::RunAutomatic(const QString& reportId, const QString& lines, const QDate& date,
                                 const QDate& dateTo) {
    Job.AutomaticMode = true;
    const auto attended = qScopeGuard([this] { Job.AutomaticMode = false; });
    // Every line of the log also goes to the caller, as it is written.
    Job.OnLogLine = [this](const QString& line) {
        mMsg->appendPlainText(line);
        // Flushed after every line, so the caller sees progress as it happens and keeps the last
        // lines if the process is ended abruptly.
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    };
    if (reportId.trimmed().isEmpty())
        throw EKymError(QStringLiteral("Vrsta izpisa ni podana: /AUTO potrebuje /IDREPORT s ključem obdelave."));
    // A scheduler stopping the batch (scancel, a pod deleted): the row under way is finished, the locks
    // let go, and the exit code asks for the rerun that makes up the rest.
    Job.CancelRequested = false;
    // The handler stays active until this method returns. It raises the flag after logging, and
    // the test before the log line keeps repeated signals from writing the message again.
    const TerminationRequest stop([this](int signal) {
        if (!Job.CancelRequested)
            Job.LogMessage(QStringLiteral("Zahteva za ustavitev (signal %1): vrstica, ki teče, se dokonča, zaklepi se "
                                          "sprostijo, ponovni zagon naredi ostalo.")
                               .arg(signal),
                           true);
        Job.CancelRequested = true;
    });
    // A shard works as a computer of its own (key rows, locks, output file) with its computer's settings.
    const QString computer = D->ComputerName;
    // Set up before the name is changed, with its own copy of the original, so every return and
    // exception restores the computer name.
    const auto named = qScopeGuard([computer] { D->ComputerName = computer; });
    Job.SettingsComputer.clear();
    if (Job.Shard) {
        Job.SettingsComputer = computer;
        // Only the working name changes for the shard. Settings are loaded under the real
        // computer's name, since the shard's made-up name is used for its rows and locks.
        D->ComputerName = Job.Shard->Computer(computer);
        Job.LoadSettings(computer);
        Job.LogMessage(QStringLiteral("Del obdelave %1 kot računalnik %2.").arg(Job.Shard->Text(), D->ComputerName));
    }
    int run = -1;
    // Keys are compared without regard to case or surrounding spaces, and the loop stops at the
    // first match. A key not in the list leaves run at -1.
    for (int i = 0; i < Idreport->count() && run < 0; ++i)
        if (Idreport->itemKey(i).compare(reportId.trimmed(), Qt::CaseInsensitive) == 0)
            run = i;
    if (run < 0)  // nothing to gather: the run ends here, not in the database
        throw EKymError(QStringLiteral("Vrsta izpisa %1 ne obstaja.").arg(reportId));
    Idreport->setCurrentIndex(run);
    IdreportChange();  // as the user's choice (also when it was already chosen)
    Dan->setDateValue(date);
    // An invalid dateTo means it was not given and is accepted. Equal dates are accepted too, as a
    // period of one day.
    if (dateTo.isValid() && dateTo < date)
        throw EKymError(QStringLiteral("/DANDO %1 je pred /DAN %2.")
                            .arg(Regional::system().formatDateTime(QStringLiteral("dd.mm.yyyy"), dateTo),
                                 Regional::system().formatDateTime(QStringLiteral("dd.mm.yyyy"), date)));
    if (dateTo.isValid() && Job.WantsDanDo())  // a retry pins the period it was started for
        DanDo->setDateValue(dateTo);
    const QString wanted = lines.trimmed();
    // "/DJV UL" names the lines U and L: what is left once every known line is taken out is unknown.
    QString unknown = wanted;
    // With the codes U and L known, "UL" or "U,L" leaves no letters and passes, while "U,Q" leaves
    // ",Q". The next step strips the comma, and the error names Q. Case matters here: a lower-case
    // "u" is not taken out and counts as unknown.
    for (int i = 0; i < lbSfDjv->count(); ++i)
        unknown.remove(lbSfDjv->item(i)->data(Qt::UserRole).toString());
    unknown.remove(QRegularExpression(QStringLiteral("[^\\w]")));
    if (!unknown.isEmpty())
        throw EKymError(QStringLiteral("Dejavnosti \"%1\" iz /DJV ne obstajajo.").arg(unknown));
    for (int i = 0; i < lbSfDjv->count(); ++i) {
        QListWidgetItem* item = lbSfDjv->item(i);
        // An empty argument ticks every line. Searching for the code inside the argument works
        // because the codes are single letters; a longer code could match across two neighbouring
        // ones.
        item->setCheckState(wanted.isEmpty() || wanted.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked
                                                                                                     : Qt::Unchecked);
    }
    // What earlier nights of the run still owe goes first, each day as its own rerun.
    int earlier = 0;
    QStringList earlierLog;
    // Kept aside because the loop below overwrites the date fields with each owed day. They are
    // put back before the requested day is gathered.
    const QDate day = Dan->DateValue(), periodEnd = DanDo->DateValue();
    // A run with a period is identified by its end date, other runs by their day, so the matching
    // date is passed.
    const QList<QDate> owing = Job.DaysStillOwing(Job.WantsDanDo() ? periodEnd : day);
    for (const QDate& owed : owing) {
        Job.LogMessage(QStringLiteral("Dolgovano iz obdelave za dan %1.")
                           .arg(Regional::system().formatDateTime(QStringLiteral("dd.mm.yyyy"), owed)),
                       true);
        if (Job.WantsDanDo())
            DanDo->setDateValue(owed);  // the period as it ended that night
        else
            Dan->setDateValue(owed);
        // Gathers again after the date change, because choicesChanged has dropped the previous
        // list. Each owed day therefore gets a list and a pipeline of its own.
        bGetDataClick();
        // A null list means gathering failed and stops the batch. An empty list is a normal result
        // and goes on to the pipeline.
        if (!Job.WorkList())
            throw EKymError(Job.LastFailure.isEmpty() ? QStringLiteral("Delovnega seznama ni mogoče nabrati.")
                                                      : Job.LastFailure);
        TAutoPrintPipeline makeUp(Job);
        try {
            makeUp.Run([] { return std::optional<QString>(); });
            // The worst code of the owed days is kept, so a day that succeeds later cannot hide an
            // earlier failure.
            earlier = std::max(earlier, makeUp.ExitCode());
            if (makeUp.ClosesRun)  // that day's notification is this run's
                makeUp.Ledger()->Closed(makeUp.RunTotals);
        } catch (const ELockHeld& held) {  // that night's run is going on: it makes up its own
            Job.LogMessage(held.message(), true);
            // A held lock is no error of this run, but the day is not known to be finished, so the
            // result is at least 2. The loop goes on with the next owed day.
            earlier = std::max(earlier, 2);
        }
        // Messages are collected day by day here and later placed ahead of the requested day's
        // own, which keeps the notification in the order the days were run.
        earlierLog << Job.Messages();
    }
    // Leaves before the requested day is started, so that day remains entirely for the rerun.
    if (Job.CancelRequested)
        return 2;  // stopped while it made up earlier days
    Dan->setDateValue(day);
    if (Job.WantsDanDo())
        DanDo->setDateValue(periodEnd);
    bGetDataClick();
    if (!Job.WorkList())  // the run's definition or query is missing: nothing was done
        throw EKymError(Job.LastFailure.isEmpty() ? QStringLiteral("Delovnega seznama ni mogoče nabrati.")
                                                  : Job.LastFailure);
    TAutoPrintPipeline pipeline(Job);
    pipeline.Run([] { return std::optional<QString>(); });  // asks nobody in automatic mode
    if (!earlierLog.isEmpty())
        Job.PrependMessages(earlierLog);  // the notification tells of every day the run did
    if (Job.WorkList()->isEmpty() && !Job.Shard)
        Job.LogMessage(pipeline.Summary(), true);  // the caller hears that there was nothing to do
    // A shard's run is told once, by the shard that closed it, after the print-house file.
    const bool tells = !Job.Shard || (pipeline.ClosesRun && pipeline.ClosingErrors.isEmpty());
    bool told = true;
    if (tells) {
        try {
            TMailDistribution(Job).SendRunNotification();
        } catch (const EKymError& e) {
            // the rows are done; the notification is owed: a shard's run stays closing for the
            // closer's rerun, which tells it, and the caller hears that a retry is wanted
            Job.LogMessage(QStringLiteral("Napaka: ") + e.message(), true);
            told = false;
        }
    }
    // The ledger is closed only after the notification went out. Closing it earlier would leave a
    // failed notification with no rerun to send it.
    if (tells && told && Job.Shard)
        pipeline.Ledger()->Closed(pipeline.RunTotals);
    int exitCode = pipeline.ExitCode();
    // A failed notification turns only a clean result into 2; a code already reporting trouble is
    // kept.
    if (!told && exitCode == 0)
        exitCode = 2;
    if (pipeline.Cancelled && exitCode == 0)
        exitCode = 2;  // rows left for the rerun
    // Code 1 is softened to 2 only when the database no longer answers at the end. If it does
    // answer, the failure lies elsewhere and 1 stands.
    if (exitCode == 1 && !D->DB.answers())
        exitCode = 2;  // a closing step lost the database: the next run makes it up
    // A 1 from the requested day wins over everything: earlier 2 with exitCode 1 gives 1.
    // Otherwise the larger code counts, so earlier 2 with exitCode 0 gives 2, and earlier 1 with
    // exitCode 0 gives 1.
    return exitCode == 1 ? 1 : std::max(earlier, exitCode);
}

// Prints the state of a sharded run to stdout and generates nothing. It returns 0 once the run is
// closed and 2 while it is not, so a script can wait on the exit code.
int TFAutoPrinting::ShowShards(const QString& reportId, const QDate& date, const QDate& dateTo) {
    Job.AutomaticMode = true;
    const auto attended = qScopeGuard([this] { Job.AutomaticMode = false; });
    // Chooses the run in Job directly, without the combo box. It must precede WantsDanDo and
    // RowDate, which depend on the chosen run.
    Job.ChooseRun(reportId);
    if (!Job.RunKey)
        throw EKymError(QStringLiteral("Vrsta izpisa ni podana: /AUTO potrebuje /IDREPORT s ključem obdelave."));
    Job.Dan = date;
    // For a run with a period, a missing end date becomes today. A run without one gets an invalid
    // date even if dateTo was passed.
    Job.DanDo = Job.WantsDanDo() ? (dateTo.isValid() ? dateTo : QDate::currentDate()) : QDate();
    bool closed = false;
    const QStringList lines = TShardLedger::StatusLines(D->DB, *Job.RunKey, Job.RowDate().date(), &closed);
    for (const QString& line : lines)
        std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    return closed ? 0 : 2;
}

// Finds the report by its history id alone, so run, contract, reference and date are passed empty.
// It needs no gathered list and no selected row.
QString TFAutoPrinting::ExtractStoredReport(const QString& historyId, const QString& targetFile) {
    TReportHistory history(Job);
    return history.ExtractStoredReport(QString(), 0, historyId, targetFile, QString(), QDateTime());
}
