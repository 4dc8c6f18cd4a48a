#include "designer/DesignCanvas.h"
#include "designer/DesignPreview.h"
#include "designer/Designer.h"
#include "designer/FieldExplorer.h"
#include "designer/FormulaEditor.h"
#include "designer/PropertiesPanel.h"
#include "reportengine/Crpe.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportFile.h"

#include "ExplorerDriving.h"
#include "ScriptedDialogPresenter.h"
#include "TestDatabases.h"
#include "WhenModal.h"

#include "core/Database.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// The id of the object at a place of the window's report.
ObjectId idAt(TFDesigner& window, int section, int index) {
    return window.document().report().sections[section].objects[index].id;
}

// The demo's exchange-rate report opened in the designer's window, shown.
class DesignerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("Tecaji.rpt"));
        QFile::copy(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Tecaji.rpt"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        window.OpenReport(path);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        canvas().setFocus();
    }
    DesignCanvas& canvas() { return window.canvas(); }
    QWidget* surface() { return canvas().viewport(); }
    const ReportObject& object(int section, int index) {
        return window.document().report().sections[section].objects[index];
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(surface(), Qt::LeftButton, {}, from);
        QTest::mouseMove(surface(), (from + to) / 2);
        QTest::mouseMove(surface(), to);
        QTest::mouseRelease(surface(), Qt::LeftButton, {}, to);
    }

    QTemporaryDir dir;
    QString path;
    TFDesigner window;
};

// The author takes an object with the mouse, drops it on the grid, nudges it
// with the arrow keys (one step to undo) and takes it all back with Ctrl+Z;
// the title marks unsaved changes while there are any.
TEST_F(DesignerWindow, AnObjectMovedByMouseAndKeysAndTakenBack) {
    const ReportObject before = object(0, 0);  // the company's name at the top left of the report header
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Oblikovalnik poročil - Tecaji.rpt")));
    EXPECT_FALSE(window.isWindowModified());

    drag(canvas().viewPoint(0, {5, 2}), canvas().viewPoint(0, {15.2, 6.8}));
    EXPECT_EQ(canvas().selection(), (QList<ObjectId>{idAt(window, 0, 0)}));
    EXPECT_EQ(object(0, 0).x, before.x + 10);
    EXPECT_EQ(object(0, 0).y, before.y + 5);
    EXPECT_TRUE(window.isWindowModified());

    QTest::keyClick(&canvas(), Qt::Key_Right);
    QTest::keyClick(&canvas(), Qt::Key_Right);
    QTest::keyClick(&canvas(), Qt::Key_Up);
    EXPECT_EQ(object(0, 0).x, before.x + 11);
    EXPECT_EQ(object(0, 0).y, before.y + 4.5);
    EXPECT_EQ(window.document().undoStack().count(), 2) << "the drag, then the keys as one step";

    QTest::keySequence(&window, QKeySequence::Undo);
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(object(0, 0), before);
    EXPECT_FALSE(window.isWindowModified());
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(object(0, 0).x, before.x + 10);
}

// A band's lower edge dragged down makes it taller; an object's lower right
// corner dragged makes it larger.
TEST_F(DesignerWindow, BandsAndObjectsTakeTheSizeTheyAreDraggedTo) {
    const double height = window.document().report().sections[0].height;
    const ReportObject before = object(0, 0);
    drag(canvas().viewPoint(0, {150, height}), canvas().viewPoint(0, {150, height + 5}));
    EXPECT_EQ(window.document().report().sections[0].height, height + 5);

    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    drag(canvas().viewPoint(0, {before.width, before.height}),
         canvas().viewPoint(0, {before.width + 8, before.height + 2}));
    EXPECT_EQ(object(0, 0).width, before.width + 8);
    EXPECT_EQ(object(0, 0).height, before.height + 2);
    EXPECT_EQ(object(0, 0).x, before.x);
}

// A drag shows where the object would land as it goes; dropped on another
// band the object is taken into it.
TEST_F(DesignerWindow, AnObjectDraggedOntoAnotherBandGoesThere) {
    const QList<ReportSection>& sections = window.document().report().sections;
    int details = -1, footer = -1;
    for (int s = 0; s < sections.size(); ++s) {
        if (sections[s].kind == ReportSection::Kind::Details)
            details = s;
        if (sections[s].kind == ReportSection::Kind::PageFooter)
            footer = s;
    }
    ASSERT_TRUE(details >= 0 && footer >= 0);
    const ReportObject moved = object(details, 0);
    const qsizetype inFooter = sections[footer].objects.size();
    const QPoint from = canvas().viewPoint(details, {moved.x + 1, moved.y + 1}),
                 to = canvas().viewPoint(footer, {moved.x + 21, 3});
    QTest::mousePress(surface(), Qt::LeftButton, {}, from);
    QTest::mouseMove(surface(), to);
    const auto ghosts = [this] {
        int n = 0;
        for (QGraphicsItem* item : canvas().scene()->items())
            n += item->zValue() == 20;
        return n;
    };
    EXPECT_EQ(ghosts(), 1) << "where it would land, shown while dragging";
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, to);
    EXPECT_EQ(ghosts(), 0);
    ASSERT_EQ(sections[footer].objects.size(), inFooter + 1);
    EXPECT_EQ(sections[footer].objects.last().content, moved.content);
    EXPECT_EQ(sections[footer].objects.last().x, moved.x + 20);
    EXPECT_EQ(sections[footer].objects.last().y, 2);
    EXPECT_EQ(canvas().selection(), (QList<ObjectId>{idAt(window, footer, int(inFooter))}));
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(object(details, 0), moved);
}

// A rubber band takes every object it touches, Shift+click takes one away,
// Delete removes the rest and Ctrl+Z brings them back.
TEST_F(DesignerWindow, ARubberBandSelectsAndDeleteRemoves) {
    int details = -1;
    for (int s = 0; s < window.document().report().sections.size(); ++s)
        if (window.document().report().sections[s].kind == ReportSection::Kind::Details)
            details = s;
    ASSERT_GE(details, 0);
    const qsizetype count = window.document().report().sections[details].objects.size();
    ASSERT_GE(count, 3);
    const ReportDefinition before = window.document().report();
    // From the band's name at the left to past its last object
    drag(canvas().viewPoint(details, {-5, 2.5}), canvas().viewPoint(details, {185, 3}));
    EXPECT_EQ(canvas().selection().size(), count);
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::ShiftModifier,
                      canvas().viewPoint(details, {object(details, 0).x + 1, 1}));
    EXPECT_EQ(canvas().selection().size(), count - 1);
    QTest::keyClick(&canvas(), Qt::Key_Delete);
    EXPECT_EQ(window.document().report().sections[details].objects.size(), 1);
    EXPECT_TRUE(canvas().selection().isEmpty());
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(window.document().report(), before);
}

// The properties of the clicked object change by keys and clicks, each one
// step to undo; with nothing selected the page's are shown and changed.
TEST_F(DesignerWindow, PropertiesOfTheSelectedObjectAndOfThePage) {
    PropertiesPanel& panel = window.properties();
    auto* x = panel.findChild<QDoubleSpinBox*>(QStringLiteral("EX"));
    auto* bold = panel.findChild<QCheckBox*>(QStringLiteral("CKrepko"));
    auto* format = panel.findChild<QLineEdit*>(QStringLiteral("EOblika"));
    auto* landscape = panel.findChild<QCheckBox*>(QStringLiteral("CLezeca"));
    ASSERT_TRUE(x && bold && format && landscape);
    EXPECT_FALSE(x->isVisibleTo(&window)) << "nothing selected: the page's properties";
    EXPECT_TRUE(landscape->isVisibleTo(&window));

    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    ASSERT_TRUE(x->isVisibleTo(&window));
    EXPECT_EQ(x->value(), object(0, 0).x);
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("25"));
    QTest::keyClick(x, Qt::Key_Return);
    EXPECT_EQ(object(0, 0).x, 25);
    QTest::mouseClick(bold, Qt::LeftButton, {}, QPoint(4, bold->height() / 2));
    EXPECT_TRUE(object(0, 0).font.bold) << "the company's name, not bold before";
    format->setFocus();
    QTest::keyClicks(format, QStringLiteral("#,##0"));
    QTest::keyClick(format, Qt::Key_Tab);
    EXPECT_EQ(object(0, 0).format, QStringLiteral("#,##0"));
    EXPECT_EQ(window.document().undoStack().count(), 3);

    // The canvas moves the object; the panel shows where it now is
    canvas().setFocus();
    QTest::keyClick(&canvas(), Qt::Key_Right);
    EXPECT_EQ(x->value(), 25.5);

    // An object of a group's band shows the group's options
    auto* newPage = panel.findChild<QCheckBox*>(QStringLiteral("CNovaStran"));
    int groupHeader = -1;
    for (int s = 0; s < window.document().report().sections.size(); ++s)
        if (window.document().report().sections[s].kind == ReportSection::Kind::GroupHeader)
            groupHeader = s;
    ASSERT_GE(groupHeader, 0);
    EXPECT_FALSE(newPage->isVisibleTo(&window));
    QTest::mouseClick(surface(), Qt::LeftButton, {},
                      canvas().viewPoint(groupHeader, {object(groupHeader, 0).x + 2, object(groupHeader, 0).y + 1}));
    ASSERT_TRUE(newPage->isVisibleTo(&window));
    QTest::mouseClick(newPage, Qt::LeftButton, {}, QPoint(4, newPage->height() / 2));
    EXPECT_TRUE(window.document().report().groups[0].newPageAfter);

    // Nothing selected: the page turns to landscape and the bands widen
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {-20, 2}));
    ASSERT_TRUE(canvas().selection().isEmpty());
    const qreal narrow = canvas().sceneRect().width();
    QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(4, landscape->height() / 2));
    EXPECT_TRUE(window.document().report().page.landscape);
    EXPECT_EQ(canvas().sceneRect().width(), narrow + 87) << "297 mm instead of 210";
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_FALSE(window.document().report().page.landscape);
    EXPECT_FALSE(landscape->isChecked());
}

