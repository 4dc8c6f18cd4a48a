/*
 * Checks how the forms restyle their controls, using a window filled with one control of each
 * interesting kind and Tag. Each control starts with a font and colours that the forms would not
 * choose, so a value left alone can be told from one that was set. A window reads NewLook.ini and
 * its own Tag while it is being built, so a test writes that file first and then constructs the
 * window. The later tests move the focus in a shown, active window and watch the background of the
 * edits change.
 */
#include "forms/KymColorForm.h"
#include "forms/Translatable.h"

#include "TempProgramFolder.h"

#include "uikit/Panel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The expected shades are written out as numbers here, so a change of shade in the forms shows up
// as a failing test.
const QColor kGrey(219, 219, 219);
const QColor kYellow(255, 255, 193);

// Base must be a widget that can be constructed without arguments and has AfterConstruction; the
// tests use it with TKymColorForm and TTranslatable.
template <typename Base>
class LookWindow : public Base {
public:
    explicit LookWindow(int windowTag = 0) {
        this->setProperty("Tag", windowTag);
        auto* layout = new QVBoxLayout(this);
        // The order in this helper matters little, but all of it must happen before
        // AfterConstruction. Adding the widget to the layout also makes it a child of the window,
        // which lets child() find it by name and leaves its deletion to the window.
        const auto add = [&](QWidget* w, const char* name, int tag) {
            w->setObjectName(QString::fromLatin1(name));
            w->setProperty("Tag", tag);
            // Differs in both family and size from the Tahoma 8 and 9 expected after restyling, so
            // a skipped control is recognisable by either value.
            w->setFont(QFont(QStringLiteral("DejaVu Serif"), 14));
            w->setPalette(designed());
            layout->addWidget(w);
        };
        add(new QLabel(QStringLiteral("Oznaka")), "label", 0);
        add(new QLabel(QStringLiteral("Izvzeta")), "labelSkipped", -1);
        add(new QLabel(QStringLiteral("Lastna barva")), "labelOwn", -3);
        add(new TPanel, "panel", 0);
        add(new TPanel, "panelOwn", -2);
        add(new QLineEdit, "edit", 0);
        auto* masked = new QLineEdit;
        // The mask is the one difference from "edit", since both have Tag 0; the focus test relies
        // on it.
        masked->setInputMask(QStringLiteral("99.99.9999"));
        add(masked, "masked", 0);
        auto* handled = new QLineEdit;
        // Marks an edit that has its own reaction to being entered; the focus test expects it to
        // stay white.
        handled->setProperty("OnEnter", true);
        add(handled, "handled", 0);
        add(new QTableView, "grid", 0);
        add(new QCheckBox(QStringLiteral("Vse")), "check", 0);
        add(new QPushButton(QStringLiteral("V redu")), "button", 0);
        add(new QPushButton(QStringLiteral("Izvzet")), "button100", 100);
        add(new QListWidget, "list", 0);
        add(new QListWidget, "listOwnFont", 1);
        add(new QGroupBox(QStringLiteral("Skupina")), "group", 0);
        // Must stay last: the window Tag and all the controls have to be in place when the look is
        // applied. A control added below this line would keep its designed look and fail the table
        // of cases.
        this->AfterConstruction();
    }
    // Sets the same background for Window and Base, because labels, panels and boxes are checked
    // by the first role and edits, lists and the grid by the second.
    static QPalette designed() {
        QPalette p;
        p.setColor(QPalette::Window, Qt::darkCyan);
        p.setColor(QPalette::Base, Qt::darkCyan);
        p.setColor(QPalette::WindowText, Qt::darkRed);
        p.setColor(QPalette::Text, Qt::darkRed);
        return p;
    }
    // Gives nullptr for an unknown name. The word "template" is required because findChild is a
    // member template of a base that depends on a template parameter.
    QWidget* child(const char* name) const { return this->template findChild<QWidget*>(QString::fromLatin1(name)); }
};

class ColorFormTest : public ::testing::Test {
protected:
    // A new fixture object is made for each test, so a NewLook.ini written by one test is not
    // carried into the next through this member.
    TempProgramFolder folder;
};

