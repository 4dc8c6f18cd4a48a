/*
 * Builds the report designer's main window around one document that the explorer, canvas,
 * properties panel and preview are all constructed with, so they work on the same report. Menu and
 * tool bar actions change that document or tell the canvas what to do, and the title follows the
 * document's modified state. The same class also edits a subreport: EditSubreport opens a second
 * window, becomeSubreportOf fills its own document with a copy, and applySubreport puts the result
 * back into the main window's document. Save chooses between that and writing a file by whether
 * m_main is set, and closeEvent relies on its result.
 */
#include "Designer.h"

#include "DesignCanvas.h"
#include "DesignPreview.h"
#include "DialogButtons.h"
#include "FieldExplorer.h"
#include "PropertiesPanel.h"
#include "platform/Errors.h"
#include "platform/FileDialog.h"
#include "uikit/SloDial3.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>

namespace {

// The paper and its orientation for a new report; nothing when cancelled.
std::optional<PageSetup> AskPageSetup(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FNovoPorocilo"));
    dialog.setWindowTitle(QStringLiteral("Novo poročilo"));
    auto* paper = new QComboBox(&dialog);
    paper->setObjectName(QStringLiteral("EPapir"));
    // The text of the chosen item is stored as the page size below, so an entry here must be a
    // size name the rest of the program understands, not just a label. The first entry is what a
    // plain OK gives.
    paper->addItems({QStringLiteral("A4"), QStringLiteral("A3")});
    auto* landscape = new QCheckBox(QStringLiteral("Ležeče"), &dialog);
    landscape->setObjectName(QStringLiteral("CLezeca"));
    QDialogButtonBox* buttons = OkCancelButtons(dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Papir"), paper);
    form->addRow(QString(), landscape);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog lives on the stack and owns its controls, so they can still be read here after
    // exec has returned.
    PageSetup page;
    page.size = paper->currentText();
    page.landscape = landscape->isChecked();
    return page;
}

// A report's subreport of a name; null when it has none.
template <typename Report>
auto subreportNamed(Report& report, const QString& name) -> decltype(&report.subreports.first()) {
    // The template serves both a const report and one being changed, and the pointer returned is
    // const or not to match. It points into the report's own list, so it must not be kept once
    // that list changes. With two subreports of one name the first is taken.
    for (auto& sub : report.subreports)
        if (sub.name == name)
            return &sub;
    return nullptr;
}

}  // namespace

// The order matters: the panes come first because the actions below use them, the window is sized
// before its width is shared out, and NewReport comes last because it clears the canvas selection
// and sets the title.
TFDesigner::TFDesigner(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FDesigner"));
    auto* panes = new QSplitter(this);
    auto* left = new QSplitter(Qt::Vertical, panes);
    m_explorer = new FieldExplorer(m_document, left);
    m_canvas = new DesignCanvas(m_document, panes);
    auto* scroll = new QScrollArea(left);  // the panel's rows scroll; the column keeps its width
    scroll->setWidgetResizable(true);
    // The panel is given the canvas as well as the document, so the canvas has to be made before
    // it.
    m_properties = new PropertiesPanel(m_document, *m_canvas, scroll);
    scroll->setWidget(m_properties);
    // A splitter moves a widget it already holds to the end when it is added, so these calls
    // settle the order from top to bottom. The stretch factors go by that order: 0 is the
    // explorer, 1 the scrolled properties.
    left->addWidget(m_explorer);
    left->addWidget(scroll);
    left->setStretchFactor(0, 1);  // the properties the larger part: an object's rows unscrolled
    left->setStretchFactor(1, 2);
    panes->addWidget(left);
    panes->addWidget(m_canvas);
    panes->setStretchFactor(0, 1);
    panes->setStretchFactor(1, 4);
    setCentralWidget(panes);
    // The preview docks at the right or floats; closed, it comes back from the menu
    auto* dock = new QDockWidget(QStringLiteral("Predogled"), this);
    dock->setObjectName(QStringLiteral("DPredogled"));
    m_preview = new DesignPreview(m_document, dock);
    dock->setWidget(m_preview);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    // The whole dock is closed, not just the pane in it, so no empty frame stays behind.
    // DesignPreview shows its pages again in showEvent when the dock returns.
    connect(m_preview, &DesignPreview::closeAsked, dock, &QWidget::close);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datoteka"));
    file->addAction(command("ANovo", QStringLiteral("&Novo poročilo"), QKeySequence::New));
    // Throughout these menus, actions().last() is the action added just before, so each connect
    // has to stay directly after its addAction.
    connect(file->actions().last(), &QAction::triggered, this, [this] {
        // Unsaved changes are given up only on a Yes. Cancelling the page dialog that follows
        // still leaves the open report as it was, since the document is replaced only once a page
        // setup has come back.
        if (isWindowModified() && ConfirmDlg(QStringLiteral("Zavržem neshranjene spremembe poročila?")) != mrYes)
            return;
        if (const std::optional<PageSetup> page = AskPageSetup(this)) {
            m_document.newReport(*page);
            // The ids selected in the old report mean nothing in the new one, so the selection is
            // emptied.
            m_canvas->select({});
            updateTitle();
        }
    });
    file->addAction(command("AShrani", QStringLiteral("&Shrani"), QKeySequence::Save));
    connect(file->actions().last(), &QAction::triggered, this, &TFDesigner::Save);
    file->addAction(
        command("AShraniKot", QStringLiteral("Shrani &kot ..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)));
    connect(file->actions().last(), &QAction::triggered, this, &TFDesigner::SaveAs);
    file->addSeparator();
    file->addAction(command("AZapri", QStringLiteral("&Zapri"), QKeySequence(Qt::CTRL | Qt::Key_W)));
    connect(file->actions().last(), &QAction::triggered, this, &QWidget::close);

    QMenu* reportMenu = menuBar()->addMenu(QStringLiteral("&Poročilo"));
    reportMenu->addAction(
        command("AIzbirna", QStringLiteral("&Izbirna formula ..."), QKeySequence(Qt::CTRL | Qt::Key_R)));
    connect(reportMenu->actions().last(), &QAction::triggered, this, [this] { m_explorer->EditSelection(); });
    reportMenu->addAction(
        command("ANovaFormula", QStringLiteral("&Nova formula ..."), QKeySequence(Qt::CTRL | Qt::Key_F)));
    // The menu item presses the explorer's own button, so both ways run the same code. The button
    // is found by its object name, which must stay the same in FieldExplorer.
    connect(reportMenu->actions().last(), &QAction::triggered, this,
            [this] { m_explorer->findChild<QPushButton*>(QStringLiteral("BNovaFormula"))->click(); });
    // The band manager: the bands the report lacks are offered, the current one can go
    QMenu* bands = reportMenu->addMenu(QStringLiteral("Dodaj &razdelek"));
    bands->setObjectName(QStringLiteral("MRazdelki"));
    // The list is made anew at each opening because the missing bands change as bands are added
    // and removed. The inner lambda takes its band by value: the list it comes from is gone by the
    // time an item is clicked.
    connect(bands, &QMenu::aboutToShow, this, [this, bands] {
        bands->clear();
        for (const ReportSection& band : m_document.missingBands()) {
            QAction* add = bands->addAction(SectionName(band));
            connect(add, &QAction::triggered, this, [this, band] { m_document.addSection(band); });
        }
    });
    reportMenu->addAction(command("AOdstraniRazdelek", QStringLiteral("&Odstrani razdelek"), QKeySequence()));
    connect(reportMenu->actions().last(), &QAction::triggered, this, [this] {
        // A negative index means that no band is current, and nothing happens. An empty band goes
        // at once, while one with objects in it is removed only after a Yes.
        const int band = m_canvas->currentSection();
        if (band >= 0 && (m_document.report().sections[band].objects.isEmpty() ||
                          ConfirmDlg(QStringLiteral("Razdelek %1 ima predmete. Ga vseeno odstranim?")
                                         .arg(SectionName(m_document.report().sections[band]))) == mrYes))
            m_document.removeSection(band);
    });
    reportMenu->addSeparator();
    reportMenu->addAction(command("APovezavaGlavno", QStringLiteral("&Povezava z glavnim poročilom ..."),
                                  QKeySequence(Qt::CTRL | Qt::Key_L)));
    // Stays hidden in a window that edits a whole report; becomeSubreportOf finds it by name and
    // shows it.
    reportMenu->actions().last()->setVisible(false);  // a subreport's
    connect(reportMenu->actions().last(), &QAction::triggered, this, &TFDesigner::EditSubreportLinks);
    connect(m_explorer, &FieldExplorer::subreportChosen, this, &TFDesigner::EditSubreport);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Uredi"));
    // Actions made by the undo stack enable and disable themselves as there is something to undo
    // or redo, and add the name of the change to the text given here.
    QAction* undo = m_document.undoStack().createUndoAction(this, QStringLiteral("&Razveljavi"));
    undo->setObjectName(QStringLiteral("ARazveljavi"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_document.undoStack().createRedoAction(this, QStringLiteral("&Uveljavi"));
    redo->setObjectName(QStringLiteral("AUveljavi"));
    // Redo keeps the platform's own keys and gets Ctrl+Y where that is not among them. Where the
    // platform has just Ctrl+Shift+Z, for instance, both then work; the check avoids listing
    // Ctrl+Y twice.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
    redo->setShortcuts(redoKeys);
    edit->addActions({undo, redo});
    edit->addSeparator();
    // Makes the action, puts it in the edit menu and connects it in one step, so the order of the
    // calls below is the order of the menu.
    const auto canvasCommand = [this, edit](const char* name, const QString& text, const QKeySequence& keys, auto run) {
        QAction* action = command(name, text, keys);
        edit->addAction(action);
        connect(action, &QAction::triggered, this, run);
    };
    canvasCommand("AKopiraj", QStringLiteral("&Kopiraj"), QKeySequence::Copy, [this] { m_canvas->copySelection(); });
    canvasCommand("AIzrezi", QStringLiteral("I&zreži"), QKeySequence::Cut, [this] { m_canvas->cutSelection(); });
    canvasCommand("APrilepi", QStringLiteral("&Prilepi"), QKeySequence::Paste, [this] { m_canvas->paste(); });
    edit->addSeparator();
    using A = DesignCanvas::Alike;
    canvasCommand("APoravnajLevo", QStringLiteral("Poravnaj &levo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left),
                  [this] { m_canvas->makeAlike(A::Left); });
    canvasCommand("APoravnajDesno", QStringLiteral("Poravnaj &desno"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right), [this] { m_canvas->makeAlike(A::Right); });
    canvasCommand("APoravnajZgoraj", QStringLiteral("Poravnaj &zgoraj"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up), [this] { m_canvas->makeAlike(A::Top); });
    canvasCommand("APoravnajSpodaj", QStringLiteral("Poravnaj &spodaj"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down), [this] { m_canvas->makeAlike(A::Bottom); });
    canvasCommand("AEnakaSirina", QStringLiteral("Enaka &širina"), QKeySequence(),
                  [this] { m_canvas->makeAlike(A::Width); });
    canvasCommand("AEnakaVisina", QStringLiteral("Enaka &višina"), QKeySequence(),
                  [this] { m_canvas->makeAlike(A::Height); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("P&ogled"));
    // This is the dock's own action, so its check mark follows the dock however it was closed,
    // also by the preview's closeAsked.
    QAction* showPreview = dock->toggleViewAction();
    showPreview->setObjectName(QStringLiteral("APredogled"));
    showPreview->setText(QStringLiteral("&Predogled"));
    showPreview->setShortcut(QKeySequence(Qt::Key_F8));
    view->addAction(showPreview);
    addAction(showPreview);  // its key also while the dock is closed
    view->addSeparator();
    const auto zoom = [this, view](const char* name, const QString& text, const QKeySequence& keys, auto run) {
        QAction* action = command(name, text, keys);
        view->addAction(action);
        connect(action, &QAction::triggered, this, run);
    };
    // Zoom steps multiply, so they undo each other: from 1.0, two steps in give 1.25 and then
    // 1.5625, and two steps out lead back to 1.0, as long as the canvas accepts those values.
    zoom("APovecaj", QStringLiteral("Po&večaj"), QKeySequence::ZoomIn,
         [this] { m_canvas->setZoom(m_canvas->zoom() * 1.25); });
    zoom("APomanjsaj", QStringLiteral("Po&manjšaj"), QKeySequence::ZoomOut,
         [this] { m_canvas->setZoom(m_canvas->zoom() / 1.25); });
    zoom("ASirinaStrani", QStringLiteral("Š&irina strani"), QKeySequence(Qt::CTRL | Qt::Key_0),
         [this] { m_canvas->fitWidth(); });

    // The tool bar's objects: the next click in a band places one
    QToolBar* tools = addToolBar(QStringLiteral("Predmeti"));
    tools->setObjectName(QStringLiteral("TBPredmeti"));
    // Prepares an object of the given kind and size and hands it to the canvas, which places it on
    // the next click; the document is not touched here. A text object starts with the button's
    // label as its content, the other kinds with none. A line has height 0, so it starts out
    // horizontal.
    const auto tool = [this, tools](const char* name, const QString& text, ReportObject::Kind kind, double width,
                                    double height) {
        QAction* action = tools->addAction(text);
        action->setObjectName(QLatin1StringView(name));
        connect(action, &QAction::triggered, this, [this, kind, text, width, height] {
            ReportObject object;
            object.kind = kind;
            object.content = kind == ReportObject::Kind::Text ? text : QString();
            object.width = width;
            object.height = height;
            m_canvas->placeOnClick(object);
            // The focus leaves the tool bar so that the keys pressed next go to the canvas.
            m_canvas->setFocus();
        });
    };
    tool("ABesedilo", QStringLiteral("Besedilo"), ReportObject::Kind::Text, 40, 5);
    tool("ACrta", QStringLiteral("Črta"), ReportObject::Kind::Line, 60, 0);
    tool("AOkvir", QStringLiteral("Okvir"), ReportObject::Kind::Box, 40, 10);
    // A picture: a file of the report's folder, chosen first
    QAction* picture = tools->addAction(QStringLiteral("Slika"));
    picture->setObjectName(QStringLiteral("ASlika"));
    connect(picture, &QAction::triggered, this, [this] {
        // A report never saved has no path, hence no folder the picture could be checked against.
        if (m_document.path().isEmpty()) {
            ErrorDlg(QStringLiteral("Slike so v mapi poročila: poročilo najprej shranite."));
            return;
        }
        const QDir folder = QFileInfo(m_document.path()).absoluteDir();
        TFileDialog dialog(this, QStringLiteral("Slika"), folder.path(),
                           QStringLiteral("Slike (*.bmp *.png *.jpg *.jpeg)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        const QString chosen = dialog.selectedFiles().first();
        // The object keeps just the file name, so the picture must lie directly in the report's
        // folder. For a report in /r, /r/logo.png is taken as "logo.png", while /r/img/logo.png is
        // refused because its folder is /r/img.
        if (QFileInfo(chosen).absoluteDir() != folder) {
            ErrorDlg(QStringLiteral("Slika %1 ni v mapi poročila %2.").arg(chosen, folder.path()));
            return;
        }
        ReportObject object;
        object.kind = ReportObject::Kind::Picture;
        object.content = QFileInfo(chosen).fileName();
        object.width = 40;
        object.height = 20;
        m_canvas->placeOnClick(object);
        m_canvas->setFocus();
    });

    connect(&m_document, &DesignDocument::modifiedChanged, this, &TFDesigner::updateTitle);
    // The preview sends the id of the object whose formula failed when its error is clicked;
    // selecting it on the canvas takes the author to the cause.
    connect(m_preview, &DesignPreview::objectChosen, this, [this](ObjectId object) {
        m_canvas->select({object});
        m_canvas->setFocus();
    });
    const QRect screen = this->screen()->availableGeometry();
    // Nine tenths of the free screen, but no more than 1400 by 850. A free area of 1920 by 1040
    // gives the full 1400 by 850, one of 1366 by 728 gives 1229 by 655.
    resize(qMin(1400, screen.width() * 9 / 10), qMin(850, screen.height() * 9 / 10));
    const int side = fontMetrics().averageCharWidth() * 48;  // the explorer and the properties' rows whole
    // The canvas gets what the side column and the preview leave. At a width of 1400 and an
    // average character of 7 pixels, the column takes 336, the preview 466 and the canvas 598.
    panes->setSizes({side, width() - side - width() / 3});
    resizeDocks({dock}, {width() / 3}, Qt::Horizontal);
    left->setSizes({height() / 3, height() * 2 / 3});
    NewReport();
}

// The window owns the action, but the caller still has to add it to a menu. The object name is how
// becomeSubreportOf finds actions later, so renaming one means changing it there too. An empty key
// sequence leaves the action without a shortcut.
QAction* TFDesigner::command(const char* name, const QString& text, const QKeySequence& keys) {
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1StringView(name));
    action->setShortcut(keys);
    return action;
}

void TFDesigner::updateTitle() {
    // A subreport's name goes before the path, because a subreport window has no file of its own
    // to be named after.
    const QString name = !m_subreport.isEmpty()        ? QStringLiteral("podporočilo %1").arg(m_subreport)
                         : m_document.path().isEmpty() ? QStringLiteral("Novo poročilo")
                                                       : QFileInfo(m_document.path()).fileName();
    // Qt puts its mark for unsaved changes where [*] stands and shows nothing there while the
    // window is unmodified, so the placeholder must stay in the title.
    setWindowTitle(QStringLiteral("Oblikovalnik poročil - %1[*]").arg(name));
    setWindowModified(m_document.isModified());
}

void TFDesigner::setConnection(const QString& connectionName) {
    // Kept here as well because EditSubreport passes it on to the windows it opens later.
    m_connection = connectionName;
    m_explorer->setConnection(connectionName);
    m_preview->setConnection(connectionName);
}

void TFDesigner::setRunValues(const RunValues& values) { m_preview->setRunValues(values); }

void TFDesigner::OpenReport(const QString& path) {
    // Nothing is caught here, so an error thrown while opening reaches the caller before the
    // selection and the title are touched.
    m_document.open(path);
    m_canvas->select({});
    updateTitle();
}

void TFDesigner::NewReport() {
    // Replaces the report without asking and with the default page; the question about unsaved
    // changes and the choice of paper belong to the menu command.
    m_document.newReport(PageSetup{});
    m_canvas->select({});
    updateTitle();
}

// Returns true when the changes have been handed over and false when the author cancelled or
// writing failed; closeEvent keeps the window open on false.
bool TFDesigner::Save() {
    // A subreport goes into the main window's document and not to disk, so saved() is not emitted.
    // The file changes when the main report is saved.
    if (m_main) {
        applySubreport();
        return true;
    }
    if (m_document.path().isEmpty())
        return SaveAs();
    try {
        m_document.save();
    } catch (const EKymError& e) {
        ErrorDlg(e.message());
        return false;
    }
    updateTitle();
    Q_EMIT saved();
    return true;
}

bool TFDesigner::SaveAs() {
    TFileDialog dialog(this, QStringLiteral("Shrani poročilo kot"), QFileInfo(m_document.path()).absolutePath(),
                       QStringLiteral("Poročilo (*.rpt)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .rpt.
    dialog.setDefaultSuffix(QStringLiteral("rpt"));
    if (!m_document.path().isEmpty())
        dialog.selectFile(QFileInfo(m_document.path()).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    try {
        m_document.saveAs(dialog.selectedFiles().first());
    } catch (const EKymError& e) {
        ErrorDlg(e.message());
        return false;
    }
    // Called directly because the path may change while the modified state does not, as when an
    // unchanged report is saved under another name; modifiedChanged would then not be enough.
    updateTitle();
    Q_EMIT saved();
    return true;
}

// Opens a second designer on the named subreport. The window deletes itself when closed, so the
// returned pointer is good only until then. Being a child of this window, it does not outlive the
// main designer that its m_main points to.
TFDesigner* TFDesigner::EditSubreport(const QString& name) {
    auto* sub = new TFDesigner(this);  // owned by this window until it closes
    sub->setWindowFlag(Qt::Window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowModality(Qt::WindowModal);  // the report waits while its subreport is designed
    sub->becomeSubreportOf(*this, name);
    sub->setConnection(m_connection);
    sub->show();
    return sub;
}

void TFDesigner::becomeSubreportOf(TFDesigner& main, const QString& name) {
    const ReportDefinition& report = main.document().report();
    const SubreportDefinition* sub = subreportNamed(report, name);
    if (!sub)
        return;
    m_main = &main;
    m_subreport = name;
    // Designed as a report of its own on the report's paper
    ReportDefinition definition;
    // The parts are copied, so edits stay in this window until applySubreport. Title and page are
    // there for the layout and are not copied back.
    definition.title = name;
    definition.page = report.page;
    definition.data = sub->data;
    definition.formulas = sub->formulas;
    definition.sections = sub->sections;
    m_document.openDefinition(definition);
    m_document.setEnclosing(report);
    m_explorer->setSubreportMode();
    m_properties->setPageShown(false);
    // These actions are found by the names given in the constructor, and findChild returns null
    // for a name that no child has. A new report or a file of its own makes no sense for a
    // subreport, so both commands are hidden.
    for (const char* hidden : {"ANovo", "AShraniKot"})
        findChild<QAction*>(QLatin1StringView(hidden))->setVisible(false);
    findChild<QAction*>(QStringLiteral("AShrani"))->setText(QStringLiteral("&Shrani v poročilo"));
    findChild<QAction*>(QStringLiteral("APovezavaGlavno"))->setVisible(true);
    m_canvas->select({});
    updateTitle();
}

void TFDesigner::applySubreport() {
    const ReportDefinition& edited = m_document.report();
    // The subreport is looked up by name in the report handed to the callback, because that is the
    // one being changed. Its links are left alone: EditSubreportLinks writes them straight to the
    // main document, and the copy edited here does not carry them.
    m_main->document().change(QStringLiteral("Podporočilo %1").arg(m_subreport), [&](ReportDefinition& report) {
        if (SubreportDefinition* sub = subreportNamed(report, m_subreport)) {
            sub->data = edited.data;
            sub->formulas = edited.formulas;
            sub->sections = edited.sections;
        }
    });
    // Marks this point as the saved one in the subreport's own undo history, while its earlier
    // steps can still be undone.
    m_document.undoStack().setClean();
}

// Edits which fields of the main report the subreport's fields must equal. The change goes to the
// main document as soon as the dialog is accepted, without waiting for Save.
void TFDesigner::EditSubreportLinks() {
    if (!m_main)
        return;
    const ReportDefinition& report = m_main->document().report();
    const SubreportDefinition* sub = subreportNamed(report, m_subreport);
    if (!sub)
        return;
    // The dialog works on a copy, so Cancel leaves the report's links as they were.
    QList<SubreportLink> links = sub->links;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("FPovezavaGlavno"));
    dialog.setWindowTitle(QStringLiteral("Povezava z glavnim poročilom"));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("LPovezave"));
    // Rows are filled in the order of the links, which is why the remove button can use the row
    // number as an index into them.
    const auto show = [&] {
        list->clear();
        for (const SubreportLink& link : links)
            list->addItem(QStringLiteral("%1 = %2").arg(link.mainField, link.subField));
    };
    show();
    auto* mainField = new QComboBox(&dialog);
    mainField->setObjectName(QStringLiteral("EGlavno"));
    // The main report's columns are listed in braces and the subreport's without. The texts are
    // stored as chosen, so a link between columns a and b is kept and listed as {a} = b.
    for (const QString& column : ReportColumns(report.data))
        mainField->addItem(u'{' + column + u'}');
    auto* subField = new QComboBox(&dialog);
    subField->setObjectName(QStringLiteral("EPodporocilo"));
    subField->addItems(ReportColumns(m_document.report().data));
    auto* add = new QPushButton(QStringLiteral("Dodaj"), &dialog);
    add->setObjectName(QStringLiteral("BDodaj"));
    // With no column on either side the current text would be empty, so a link can be added only
    // when both lists have entries.
    add->setEnabled(mainField->count() > 0 && subField->count() > 0);
    connect(add, &QPushButton::clicked, &dialog, [&] {
        links << SubreportLink{mainField->currentText(), subField->currentText()};
        show();
    });
    auto* remove = new QPushButton(QStringLiteral("Odstrani"), &dialog);
    remove->setObjectName(QStringLiteral("BOdstrani"));
    connect(remove, &QPushButton::clicked, &dialog, [&] {
        // The row is -1 when none is current, and then nothing is removed.
        if (list->currentRow() >= 0 && list->currentRow() < links.size())
            links.removeAt(list->currentRow());
        show();
    });
    QDialogButtonBox* buttons = OkCancelButtons(dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* form = new QFormLayout(&dialog);
    form->addRow(list);
    form->addRow(QStringLiteral("Polje poročila"), mainField);
    form->addRow(QStringLiteral("je enako polju podporočila"), subField);
    auto* row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(1);
    form->addRow(row);
    form->addRow(buttons);
    // Lists are compared by content, so adding a link and taking it out again counts as no change
    // and the main document stays untouched.
    if (dialog.exec() != QDialog::Accepted || links == sub->links)
        return;
    m_main->document().change(QStringLiteral("Povezava podporočila %1").arg(m_subreport), [&](ReportDefinition& r) {
        if (SubreportDefinition* changed = subreportNamed(r, m_subreport))
            changed->links = links;
    });
}

// Asks only when there are changes. No closes and drops them, Cancel keeps the window open, and so
// does a Yes whose Save failed or was cancelled in the file dialog. In a subreport window Yes
// hands the changes to the main report, and the close goes on.
void TFDesigner::closeEvent(QCloseEvent* event) {
    if (m_document.isModified()) {
        const QString question = m_main ? QStringLiteral("Podporočilo je spremenjeno. Prenesem spremembe v poročilo?")
                                        : QStringLiteral("Poročilo je spremenjeno. Shranim spremembe?");
        const int answer = MessageDlgAt(question, MessageKind::Confirmation,
                                        MessageButton::Yes | MessageButton::No | MessageButton::Cancel, 0, -1, -1);
        if (answer == mrCancel || (answer == mrYes && !Save())) {
            event->ignore();
            return;
        }
    }
    event->accept();
}