// Two different objects selected: tabbing through every field of the panel
// changes nothing; a field they differ in shows blank, and a value typed
// sets that one property of both.
TEST_F(DesignerWindow, AMixedSelectionChangesOnlyWhatIsTyped) {
    PropertiesPanel& panel = window.properties();
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::ShiftModifier, canvas().viewPoint(0, {125, 2}));
    ASSERT_EQ(canvas().selection(), (QList<ObjectId>{idAt(window, 0, 0), idAt(window, 0, 1)}));
    const ReportDefinition before = window.document().report();
    ASSERT_NE(object(0, 0).kind, object(0, 1).kind);
    auto* content = panel.findChild<QLineEdit*>(QStringLiteral("EVsebina"));
    auto* x = panel.findChild<QDoubleSpinBox*>(QStringLiteral("EX"));
    auto* size = panel.findChild<QDoubleSpinBox*>(QStringLiteral("EVelikost"));
    auto* align = panel.findChild<QComboBox*>(QStringLiteral("EPoravnava"));
    ASSERT_TRUE(content && x && size && align);
    EXPECT_TRUE(content->text().isEmpty()) << "a formula's name and a text";
    EXPECT_EQ(x->text().trimmed(), QString()) << "at 0 and 120 mm";
    EXPECT_EQ(align->currentIndex(), -1) << "left and right";

    content->setFocus();
    QStringList passed;
    for (QWidget* at = QApplication::focusWidget(); at && panel.isAncestorOf(at) && passed.size() < 60;
         at = QApplication::focusWidget()) {
        passed << at->objectName();
        QTest::keyClick(at, Qt::Key_Tab);
    }
    EXPECT_GE(passed.size(), 15) << passed.join(u' ').toStdString();
    EXPECT_EQ(window.document().undoStack().count(), 0) << passed.join(u' ').toStdString();
    EXPECT_EQ(window.document().report(), before);

    size->setFocus();
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("12"));
    QTest::keyClick(size, Qt::Key_Return);
    EXPECT_EQ(window.document().undoStack().count(), 1);
    for (const int i : {0, 1}) {
        ReportObject expected = before.sections[0].objects[i];
        expected.font.size = 12;
        EXPECT_EQ(object(0, i), expected) << i;
    }
}

// The preview closed by its own "Zapri" or Escape comes back with F8 or the
// menu, its pages shown again; it docks beside the canvas or floats.
TEST_F(DesignerWindow, TheClosedPreviewComesBack) {
    auto* dock = window.findChild<QDockWidget*>(QStringLiteral("DPredogled"));
    ASSERT_NE(dock, nullptr);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetFloatable);
    PreviewWindow& pages = window.preview().pages();
    auto* close = pages.findChild<QAction*>(QStringLiteral("Close"));
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_FALSE(dock->isVisible());
    QTest::keyClick(&window, Qt::Key_F8);
    ASSERT_TRUE(dock->isVisible());
    EXPECT_TRUE(pages.isVisible());

    pages.setFocus();
    QTest::keyClick(&pages, Qt::Key_Escape);
    EXPECT_FALSE(dock->isVisible());
    window.findChild<QAction*>(QStringLiteral("APredogled"))->trigger();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(pages.isVisible());
}

// Renaming a formula the program fills at a run asks first: under another
// name it prints as the file has it.
TEST_F(DesignerWindow, RenamingAFormulaTheProgramFillsWarns) {
    ScriptedDialogPresenter dialogs;
    QTreeWidget& tree = window.explorer().tree();
    for (const int answer : {mrNo, mrYes}) {
        QTreeWidgetItem* formula = ExplorerItem(window, {QStringLiteral("Formule"), QStringLiteral("PODJETJE")});
        ASSERT_NE(formula, nullptr);
        tree.scrollToItem(formula);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(formula).center());
        dialogs.inputs = {QStringLiteral("FIRMA")};
        dialogs.answers = {answer};
        QTest::keyClick(tree.viewport(), Qt::Key_F2);
        ASSERT_FALSE(dialogs.texts().isEmpty());
        EXPECT_EQ(dialogs.texts().last(), QStringLiteral("Formulo PODJETJE ob zagonu iz kataloga izpolni program; pod "
                                                         "imenom FIRMA bo v izpisu taka, kot je v poročilu. Jo vseeno "
                                                         "preimenujem?"));
        const QList<NamedFormula>& formulas = window.document().report().formulas;
        const bool renamed = std::any_of(formulas.begin(), formulas.end(),
                                         [](const NamedFormula& f) { return f.name == QStringLiteral("FIRMA"); });
        EXPECT_EQ(renamed, answer == mrYes);
    }
}

// The canvas draws a caption where the printout puts it: a right-aligned
// one at the right of its box; Ctrl with the wheel zooms and "Širina strani"
// shows the bands' whole width.
TEST_F(DesignerWindow, TheCanvasDrawsAlignedAsPrintedAndZooms) {
    const auto caption = [this](const QString& text) -> QGraphicsSimpleTextItem* {
        for (QGraphicsItem* item : canvas().scene()->items())
            if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(item); t && t->text() == text)
                return t;
        return nullptr;
    };
    QGraphicsSimpleTextItem* right = caption(QStringLiteral("Datum izpisa:"));  // 120 + 45 mm, right
    QGraphicsSimpleTextItem* left = caption(QStringLiteral("Datum"));           // at 0 mm, left
    ASSERT_TRUE(right && left);
    EXPECT_NEAR(right->sceneBoundingRect().right(), DesignCanvas::kLabelWidth + 165, 0.5);
    EXPECT_NEAR(left->sceneBoundingRect().left(), DesignCanvas::kLabelWidth, 0.5);

    const double before = canvas().zoom();
    const QPoint inside(surface()->width() / 2, surface()->height() / 2);
    QWheelEvent wheel(inside, surface()->mapToGlobal(inside), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface(), &wheel);
    EXPECT_GT(canvas().zoom(), before);
    window.findChild<QDockWidget*>(QStringLiteral("DPredogled"))->close();  // the canvas wider
    window.resize(1200, 700);
    ASSERT_TRUE(QTest::qWaitFor([this] { return surface()->width() > 300; })) << surface()->width();
    window.findChild<QAction*>(QStringLiteral("ASirinaStrani"))->trigger();
    const int pageRight = canvas().mapFromScene(QPointF(DesignCanvas::kLabelWidth + 190, 0)).x();
    EXPECT_LE(pageRight, surface()->width());
    EXPECT_GE(pageRight, surface()->width() * 9 / 10);
}

// Ctrl+V puts the copies where the author last clicked an empty place of a
// band, the first copy's corner there and the others as they stood to it.
TEST_F(DesignerWindow, PasteLandsWhereTheAuthorClicked) {
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(1, {1, 2}));                  // "Datum"
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::ShiftModifier, canvas().viewPoint(1, {33, 2}));  // "Valuta"
    ASSERT_EQ(canvas().selection().size(), 2);
    QTest::keySequence(&window, QKeySequence::Copy);
    const int footer = int(window.document().report().sections.size()) - 2;  // the report's footer
    ASSERT_EQ(window.document().report().sections[footer].kind, ReportSection::Kind::ReportFooter);
    const qsizetype had = window.document().report().sections[footer].objects.size();
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(footer, {110, 10}));
    ASSERT_TRUE(canvas().selection().isEmpty());
    QTest::keySequence(&window, QKeySequence::Paste);
    const QList<ReportObject>& objects = window.document().report().sections[footer].objects;
    ASSERT_EQ(objects.size(), had + 2);
    EXPECT_EQ(objects[had].content, QStringLiteral("Datum"));
    EXPECT_EQ(QPointF(objects[had].x, objects[had].y), QPointF(110, 10));
    EXPECT_EQ(QPointF(objects[had + 1].x, objects[had + 1].y), QPointF(142, 10));
    EXPECT_EQ(window.document().undoStack().count(), 1);
}