TEST_F(ColorFormTest, ControlsTakeTheColoursAndFontsOfTheirKindAndTag) {
    LookWindow<TKymColorForm> window;  // no NewLook.ini: the new look with colours
    EXPECT_EQ(window.palette().color(QPalette::Window), kGrey);
    // The window was built with Tag 0, so the 1 shows that restyling marks it.
    EXPECT_EQ(window.property("Tag").toInt(), 1);
    const QColor designedBack = Qt::darkCyan;
    // Each row names the role to check and the look expected afterwards. For labels, Tag 0 takes
    // grey and Tahoma 8, -1 keeps everything, and -3 takes the font but keeps its colour. A panel
    // with -2 and a button with 100 keep both. A list with Tag 1 turns white but keeps its own
    // font, and a plain button changes its font alone.
    const struct {
        const char* name;
        QPalette::ColorRole role;
        QColor colour;
        const char* family;
        int points;
    } cases[] = {
        {"label", QPalette::Window, kGrey, "Tahoma", 8},
        {"labelSkipped", QPalette::Window, designedBack, "DejaVu Serif", 14},
        {"labelOwn", QPalette::Window, designedBack, "Tahoma", 8},
        {"panel", QPalette::Window, kGrey, "Tahoma", 8},
        {"panelOwn", QPalette::Window, designedBack, "DejaVu Serif", 14},
        {"edit", QPalette::Base, Qt::white, "Tahoma", 8},
        {"grid", QPalette::Base, Qt::white, "Tahoma", 9},
        {"check", QPalette::Window, kGrey, "Tahoma", 8},
        {"button", QPalette::Window, designedBack, "Tahoma", 8},
        {"button100", QPalette::Window, designedBack, "DejaVu Serif", 14},
        {"list", QPalette::Base, Qt::white, "Tahoma", 8},
        {"listOwnFont", QPalette::Base, Qt::white, "DejaVu Serif", 14},
        {"group", QPalette::Window, kGrey, "Tahoma", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = window.child(c.name);
        // Stops the test on a mistyped name, since the next lines dereference the pointer.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->palette().color(c.role), c.colour);
        EXPECT_EQ(w->font().family(), QString::fromLatin1(c.family));
        EXPECT_EQ(w->font().pointSize(), c.points);
    }
    EXPECT_TRUE(window.child("labelOwn")->autoFillBackground()) << "a label with a negative Tag is opaque";
    EXPECT_EQ(window.child("labelOwn")->palette().color(QPalette::WindowText), QColor(Qt::darkRed))
        << "labels keep their text colour";
}

TEST_F(ColorFormTest, WithoutColoursTheWindowIsOnlyMarked) {
    // Has to be written before the window is constructed, because the look is applied in its
    // constructor. With USECOLORS=0 the Tag still becomes 1, while the colours and fonts stay as
    // designed.
    folder.writeFile(QStringLiteral("NewLook.ini"), "[KYM]\r\nNEWLOOK=1\r\nUSECOLORS=0\r\n");
    LookWindow<TKymColorForm> window;
    EXPECT_EQ(window.property("Tag").toInt(), 1);
    EXPECT_EQ(window.child("label")->palette().color(QPalette::Window), QColor(Qt::darkCyan));
    EXPECT_EQ(window.child("edit")->font().family(), QStringLiteral("DejaVu Serif"));

    // The first window is already built, so the changed settings are checked on a second one,
    // whose Tag stays 0.
    folder.writeFile(QStringLiteral("NewLook.ini"), "[KYM]\r\nNEWLOOK=0\r\n");
    LookWindow<TKymColorForm> plain;
    EXPECT_EQ(plain.property("Tag").toInt(), 0) << "not restyled at all";
}

TEST_F(ColorFormTest, ATagOfTwoInvertsTheWindow) {
    // Tag 2 swaps the roles of the grey: it becomes the text colour on a black window.
    LookWindow<TKymColorForm> window(2);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(window.palette().color(QPalette::WindowText), kGrey);
    // Tag 100 keeps the window itself from turning grey, just as it exempts a button.
    LookWindow<TKymColorForm> kept(100);
    EXPECT_NE(kept.palette().color(QPalette::Window), kGrey);
}

TEST_F(ColorFormTest, EditsTurnYellowWhileTheyHaveTheFocus) {
    LookWindow<TKymColorForm> window;
    window.show();
    // Qt delivers focus events to a widget only while its window is active, so without this wait
    // the setFocus calls below could leave the colours unchanged.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* edit = window.child("edit");
    QWidget* masked = window.child("masked");
    QWidget* handled = window.child("handled");
    edit->setFocus();
    EXPECT_EQ(edit->palette().color(QPalette::Base), kYellow);
    // Moving on does two things at once: the edit being left goes back to white and the one being
    // entered turns yellow.
    masked->setFocus();
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(masked->palette().color(QPalette::Base), kYellow);
    handled->setFocus();
    EXPECT_EQ(masked->palette().color(QPalette::Base), kYellow) << "a masked edit keeps the yellow";
    EXPECT_EQ(handled->palette().color(QPalette::Base), QColor(Qt::white)) << "its own enter handling";
}

TEST_F(ColorFormTest, ComingBackToATranslatableWindowEntersItsControlAgain) {
    LookWindow<TTranslatable> window;
    ASSERT_NE(window.prevod(), nullptr);
    int shown = 0;
    // Connected before show(), otherwise the first showing would be missed and the count would
    // stay 0.
    QObject::connect(&window, &TTranslatable::FormShown, [&shown] { ++shown; });
    window.show();
    EXPECT_EQ(shown, 1);
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* edit = window.child("edit");
    edit->setFocus();
    QPalette p = edit->palette();
    // Removes the yellow by hand while the focus stays where it is, so the yellow found at the end
    // can come only from the activation that follows.
    p.setColor(QPalette::Base, Qt::white);
    edit->setPalette(p);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    // Lets work queued by the activation run before the colour is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->palette().color(QPalette::Base), kYellow);
}

}  // namespace
