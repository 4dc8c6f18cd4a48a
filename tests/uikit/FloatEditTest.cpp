/*
 * Plays keystrokes and focus changes against a TFloatEdit in a shown window and checks its text,
 * selection and value. The edit remembers its value when the focus enters, and both Esc and a
 * refused entry fall back to it, so most tests here first move the focus away, set a value and
 * come back. The last test needs no window, since it only calls setters and getters. Where a
 * message may appear, a ScriptedDialogPresenter is created first and its record compared
 * afterwards.
 */
#include "uikit/FloatEdit.h"

#include "QtPrinters.h"
#include "ScriptedDialogPresenter.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with the edit and a second control to move the focus to.
struct Window {
    QWidget window;
    // Both edits are children of the window and go with it, so `window` has to stay declared
    // before them.
    TFloatEdit* edit = new TFloatEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // Without an active window the edit would not get the keyboard focus, and the focus tests
        // would check nothing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }
    void clearAndType(const QString& keys) {
        // clear() does not move the focus, so the value remembered on entering survives it; the
        // Esc test depends on that.
        edit->clear();
        QTest::keyClicks(edit, keys);
    }
};

TEST(FloatEdit, FiltersKeysIntoAWellFormedNumber) {
    const struct {
        const char* keys;
        int digits;
        double min;
        const char* text;
    } cases[] = {
        {"1,234", 2, -1, "1,23"}, {",5", 2, -1, "0,5"}, {"-7", 2, -1, "-7"},
        {"-", 2, 0, ""},          {"1,5", 0, -1, "15"}, {"12a3", 2, -1, "123"},
        {"1,2,3", 2, -1, "1,23"}, {"1.5", 2, -1, "15"}, {"5-", 2, -1, "5"},
    };
    Window w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // One edit serves all the cases, so both limits are set again before each typing. With 0
        // digits the separator is refused and "1,5" becomes "15"; with a minimum of 0 the minus is
        // refused.
        w.edit->setDigits(c.digits);
        w.edit->setMin(c.min);
        w.clearAndType(QString::fromUtf8(c.keys));
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.text));
    }
}

TEST(FloatEdit, SeparatorAndMinusAloneBecomeZeroWithTheZeroSelected) {
    Window w;
    w.clearAndType(QStringLiteral(","));
    EXPECT_EQ(w.edit->text(), QStringLiteral("0,0"));
    // Position 2 in "0,0" is the zero after the separator. It is selected, so the 5 typed next
    // replaces it and gives "0,5".
    EXPECT_EQ(w.edit->selectionStart(), 2);
    QTest::keyClicks(w.edit, QStringLiteral("5"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("0,5"));
    w.clearAndType(QStringLiteral("-"));
    EXPECT_EQ(w.edit->text(), QStringLiteral("-0"));
    EXPECT_EQ(w.edit->selectedText(), QStringLiteral("0"));
}

TEST(FloatEdit, EscRestoresTheValueOfTheMomentOfEntering) {
    Window w;
    w.other->setFocus();
    // Set while the focus is elsewhere, so that 12.5 is already there when the edit is entered and
    // becomes the value Esc returns to.
    w.edit->setValue(12.5);
    w.edit->setFocus();
    w.clearAndType(QStringLiteral("99"));
    QTest::keyClick(w.edit, Qt::Key_Escape);
    EXPECT_EQ(w.edit->text(), QStringLiteral("12,50"));
    EXPECT_EQ(w.edit->selectedText(), QStringLiteral("12,50"));
}

TEST(FloatEdit, LeavingFormatsOrReturnsToTheEnteredValue) {
    ScriptedDialogPresenter dialogs;
    Window w;
    w.edit->setMax(100);
    w.other->setFocus();
    w.edit->setValue(5);
    w.edit->setFocus();
    w.clearAndType(QStringLiteral("7,5"));
    w.other->setFocus();
    EXPECT_EQ(w.edit->text(), QStringLiteral("7,50"));

    w.edit->setFocus();
    w.clearAndType(QStringLiteral("150"));
    // 150 is over the maximum of 100, so leaving puts back 7,50, the value at this entering, not
    // the 5 from the first one.
    w.other->setFocus();
    EXPECT_EQ(w.edit->text(), QStringLiteral("7,50"));
    // The focus returns only once events are processed. The typing after the next step relies on
    // it, as it does not set the focus again.
    QTest::qWait(10);
    EXPECT_TRUE(w.edit->hasFocus()) << "the focus goes back into the edit";
    EXPECT_TRUE(dialogs.shown.isEmpty()) << "the default message stays silent";

    w.edit->ErrorMessage = QStringLiteral("Vrednost mora biti med 0 in 100.");
    w.clearAndType(QStringLiteral("150"));
    w.other->setFocus();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Vrednost mora biti med 0 in 100.")});
}

TEST(FloatEdit, ValueReadingAndWritingRules) {
    ScriptedDialogPresenter dialogs;
    TFloatEdit edit;
    edit.setMin(0);
    edit.setValue(-5);
    EXPECT_EQ(edit.text(), QStringLiteral("-5,00")) << "a bound of 0 does not limit writes";
    EXPECT_EQ(edit.Value(), 0) << "but reading is limited";
    edit.setText(QStringLiteral("abc"));
    EXPECT_EQ(edit.Value(), 0) << "text that does not convert reads as Min";
    // Changing the digits writes the text anew from the value: "abc" reads as 0 and becomes
    // "0,000".
    edit.setDigits(3);
    EXPECT_EQ(edit.text(), QStringLiteral("0,000"));
    // -1 lies below the minimum of 0, so it is refused with a message and Max() reads 0.
    edit.setMax(-1);
    EXPECT_EQ(edit.Max(), 0);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Max-Value has to be greater than or equal to Min-Value !")});
}

}  // namespace