// The report's bands from the menu: the ones it lacks are offered and land
// in their place, another details band after the details; the band clicked
// goes again; the report's title is a property of the page.
TEST_F(DesignerWindow, BandsAreAddedAndRemovedAndTheTitleSet) {
    ScriptedDialogPresenter dialogs;
    auto* bands = window.findChild<QMenu*>(QStringLiteral("MRazdelki"));
    ASSERT_NE(bands, nullptr);
    const auto offered = [bands] {
        Q_EMIT bands->aboutToShow();
        QStringList names;
        for (const QAction* a : bands->actions())
            names << a->text();
        return names;
    };
    EXPECT_EQ(offered(), (QStringList{QStringLiteral("Noga skupine 1"), QStringLiteral("Podrobnosti")}));
    const auto add = [&](const QString& name) {
        offered();
        for (QAction* a : bands->actions())
            if (a->text() == name)
                a->trigger();
    };
    add(QStringLiteral("Noga skupine 1"));
    add(QStringLiteral("Podrobnosti"));
    QStringList order;
    for (const ReportSection& s : window.document().report().sections)
        order << SectionName(s);
    EXPECT_EQ(order, (QStringList{QStringLiteral("Glava poročila"), QStringLiteral("Glava strani"),
                                  QStringLiteral("Glava skupine 1"), QStringLiteral("Podrobnosti"),
                                  QStringLiteral("Podrobnosti"), QStringLiteral("Noga skupine 1"),
                                  QStringLiteral("Noga poročila"), QStringLiteral("Noga strani")}));
    EXPECT_EQ(offered(), QStringList{QStringLiteral("Podrobnosti")});

    // The empty details band clicked by its name goes without a question
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(4, {-DesignCanvas::kLabelWidth / 2, 1}));
    window.findChild<QAction*>(QStringLiteral("AOdstraniRazdelek"))->trigger();
    EXPECT_EQ(window.document().report().sections.size(), 7);
    EXPECT_TRUE(dialogs.texts().isEmpty());
    // One with objects asks first
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(1, {-DesignCanvas::kLabelWidth / 2, 1}));
    dialogs.answers = {mrNo};
    window.findChild<QAction*>(QStringLiteral("AOdstraniRazdelek"))->trigger();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Razdelek Glava strani ima predmete. Ga vseeno odstranim?")});
    EXPECT_EQ(window.document().report().sections.size(), 7);

    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {-20, 2}));
    auto* title = window.properties().findChild<QLineEdit*>(QStringLiteral("ENaslov"));
    ASSERT_TRUE(title && title->isVisibleTo(&window));
    EXPECT_EQ(title->text(), QStringLiteral("Tečajnica"));
    const int steps = window.document().undoStack().count();
    title->setFocus();
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_EQ(window.document().undoStack().count(), steps) << "passed, not typed";
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Tecaji valut"));
    QTest::keyClick(title, Qt::Key_Tab);
    EXPECT_EQ(window.document().report().title, QStringLiteral("Tecaji valut"));
    EXPECT_EQ(window.document().undoStack().count(), steps + 1);
}

// An object clicked shows its own rows, the last of them (bold by a formula) in sight
// without scrolling; the page's rows show when nothing is selected.
TEST_F(DesignerWindow, TheSelectedObjectsRowsShowWithoutScrolling) {
    PropertiesPanel& panel = window.properties();
    auto* scroll = qobject_cast<QScrollArea*>(panel.parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    auto* page = panel.findChild<QCheckBox*>(QStringLiteral("CLezeca"));
    EXPECT_TRUE(page->isVisibleTo(&window));
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    QTest::qWait(20);
    EXPECT_FALSE(page->isVisibleTo(&window));
    auto* last = panel.findChild<QLineEdit*>(QStringLiteral("EKrepkoKo"));
    const int bottom = last->mapTo(scroll->viewport(), QPoint(0, last->height())).y();
    EXPECT_LE(bottom, scroll->viewport()->height()) << "the window's height " << window.height();
}

// The looks of an object (colour typed, background chosen in the colour
// dialog, a frame, a formula that hides it) and the breaks of its band are
// set from the panel, drawn on the canvas and saved in the file.
TEST_F(DesignerWindow, AnObjectsColoursFrameAndHidingAndItsBandsBreaks) {
    PropertiesPanel& panel = window.properties();
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    ASSERT_EQ(canvas().selection(), (QList<ObjectId>{idAt(window, 0, 0)}));
    QTest::qWait(20);  // the panel lays out the object's rows
    auto* colour = panel.findChild<QLineEdit*>(QStringLiteral("EBarva"));
    colour->setFocus();
    QTest::keyClicks(colour, QStringLiteral("#C00000"));
    QTest::keyClick(colour, Qt::Key_Tab);
    EXPECT_EQ(object(0, 0).color, QStringLiteral("#c00000"));
    colour->setFocus();
    colour->selectAll();
    QTest::keyClicks(colour, QStringLiteral("red"));  // not a colour: the field takes no letters
    QTest::keyClick(colour, Qt::Key_Tab);
    EXPECT_EQ(object(0, 0).color, QStringLiteral("#c00000"));

    QStringList buttons;
    WhenModal<QColorDialog> choosing([&buttons](QColorDialog& dialog) {
        for (const QPushButton* button : dialog.findChildren<QPushButton*>())
            buttons << button->text().remove(u'&');
        dialog.setCurrentColor(QColor(0xff, 0xff, 0x00));
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    auto* chooseBackground = panel.findChild<QToolButton*>(QStringLiteral("BOzadje"));
    QTest::mouseClick(chooseBackground, Qt::LeftButton);
    EXPECT_EQ(object(0, 0).background, QStringLiteral("#ffff00"));
    EXPECT_EQ(panel.findChild<QLineEdit*>(QStringLiteral("EOzadje"))->text(), QStringLiteral("#ffff00"));
    EXPECT_TRUE(buttons.contains(QStringLiteral("V redu")) && buttons.contains(QStringLiteral("Prekliči")))
        << buttons.join(u'|').toStdString();
    for (const char* english : {"OK", "Cancel", "Pick Screen Color"})
        EXPECT_FALSE(buttons.contains(QLatin1StringView(english))) << english;

    // The wheel over a field not being edited scrolls the panel, changing nothing
    auto* size = panel.findChild<QDoubleSpinBox*>(QStringLiteral("EVelikost"));
    const double sizeBefore = object(0, 0).font.size;
    const QPoint inside(size->width() / 2, size->height() / 2);
    QWheelEvent wheel(inside, size->mapToGlobal(inside), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(size, &wheel);
    EXPECT_EQ(object(0, 0).font.size, sizeBefore);
    EXPECT_EQ(size->value(), sizeBefore);

    auto* border = panel.findChild<QDoubleSpinBox*>(QStringLiteral("EOkvir"));
    EXPECT_EQ(border->text(), QStringLiteral("brez"));
    border->setFocus();
    border->selectAll();
    QTest::keyClicks(border, QStringLiteral("0") + QLocale().decimalPoint() + u'3');
    QTest::keyClick(border, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(object(0, 0).border, 0.3);

    // The hiding formula goes through the formula editor, which refuses one that does not parse
    bool refused = false;
    WhenModal<FormulaEditor> hiding([&refused](FormulaEditor& editor) {
        auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("ETekst"));
        auto* ok = editor.findChild<QPushButton*>(QStringLiteral("BVredu"));
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("{VLT.KRT} = "));
        refused = !ok->isEnabled();
        QTest::keyClicks(text, QStringLiteral("'USD'"));
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("BSkritKo")), Qt::LeftButton);
    EXPECT_TRUE(refused);
    EXPECT_EQ(object(0, 0).suppressIf, QStringLiteral("{VLT.KRT} = 'USD'"));
    EXPECT_EQ(panel.findChild<QLineEdit*>(QStringLiteral("ESkritKo"))->text(), QStringLiteral("{VLT.KRT} = 'USD'"));

    // Drawn in its colours on the canvas, pale while a formula may hide it
    bool drawn = false;
    for (QGraphicsItem* item : canvas().scene()->items())
        if (auto* area = dynamic_cast<QGraphicsRectItem*>(item);
            area && area->brush().color() == QColor(0xff, 0xff, 0x00))
            drawn = area->pen().widthF() == 0.3;
    EXPECT_TRUE(drawn) << "the yellow area with its frame";

    auto* before = panel.findChild<QCheckBox*>(QStringLiteral("CNovaStranPred"));
    QTest::mouseClick(before, Qt::LeftButton, {}, QPoint(4, before->height() / 2));
    EXPECT_TRUE(window.document().report().sections[0].newPageBefore);

    // A band's own options without an object of it: a click on its name
    int details = -1;
    for (int s = 0; s < window.document().report().sections.size(); ++s)
        if (window.document().report().sections[s].kind == ReportSection::Kind::Details)
            details = s;
    ASSERT_GE(details, 0);
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(details, {-DesignCanvas::kLabelWidth / 2, 1}));
    EXPECT_TRUE(canvas().selection().isEmpty());
    QTest::qWait(20);
    auto* sectionBox =
        qobject_cast<QGroupBox*>(panel.findChild<QCheckBox*>(QStringLiteral("CNovaStranZa"))->parentWidget());
    ASSERT_TRUE(sectionBox && sectionBox->isVisibleTo(&window));
    EXPECT_EQ(sectionBox->title(), QStringLiteral("Razdelek: Podrobnosti"));
    auto* after = panel.findChild<QCheckBox*>(QStringLiteral("CNovaStranZa"));
    QTest::mouseClick(after, Qt::LeftButton, {}, QPoint(4, after->height() / 2));
    EXPECT_TRUE(window.document().report().sections[details].newPageAfter);

    ASSERT_TRUE(window.Save());
    const ReportDefinition saved = ReadReportFile(path);
    EXPECT_EQ(saved.sections[0].objects[0].color, QStringLiteral("#c00000"));
    EXPECT_EQ(saved.sections[0].objects[0].background, QStringLiteral("#ffff00"));
    EXPECT_EQ(saved.sections[0].objects[0].suppressIf, QStringLiteral("{VLT.KRT} = 'USD'"));
    EXPECT_TRUE(saved.sections[0].newPageBefore);
    // Every step undone gives back the report as it was opened
    while (window.document().undoStack().canUndo())
        window.document().undoStack().undo();
    EXPECT_TRUE(window.document().report() ==
                ReadReportFile(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Tecaji.rpt")));
}

// A summary goes to the footer the author chooses: the group's, offered
// first, or the report's.
TEST_F(DesignerWindow, ASummaryInTheFooterChosen) {
    FieldExplorer& explorer = window.explorer();
    QTreeWidget& tree = explorer.tree();
    QTreeWidgetItem* rate =
        ExplorerItem(window, {QStringLiteral("Tabele"), QStringLiteral("VLN"), QStringLiteral("TCJ")});
    ASSERT_NE(rate, nullptr);
    tree.scrollToItem(rate);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(rate).center());
    auto* footer = explorer.findChild<QComboBox*>(QStringLiteral("ENoga"));
    auto* add = explorer.findChild<QPushButton*>(QStringLiteral("BPovzetek"));
    ASSERT_EQ(footer->currentText(), QStringLiteral("Noga skupine 1"));
    footer->setFocus();
    QTest::keyClick(footer, Qt::Key_Down);
    ASSERT_EQ(footer->currentText(), QStringLiteral("Noga poročila"));
    QTest::mouseClick(add, Qt::LeftButton);
    for (const ReportSection& section : window.document().report().sections) {
        const bool added =
            !section.objects.isEmpty() && section.objects.last().content == QStringLiteral("Sum({VLN.TCJ})");
        EXPECT_EQ(added, section.kind == ReportSection::Kind::ReportFooter) << SectionName(section).toStdString();
    }
    EXPECT_EQ(footer->currentText(), QStringLiteral("Noga poročila")) << "the choice stays for the next";
}

// The looks by formula set from the panel, beside the hiding formula, for
// every selected object as one step: the colour's and bold's formulas go
// through the formula editor, which refuses one whose types cannot agree.
TEST_F(DesignerWindow, ColourAndBoldByFormulaFromThePanel) {
    PropertiesPanel& panel = window.properties();
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::ShiftModifier, canvas().viewPoint(0, {125, 2}));
    ASSERT_EQ(canvas().selection().size(), 2);
    QTest::qWait(20);  // the panel lays out the objects' rows
    const int steps = window.document().undoStack().count();
    const auto typed = [](const QString& formula, bool* refused = nullptr) {
        return [formula, refused](FormulaEditor& editor) {
            auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("ETekst"));
            auto* ok = editor.findChild<QPushButton*>(QStringLiteral("BVredu"));
            text->setFocus();
            if (refused) {
                QTest::keyClicks(text, QStringLiteral("1 + 'a'"));
                *refused = !ok->isEnabled();
                text->clear();
            }
            QTest::keyClicks(text, formula);
            QTest::mouseClick(ok, Qt::LeftButton);
        };
    };
    {
        WhenModal<FormulaEditor> colour(typed(QStringLiteral("if {VLT.KRT} = 'USD' then '#c00000'")));
        QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("BBarvaFormula")), Qt::LeftButton);
    }
    bool refused = false;
    {
        WhenModal<FormulaEditor> bold(typed(QStringLiteral("{VLT.KRT} <> 'EUR'"), &refused));
        QTest::mouseClick(panel.findChild<QToolButton*>(QStringLiteral("BKrepkoKo")), Qt::LeftButton);
    }
    EXPECT_TRUE(refused) << "a number and a text cannot be added";
    for (int i : {0, 1}) {
        EXPECT_EQ(object(0, i).colorFormula, QStringLiteral("if {VLT.KRT} = 'USD' then '#c00000'"));
        EXPECT_EQ(object(0, i).boldIf, QStringLiteral("{VLT.KRT} <> 'EUR'"));
        EXPECT_TRUE(object(0, i).backgroundFormula.isEmpty());
    }
    EXPECT_EQ(window.document().undoStack().count(), steps + 2);
    EXPECT_EQ(panel.findChild<QLineEdit*>(QStringLiteral("EKrepkoKo"))->text(), QStringLiteral("{VLT.KRT} <> 'EUR'"));
    window.document().save();
    EXPECT_EQ(ReadReportFile(path).sections[0].objects[1].colorFormula, object(0, 1).colorFormula);
}

// The tool bar places a box where the author clicks; copy and paste put a
// copy beside the original; two objects line up with the first one taken.
TEST_F(DesignerWindow, ToolBarCopyPasteAndLiningUp) {
    auto* tools = window.findChild<QToolBar*>(QStringLiteral("TBPredmeti"));
    ASSERT_NE(tools, nullptr);
    QAction* box = tools->findChild<QAction*>(QStringLiteral("AOkvir"));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(tools->widgetForAction(box), Qt::LeftButton);
    const qsizetype before = window.document().report().sections[0].objects.size();
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {150.2, 12.1}));
    ASSERT_EQ(window.document().report().sections[0].objects.size(), before + 1);
    const ReportObject& placed = window.document().report().sections[0].objects.last();
    EXPECT_EQ(placed.kind, ReportObject::Kind::Box);
    EXPECT_EQ(placed.x, 150);
    EXPECT_EQ(placed.y, 12);
    // The next click selects again instead of placing
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    EXPECT_EQ(canvas().selection(), (QList<ObjectId>{idAt(window, 0, 0)}));
    EXPECT_EQ(window.document().report().sections[0].objects.size(), before + 1);

    QTest::keySequence(&window, QKeySequence::Copy);
    QTest::keySequence(&window, QKeySequence::Paste);
    ASSERT_EQ(window.document().report().sections[0].objects.size(), before + 2);
    const int copy = int(before) + 1;
    EXPECT_EQ(canvas().selection(), QList<ObjectId>{idAt(window, 0, copy)});
    EXPECT_NE(idAt(window, 0, copy), idAt(window, 0, 0)) << "a copy is an object of its own";
    EXPECT_EQ(object(0, copy).content, object(0, 0).content);
    EXPECT_EQ(object(0, copy).x, object(0, 0).x + 2);

    // The placed box lined up left and sized alike with the copy
    QTest::mouseClick(surface(), Qt::LeftButton, Qt::ShiftModifier, canvas().viewPoint(0, {150.5, 14}));
    ASSERT_EQ(canvas().selection().size(), 2);
    QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(object(0, int(before)).x, object(0, copy).x);
    window.findChild<QAction*>(QStringLiteral("AEnakaSirina"))->trigger();
    EXPECT_EQ(object(0, int(before)).width, object(0, copy).width);
}

// A new report on the paper the author chooses, after asking whether the
// changes of the one open may go.
TEST_F(DesignerWindow, ANewReportOnTheChosenPaper) {
    ScriptedDialogPresenter dialogs;
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    QTest::keyClick(&canvas(), Qt::Key_Down);
    dialogs.answers = {mrYes};
    WhenModal<QDialog> paper([](QDialog& dialog) {
        auto* size = dialog.findChild<QComboBox*>(QStringLiteral("EPapir"));
        size->setFocus();
        QTest::keyClicks(size, QStringLiteral("A3"));
        QTest::mouseClick(dialog.findChild<QCheckBox*>(QStringLiteral("CLezeca")), Qt::LeftButton, {}, QPoint(4, 8));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BVredu")), Qt::LeftButton);
    });
    QTest::keySequence(&window, QKeySequence::New);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Zavržem neshranjene spremembe poročila?")});
    const ReportDefinition& report = window.document().report();
    EXPECT_EQ(report.page.size, QStringLiteral("A3"));
    EXPECT_TRUE(report.page.landscape);
    ASSERT_EQ(report.sections.size(), 3);
    EXPECT_TRUE(report.sections[1].objects.isEmpty());
    EXPECT_TRUE(window.document().path().isEmpty());
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("Oblikovalnik poročil - Novo poročilo")));
    EXPECT_EQ(canvas().sceneRect().width(), DesignCanvas::kLabelWidth + 420 - 20 + 10) << "A3 across, less the margins";
}

// A picture of the report's folder, chosen in the file dialog, lands where
// the author clicks; one from elsewhere is refused naming both.
TEST_F(DesignerWindow, APictureOfTheReportsFolderIsPlaced) {
    ScriptedDialogPresenter dialogs;
    QFile::copy(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/PodpisnikD_1.bmp"),
                dir.filePath(QStringLiteral("Podpis.bmp")));
    QAction* picture = window.findChild<QAction*>(QStringLiteral("ASlika"));
    ASSERT_NE(picture, nullptr);
    WhenModal<QFileDialog> choosing([this](QFileDialog& dialog) {
        dialog.selectFile(dir.filePath(QStringLiteral("Podpis.bmp")));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    picture->trigger();
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {100, 1}));
    const ReportObject& placed = window.document().report().sections[0].objects.last();
    EXPECT_EQ(placed.kind, ReportObject::Kind::Picture);
    EXPECT_EQ(placed.content, QStringLiteral("Podpis.bmp"));
    EXPECT_EQ(placed.x, 100);
    EXPECT_TRUE(dialogs.texts().isEmpty());

    QTemporaryDir elsewhere;
    QFile::copy(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/PodpisnikD_1.bmp"),
                elsewhere.filePath(QStringLiteral("Tuja.bmp")));
    WhenModal<QFileDialog> other([&elsewhere](QFileDialog& dialog) {
        dialog.selectFile(elsewhere.filePath(QStringLiteral("Tuja.bmp")));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    picture->trigger();
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts()[0].startsWith(
        QStringLiteral("Slika %1 ni v mapi poročila").arg(elsewhere.filePath(QStringLiteral("Tuja.bmp")))))
        << dialogs.texts()[0].toStdString();
}

// Closing with unsaved changes asks; Cancel keeps the window, Yes saves and closes.
TEST_F(DesignerWindow, ClosingWithChangesAsksAndSaves) {
    ScriptedDialogPresenter dialogs;
    QTest::keyClick(&canvas(), Qt::Key_Right);  // nothing selected: nothing moves
    EXPECT_FALSE(window.isWindowModified());
    QTest::mouseClick(surface(), Qt::LeftButton, {}, canvas().viewPoint(0, {5, 2}));
    QTest::keyClick(&canvas(), Qt::Key_Down);
    dialogs.answers = {mrCancel};
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Poročilo je spremenjeno. Shranim spremembe?")});
    dialogs.answers = {mrYes};
    EXPECT_TRUE(window.close());
    EXPECT_EQ(ReadReportFile(path).sections[0].objects[0].y, 0.5);
}

// A report over a table of amounts, its amount in the details with a format.
ReportDefinition amounts() {
    ReportDefinition report;
    report.data.tables = {ReportTable{
        QStringLiteral("ZNESKI"),
        QStringLiteral("Z"),
        {{QStringLiteral("ID"), QStringLiteral("integer")}, {QStringLiteral("ZNESEK"), QStringLiteral("number")}}}};
    report.formulas = {NamedFormula{QStringLiteral("DVOJNO"), QStringLiteral("{Z.ZNESEK} * 2")}};
    ReportSection details;
    details.kind = ReportSection::Kind::Details;
    ReportObject amount;
    amount.kind = ReportObject::Kind::Field;
    amount.content = QStringLiteral("{Z.ZNESEK}");
    amount.format = QStringLiteral("#,##0.00");
    amount.width = 40;
    amount.height = 5;
    ReportObject twice = amount;
    twice.kind = ReportObject::Kind::Formula;
    twice.content = QStringLiteral("DVOJNO");
    twice.x = 50;
    details.objects = {amount, twice};
    report.sections = {details};
    return report;
}

// The texts of the preview pane's page.
QStringList shownTexts(DesignPreview& preview) {
    QStringList texts;
    if (!preview.pages().model().pages.isEmpty())
        for (const PageItem& item : preview.pages().model().pages[preview.pages().currentPage()].items)
            texts << item.text;
    return texts;
}

// The preview lays the report out again after a change by itself: a new
// format shows on the pane's page; a formula that does not parse shows its
// line and column instead, and mending it brings the pages back.
class DesignerPreview : public ::testing::TestWithParam<TestServer> {};

TEST_P(DesignerPreview, FollowsEveryChangeByItself) {
    TestDatabase server(GetParam());
    server.db().execute(QStringLiteral("CREATE TABLE ZNESKI (ID INTEGER, ZNESEK NUMERIC(18,2))"));
    server.db().execute(QStringLiteral("INSERT INTO ZNESKI VALUES (1, 1234.5), (2, 7)"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zneski.rpt"));
    WriteReportFile(amounts(), path);
    TFDesigner window;
    window.OpenReport(path);
    window.setConnection(server.db().connectionName());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    DesignPreview& preview = window.preview();
    QSignalSpy refreshed(&preview, &DesignPreview::refreshed);
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_TRUE(shownTexts(preview).contains(QStringLiteral("1.234,50")))
        << preview.error().toStdString() << shownTexts(preview).join(u'|').toStdString();
    EXPECT_TRUE(shownTexts(preview).contains(QStringLiteral("2.469,00")));

    window.document().change(QStringLiteral("Oblika"),
                             [](ReportDefinition& r) { r.sections[0].objects[0].format = QStringLiteral("0.0"); });
    preview.refresh();
    // Laid out on the preview's own thread with a connection of its own: the
    // window goes on at once and the new pages come when they are ready
    EXPECT_TRUE(shownTexts(preview).contains(QStringLiteral("1.234,50")));
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_TRUE(shownTexts(preview).contains(QStringLiteral("1234,5"))) << shownTexts(preview).join(u'|').toStdString();
    EXPECT_TRUE(preview.error().isEmpty());

    window.document().change(QStringLiteral("Formula"),
                             [](ReportDefinition& r) { r.formulas[0].text = QStringLiteral("{Z.ZNESEK} *\n* 2"); });
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_TRUE(preview.error().startsWith(QStringLiteral("Poročila ni mogoče prikazati: ")) &&
                preview.error().contains(QStringLiteral("DVOJNO")) &&
                preview.error().contains(QStringLiteral("v vrstici 2, stolpec 1")))
        << preview.error().toStdString();
    auto* error = preview.findChild<QLabel*>(QStringLiteral("PreviewError"));
    EXPECT_TRUE(error->isVisible());
    // A click on the error selects the object whose formula it is, though
    // the object before it went after the error was shown
    const ObjectId wrong = idAt(window, 0, 1);
    window.document().removeObjects({idAt(window, 0, 0)});
    QTest::mouseClick(error, Qt::LeftButton, {}, QPoint(error->width() / 4, error->height() / 2));
    EXPECT_EQ(window.canvas().selection(), QList<ObjectId>{wrong}) << error->text().toStdString();
    EXPECT_EQ(window.document().place(wrong), (ObjectPlace{0, 0}));

    QTest::keySequence(&window, QKeySequence::Undo);
    QTest::keySequence(&window, QKeySequence::Undo);
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_TRUE(preview.error().isEmpty());
    EXPECT_FALSE(preview.findChild<QLabel*>(QStringLiteral("PreviewError"))->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Servers, DesignerPreview, ::testing::Values(TestServer::Sqlite, TestServer::PostgreSql),
                         [](const ::testing::TestParamInfo<TestServer>& info) {
                             return info.param == TestServer::Sqlite ? std::string("SQLite")
                                                                     : std::string("PostgreSQL");
                         });

// "V nogo" sums a formula as it sums a field, under the formula where the
// details show it; "Tekoča vsota" puts the sum so far beside the details.
TEST(DesignerExplorer, AFormulasSumAndARunningTotalInTwoClicksEach) {
    TestDatabase server(TestServer::Sqlite);
    server.db().execute(QStringLiteral("CREATE TABLE ZNESKI (ID INTEGER, ZNESEK NUMERIC(18,2))"));
    server.db().execute(QStringLiteral("INSERT INTO ZNESKI VALUES (1, 1234.5), (2, 7)"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zneski.rpt"));
    WriteReportFile(amounts(), path);
    TFDesigner window;
    window.OpenReport(path);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget& tree = window.explorer().tree();
    auto* function = window.explorer().findChild<QComboBox*>(QStringLiteral("EPovzetek"));
    auto* add = window.explorer().findChild<QPushButton*>(QStringLiteral("BPovzetek"));
    const auto summarise = [&](const QStringList& item, const QString& how) {
        QTreeWidgetItem* chosen = ExplorerItem(window, item);
        ASSERT_NE(chosen, nullptr);
        tree.scrollToItem(chosen);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(chosen).center());
        function->setCurrentIndex(function->findText(how));
        ASSERT_TRUE(add->isEnabled()) << item.join(u'/').toStdString();
        QTest::mouseClick(add, Qt::LeftButton);
    };
    summarise({QStringLiteral("Formule"), QStringLiteral("DVOJNO")}, QStringLiteral("Vsota"));
    summarise({QStringLiteral("Tabele"), QStringLiteral("Z"), QStringLiteral("ZNESEK")},
              QStringLiteral("Tekoča vsota"));
    const ReportDefinition& report = window.document().report();
    ASSERT_EQ(report.sections.size(), 2);
    const ReportObject& sum = report.sections[1].objects.value(0);
    EXPECT_EQ(sum.content, QStringLiteral("Sum({@DVOJNO})"));
    EXPECT_EQ(sum.x, 50) << "under the formula";
    const ReportObject& running = report.sections[0].objects.value(2);
    EXPECT_EQ(running.content, QStringLiteral("Sum({Z.ZNESEK})"));
    EXPECT_EQ(running.x, 92) << "after the details' last object";

    TCrpe engine;
    engine.Connect.ConnectionName = server.db().connectionName();
    engine.setDefinition(report, path);
    QStringList texts;
    for (const PageItem& item : engine.LayOut().pages.value(0).items)
        texts << item.text;
    for (const char* shown : {"2.483,00", "1.234,50", "1.241,50"})
        EXPECT_TRUE(texts.contains(QLatin1StringView(shown))) << shown << " in " << texts.join(u'|').toStdString();
}

// "Delež od vsote (%)" puts a field's percent of the chosen footer's group's
// total right of the field in the details, one step; a second one, of the
// report's total, goes after the band's last object. Each row's share is
// printed and a group's shares add up to 100.
TEST(DesignerExplorer, APercentOfTheGroupsTotalBesideTheFieldInOneStep) {
    TestDatabase server(TestServer::Sqlite);
    server.db().execute(
        QStringLiteral("CREATE TABLE DELEZI (REG VARCHAR(2), POG INTEGER, ID INTEGER, ZNESEK NUMERIC(18,2))"));
    server.db().execute(
        QStringLiteral("INSERT INTO DELEZI VALUES ('A', 1, 1, 12.5), ('A', 1, 2, 37.5), "
                       "('A', 2, 3, 150), ('B', 3, 4, 1), ('B', 3, 5, 3)"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Delezi.rpt"));
    WriteReportFile(ParseReportXml(R"xml(<report version="1">
  <tables><table name="DELEZI" alias="D">
    <field name="REG" kind="text"/><field name="POG" kind="integer"/>
    <field name="ID" kind="integer"/><field name="ZNESEK" kind="number"/>
  </table></tables>
  <groups><group expression="{D.REG}"/><group expression="{D.POG}"/></groups>
  <sections><section kind="details" height="5">
    <field x="0" y="0" width="10" height="5" source="{D.ID}" format="0"/>
    <field x="20" y="0" width="25" height="5" align="right" source="{D.ZNESEK}" format="0.00"/>
  </section></sections>
</report>)xml",
                                   path),
                    path);
    TFDesigner window;
    window.OpenReport(path);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget& tree = window.explorer().tree();
    QTreeWidgetItem* amount =
        ExplorerItem(window, {QStringLiteral("Tabele"), QStringLiteral("D"), QStringLiteral("ZNESEK")});
    ASSERT_NE(amount, nullptr);
    tree.scrollToItem(amount);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(amount).center());
    auto* function = window.explorer().findChild<QComboBox*>(QStringLiteral("EPovzetek"));
    auto* footer = window.explorer().findChild<QComboBox*>(QStringLiteral("ENoga"));
    auto* add = window.explorer().findChild<QPushButton*>(QStringLiteral("BPovzetek"));
    function->setFocus();
    QTest::keyClicks(function, QStringLiteral("Del"));
    ASSERT_EQ(function->currentText(), QStringLiteral("Delež od vsote (%)"));
    ASSERT_EQ(footer->currentText(), QStringLiteral("Noga skupine 2"));  // the innermost group's, offered first
    QTest::mouseClick(add, Qt::LeftButton);
    QUndoStack& steps = window.document().undoStack();
    EXPECT_EQ(steps.count(), 1);
    const auto details = [&window] { return window.document().report().sections[0].objects; };
    ASSERT_EQ(details().size(), 3);
    EXPECT_EQ(details()[2].content, QStringLiteral("PercentOfSum({D.ZNESEK}, {D.POG})"));
    EXPECT_EQ(QRectF(details()[2].x, details()[2].y, details()[2].width, details()[2].height), QRectF(47, 0, 20, 5))
        << "right of the field";
    EXPECT_EQ(details()[2].format, QStringLiteral("0.00 %"));
    footer->setCurrentIndex(footer->findText(QStringLiteral("Noga poročila")));
    ASSERT_EQ(footer->currentText(), QStringLiteral("Noga poročila"));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(details().size(), 4);
    EXPECT_EQ(details()[3].content, QStringLiteral("PercentOfSum({D.ZNESEK})"));
    EXPECT_EQ(details()[3].x, 69) << "its place taken: after the band's last object";

    TCrpe engine;
    engine.Connect.ConnectionName = server.db().connectionName();
    engine.setDefinition(window.document().report(), path);
    QMap<double, QMap<int, QString>> lines;  // by their top, the texts by their left edge
    for (const PageItem& item : engine.LayOut().pages.value(0).items)
        lines[item.rect.top()][int(item.rect.left()) - 10] = item.text;
    const QMap<QString, QStringList> shares{
        {QStringLiteral("1"), {QStringLiteral("25,00 %"), QStringLiteral("6,13 %")}},
        {QStringLiteral("2"), {QStringLiteral("75,00 %"), QStringLiteral("18,38 %")}},
        {QStringLiteral("3"), {QStringLiteral("100,00 %"), QStringLiteral("73,53 %")}},
        {QStringLiteral("4"), {QStringLiteral("25,00 %"), QStringLiteral("0,49 %")}},
        {QStringLiteral("5"), {QStringLiteral("75,00 %"), QStringLiteral("1,47 %")}},
    };
    QMap<QString, QStringList> printed;
    for (const QMap<int, QString>& line : lines)
        printed[line.value(0)] = QStringList{line.value(47), line.value(69)};
    EXPECT_EQ(printed, shares);

    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(details().size(), 3) << "one step undone";
}

// The report written to `path` and opened in the designer; its formula DVOJNO in the explorer.
QTreeWidgetItem* openedFormula(TFDesigner& window, const ReportDefinition& report, const QString& path) {
    WriteReportFile(report, path);
    window.OpenReport(path);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return ExplorerItem(window, {QStringLiteral("Formule"), QStringLiteral("DVOJNO")});
}

// An explorer item opened by a double click.
void openFromExplorer(TFDesigner& window, QTreeWidgetItem* item) {
    QTreeWidget& tree = window.explorer().tree();
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

// A formula opened from the explorer by a double click: the parser checks as
// the author types (line and column of what is wrong, "V redu" greyed), a
// field is inserted by a double click, and the edited formula is one step.
TEST(DesignerFormulaEditor, ChecksAsTheAuthorTypesAndInsertsByDoubleClick) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zneski.rpt"));
    TFDesigner window;
    QTreeWidgetItem* formula = openedFormula(window, amounts(), path);
    ASSERT_NE(formula, nullptr);
    QStringList verdicts;
    bool okWhileBroken = true;
    WhenModal<FormulaEditor> typing([&](FormulaEditor& editor) {
        auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("ETekst"));
        auto* verdict = editor.findChild<QLabel*>(QStringLiteral("LPreverba"));
        auto* ok = editor.findChild<QPushButton*>(QStringLiteral("BVredu"));
        auto* fields = editor.findChild<QListWidget*>(QStringLiteral("LPolja"));
        text->setFocus();
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(text, QStringLiteral(" +"));
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, QStringLiteral("* "));
        verdicts << verdict->text();
        okWhileBroken = ok->isEnabled();
        QTest::mouseClick(ok, Qt::LeftButton);  // refused while broken
        // The author ends it with a field taken from the list
        const QList<QListWidgetItem*> id = fields->findItems(QStringLiteral("{Z.ID}"), Qt::MatchExactly);
        ASSERT_EQ(id.size(), 1);
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClicks(text, QStringLiteral(" 'x'"));  // a number and a text cannot be added
        verdicts << verdict->text();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClicks(text, QStringLiteral(" "));
        fields->scrollToItem(id.first());
        const QRect cell = fields->visualItemRect(id.first());
        QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(fields->viewport(), Qt::LeftButton, {}, cell.center());
        verdicts << verdict->text();
        QTest::mouseClick(ok, Qt::LeftButton);
        if (editor.isVisible())  // never left waiting
            editor.reject();
    });
    openFromExplorer(window, formula);
    ASSERT_EQ(verdicts.size(), 3);
    EXPECT_EQ(verdicts[0], QStringLiteral("Vrstica 2, stolpec 1: nepričakovan *")) << verdicts[0].toStdString();
    EXPECT_FALSE(okWhileBroken);
    EXPECT_EQ(verdicts[1], QStringLiteral("Vrstica 1, stolpec 1: neujemanje tipov: število + besedilo ni določeno"))
        << verdicts[1].toStdString();
    EXPECT_EQ(verdicts[2], QStringLiteral("Formula je pravilna."));
    EXPECT_EQ(window.document().report().formulas[0].text, QStringLiteral("{Z.ZNESEK} * 2 + {Z.ID}"));
    EXPECT_EQ(window.document().undoStack().count(), 1);
}

// A summary's second argument is checked against the report's groups as the
// author types: one that names none says where.
TEST(DesignerFormulaEditor, ASummarysGroupIsOneOfTheReports) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Zneski.rpt"));
    ReportDefinition report = amounts();
    report.groups = {ReportGroup{QStringLiteral("{Z.ID}")}};
    TFDesigner window;
    QTreeWidgetItem* formula = openedFormula(window, report, path);
    ASSERT_NE(formula, nullptr);
    QStringList verdicts;
    WhenModal<FormulaEditor> typing([&verdicts](FormulaEditor& editor) {
        auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("ETekst"));
        auto* verdict = editor.findChild<QLabel*>(QStringLiteral("LPreverba"));
        text->setFocus();
        for (const QString& typed :
             {QStringLiteral("Sum({Z.ZNESEK}, {Z.ZNESEK})"), QStringLiteral("Sum({Z.ZNESEK}, {z.id})")}) {
            QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(text, typed);
            verdicts << verdict->text();
        }
        editor.reject();
    });
    openFromExplorer(window, formula);
    EXPECT_EQ(
        verdicts,
        (QStringList{QStringLiteral("Vrstica 1, stolpec 17: Sum: drugi argument ni izraz nobene od skupin poročila"),
                     QStringLiteral("Formula je pravilna.")}));
}

// A formula renamed by F2 in the explorer is renamed where it is used; Delete
// says where it is used before it goes.
TEST(DesignerFormulaEditor, AFormulaRenamedAndDeletedWhereItIsUsed) {
    ScriptedDialogPresenter dialogs;
    QTemporaryDir dir;
    ReportDefinition report = amounts();
    report.data.selection = QStringLiteral("{@dvojno} > 10");
    const QString path = dir.filePath(QStringLiteral("Zneski.rpt"));
    WriteReportFile(report, path);
    TFDesigner window;
    window.OpenReport(path);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeWidget& tree = window.explorer().tree();
    const auto choose = [&](const QString& name) {
        QTreeWidgetItem* formula = ExplorerItem(window, {QStringLiteral("Formule"), name});
        ASSERT_NE(formula, nullptr);
        tree.scrollToItem(formula);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(formula).center());
    };
    choose(QStringLiteral("DVOJNO"));
    dialogs.inputs = {QStringLiteral("KRAT_DVA")};
    QTest::keyClick(tree.viewport(), Qt::Key_F2);
    const ReportDefinition& now = window.document().report();
    EXPECT_EQ(now.formulas[0].name, QStringLiteral("KRAT_DVA"));
    EXPECT_EQ(now.sections[0].objects[1].content, QStringLiteral("KRAT_DVA"));
    EXPECT_EQ(now.data.selection, QStringLiteral("{@KRAT_DVA} > 10"));

    choose(QStringLiteral("KRAT_DVA"));
    dialogs.answers = {mrNo, mrYes};
    QTest::keyClick(tree.viewport(), Qt::Key_Delete);
    EXPECT_EQ(now.formulas.size(), 1) << "kept when the author says no";
    EXPECT_EQ(dialogs.texts().value(dialogs.texts().size() - 1),
              QStringLiteral(
                  "Formula KRAT_DVA se uporablja: izbirna formula, polje v razdelku Podrobnosti. Jo vseeno izbrišem?"));
    choose(QStringLiteral("KRAT_DVA"));
    QTest::keyClick(tree.viewport(), Qt::Key_Delete);
    EXPECT_TRUE(now.formulas.isEmpty());
    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_EQ(now.formulas.size(), 1);
}

// A report's subreports are listed and placed like fields.
TEST(DesignerExplorer, ASubreportIsPlacedFromTheExplorer) {
    TFDesigner window;
    window.OpenReport(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Columns with their kinds, special fields by the names the author reads
    EXPECT_EQ(ExplorerItem(window, {QStringLiteral("Tabele"), QStringLiteral("POG"), QStringLiteral("IDPOG")})->text(0),
              QStringLiteral("IDPOG  (celo število)"));
    EXPECT_EQ(ExplorerItem(window, {QStringLiteral("Tabele"), QStringLiteral("POG"), QStringLiteral("DAN")})->text(0),
              QStringLiteral("DAN  (datum)"));
    QStringList captions;
    for (QGraphicsItem* item : window.canvas().scene()->items())
        if (auto* caption = dynamic_cast<QGraphicsSimpleTextItem*>(item))
            captions << caption->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("[Stran N od M]")) &&
                captions.contains(QStringLiteral("[Naslov poročila]")))
        << captions.join(u'|').toStdString();
    QTreeWidgetItem* sub = ExplorerItem(window, {QStringLiteral("Podporočila"), QStringLiteral("Naročila")});
    ASSERT_NE(sub, nullptr);
    const int last = int(window.document().report().sections.size()) - 1;
    DropOnCanvas(window, sub, last, {10, 0});
    const ReportObject& placed = window.document().report().sections[last].objects.last();
    EXPECT_EQ(placed.kind, ReportObject::Kind::Subreport);
    EXPECT_EQ(placed.content, QStringLiteral("Naročila"));

    // A double click opens it in its own window; a change left unsaved is
    // asked about when the window closes and, said yes to, goes into the report
    ScriptedDialogPresenter dialogs;
    QTreeWidget& tree = window.explorer().tree();
    sub = ExplorerItem(window, {QStringLiteral("Podporočila"), QStringLiteral("Naročila")});
    tree.scrollToItem(sub);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(sub).center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(sub).center());
    auto* editing = window.findChild<TFDesigner*>();
    ASSERT_NE(editing, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editing));
    const qsizetype headings = window.document().report().subreports[0].sections[0].objects.size();
    ASSERT_EQ(editing->document().report().sections[0].objects.size(), headings);
    // Its formulas name the report's formulas, as the engine runs it
    dialogs.inputs = {QStringLiteral("OZNAKA")};
    QString verdict;
    WhenModal<FormulaEditor> typing([&verdict](FormulaEditor& editor) {
        auto* text = editor.findChild<QPlainTextEdit*>(QStringLiteral("ETekst"));
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("{@PODJETJE} & {NRC.STNRC}"));
        verdict = editor.findChild<QLabel*>(QStringLiteral("LPreverba"))->text();
        QTest::mouseClick(editor.findChild<QPushButton*>(QStringLiteral("BVredu")), Qt::LeftButton);
    });
    QTest::mouseClick(editing->explorer().findChild<QPushButton*>(QStringLiteral("BNovaFormula")), Qt::LeftButton);
    EXPECT_EQ(verdict, QStringLiteral("Formula je pravilna."));
    EXPECT_EQ(editing->document().report().formulas.size(), 1);
    editing->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editing));
    QTest::mouseClick(editing->canvas().viewport(), Qt::LeftButton, {}, editing->canvas().viewPoint(0, {5, 2}));
    QTest::keyClick(editing->canvas().viewport(), Qt::Key_Delete);
    ASSERT_EQ(editing->document().report().sections[0].objects.size(), headings - 1);
    dialogs.answers = {mrYes};
    QTest::keyClick(editing, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(dialogs.texts().value(dialogs.texts().size() - 1),
              QStringLiteral("Podporočilo je spremenjeno. Prenesem spremembe v poročilo?"));
    EXPECT_EQ(window.document().report().subreports[0].sections[0].objects.size(), headings - 1);
    EXPECT_EQ(window.document().report().subreports[0].formulas.value(0).text,
              QStringLiteral("{@PODJETJE} & {NRC.STNRC}"));
}

// A table of the database added from an explorer's list, as the author adds one.
void addTable(TFDesigner& window, const QString& table) {
    QComboBox& tables = window.explorer().databaseTables();
    tables.setFocus();
    tables.setCurrentIndex(-1);
    QTest::keyClicks(&tables, table);
    ASSERT_EQ(tables.currentText(), table);
    QTest::mouseClick(window.explorer().findChild<QPushButton*>(QStringLiteral("BDodajTabelo")), Qt::LeftButton);
}

// A subreport made from the explorer opens in a window of its own over the
// report: a table and a field of it, a link to the report's field in its
// dialog, "Shrani" puts it into the report as one step, and the report's
// preview shows each contract's own orders under it.
TEST(DesignerExplorer, ASubreportMadeLinkedAndDesignedInItsOwnWindow) {
    ScriptedDialogPresenter dialogs;
    TestDatabase server(TestServer::Sqlite);
    server.db().execute(QStringLiteral("CREATE TABLE KUPCI (IDKUPCI INTEGER, NAZIV VARCHAR(20))"));
    server.db().execute(QStringLiteral("INSERT INTO KUPCI VALUES (1, 'Prva'), (2, 'Druga')"));
    server.db().execute(QStringLiteral("CREATE TABLE NAKUPI (IDKUPCI INTEGER, ZNESEK NUMERIC(18,2))"));
    server.db().execute(QStringLiteral("INSERT INTO NAKUPI VALUES (1, 10.25), (1, 5.5), (2, 7.75)"));
    TFDesigner window;
    window.setConnection(server.db().connectionName());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    addTable(window, QStringLiteral("KUPCI"));
    DropOnCanvas(window,
                 ExplorerItem(window, {QStringLiteral("Tabele"), QStringLiteral("KUPCI"), QStringLiteral("NAZIV")}), 1,
                 {0, 0});

    dialogs.inputs = {QStringLiteral("Naročila")};
    QTest::mouseClick(window.explorer().findChild<QPushButton*>(QStringLiteral("BNovoPodporocilo")), Qt::LeftButton);
    auto* sub = window.findChild<TFDesigner*>();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("Oblikovalnik poročil - podporočilo Naročila[*]"));
    EXPECT_TRUE(sub->isModal()) << "the report waits for its subreport";
    EXPECT_EQ(ExplorerItem(*sub, {QStringLiteral("Parametri")}), nullptr) << "a subreport has no parameters of its own";
    addTable(*sub, QStringLiteral("NAKUPI"));
    DropOnCanvas(*sub,
                 ExplorerItem(*sub, {QStringLiteral("Tabele"), QStringLiteral("NAKUPI"), QStringLiteral("ZNESEK")}), 1,
                 {0, 0});

    WhenModal<QDialog> linking([](QDialog& dialog) {
        auto* mainField = dialog.findChild<QComboBox*>(QStringLiteral("EGlavno"));
        auto* subField = dialog.findChild<QComboBox*>(QStringLiteral("EPodporocilo"));
        mainField->setFocus();
        QTest::keyClicks(mainField, QStringLiteral("{KUPCI.I"));
        subField->setFocus();
        QTest::keyClicks(subField, QStringLiteral("NAKUPI.I"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BDodaj")), Qt::LeftButton);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("BVredu")), Qt::LeftButton);
    });
    sub->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sub));
    QTest::keyClick(sub, Qt::Key_L, Qt::ControlModifier);
    const ReportDefinition& report = window.document().report();
    ASSERT_EQ(report.subreports.size(), 1);
    EXPECT_EQ(report.subreports[0].links,
              (QList<SubreportLink>{{QStringLiteral("{KUPCI.IDKUPCI}"), QStringLiteral("NAKUPI.IDKUPCI")}}));
    EXPECT_TRUE(report.subreports[0].sections[1].objects.isEmpty()) << "the subreport's bands go in when it is saved";

    EXPECT_TRUE(sub->isWindowModified());
    sub->activateWindow();  // back from the dialog (the offscreen platform does not give it back)
    ASSERT_TRUE(QTest::qWaitForWindowActive(sub));
    QTest::keySequence(sub, QKeySequence::Save);
    EXPECT_FALSE(sub->isWindowModified());
    ASSERT_EQ(report.subreports[0].data.tables.size(), 1);
    EXPECT_EQ(report.subreports[0].data.tables[0].name, QStringLiteral("NAKUPI"));
    ASSERT_EQ(report.subreports[0].sections[1].objects.size(), 1);
    EXPECT_EQ(report.subreports[0].sections[1].objects[0].content, QStringLiteral("{NAKUPI.ZNESEK}"));
    const QPointer<TFDesigner> closing(sub);
    QTest::keyClick(sub, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&closing] { return closing.isNull(); }, 2000))
        << "closed without a question: nothing unsaved";
    EXPECT_TRUE(dialogs.texts().isEmpty() || !dialogs.texts().last().contains(QStringLiteral("spremenjeno")));

    // Placed in the report's details, it shows each contract's own orders
    DropOnCanvas(window, ExplorerItem(window, {QStringLiteral("Podporočila"), QStringLiteral("Naročila")}), 1, {60, 0});
    QSignalSpy refreshed(&window.preview(), &DesignPreview::refreshed);
    ASSERT_TRUE(refreshed.wait(5000));
    const QStringList texts = shownTexts(window.preview());
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^(Prva|Druga|10,25|5,5|5,50|7,75)$"))).size(), 5)
        << texts.join(u'|').toStdString();
    EXPECT_LT(texts.indexOf(QStringLiteral("Prva")), texts.indexOf(QStringLiteral("Druga")));
    // The steps of the report: its table, its field, the new subreport, its link, its bands, its place
    EXPECT_EQ(window.document().undoStack().count(), 6);
}

// The author adds a table of the database with the explorer's button, drags
// a column into the details and "page N of M" into the page footer; the
// preview shows the rows and the page's number, Ctrl+Z takes a drop back.
TEST(DesignerExplorer, ATableFromTheDatabaseAndFieldsDraggedOntoTheCanvas) {
    TestDatabase server(TestServer::Sqlite);
    server.db().execute(QStringLiteral("CREATE TABLE ZNESKI (ID INTEGER, ZNESEK NUMERIC(18,2), OPIS VARCHAR(20))"));
    server.db().execute(QStringLiteral("INSERT INTO ZNESKI VALUES (1, 1234.5, 'prvi'), (2, 7, 'drugi')"));
    TFDesigner window;
    window.setConnection(server.db().connectionName());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QComboBox& tables = window.explorer().databaseTables();
    ASSERT_GE(tables.findText(QStringLiteral("ZNESKI")), 0);
    tables.setFocus();
    QTest::keyClicks(&tables, QStringLiteral("ZNESKI"));
    EXPECT_EQ(tables.currentText(), QStringLiteral("ZNESKI"));
    QTest::mouseClick(window.explorer().findChild<QPushButton*>(QStringLiteral("BDodajTabelo")), Qt::LeftButton);
    const ReportDefinition& report = window.document().report();
    ASSERT_EQ(report.data.tables.size(), 1);
    EXPECT_EQ(report.data.tables[0].fields, (QList<TableField>{{QStringLiteral("ID"), QStringLiteral("integer")},
                                                               {QStringLiteral("ZNESEK"), QStringLiteral("number")},
                                                               {QStringLiteral("OPIS"), QStringLiteral("text")}}));

    // A new report: page header, details, page footer
    DropOnCanvas(window,
                 ExplorerItem(window, {QStringLiteral("Tabele"), QStringLiteral("ZNESKI"), QStringLiteral("ZNESEK")}),
                 1, {10.3, 0.8});
    DropOnCanvas(window, ExplorerItem(window, {QStringLiteral("Posebna polja"), QStringLiteral("Stran N od M")}), 2,
                 {140, 5});
    ASSERT_EQ(report.sections[1].objects.size(), 1);
    EXPECT_EQ(report.sections[1].objects[0].content, QStringLiteral("{ZNESKI.ZNESEK}"));
    EXPECT_EQ(report.sections[1].objects[0].x, 10);
    EXPECT_EQ(report.sections[1].objects[0].y, 1);
    EXPECT_EQ(report.sections[2].objects[0].content, QStringLiteral("pageNofM"));
    EXPECT_EQ(window.canvas().selection(), (QList<ObjectId>{idAt(window, 2, 0)})) << "the dropped object is selected";

    QSignalSpy refreshed(&window.preview(), &DesignPreview::refreshed);
    ASSERT_TRUE(refreshed.wait(5000));
    EXPECT_TRUE(shownTexts(window.preview()).contains(QStringLiteral("1234,5")) ||
                shownTexts(window.preview()).contains(QStringLiteral("1.234,50")))
        << shownTexts(window.preview()).join(u'|').toStdString();
    EXPECT_TRUE(shownTexts(window.preview()).contains(QStringLiteral("Stran 1 od 1")))
        << shownTexts(window.preview()).join(u'|').toStdString();

    QTest::keySequence(&window, QKeySequence::Undo);
    EXPECT_TRUE(report.sections[2].objects.isEmpty());
}

}  // namespace
