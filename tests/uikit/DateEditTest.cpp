/*
 * Checks the date field's typing, repair and shortcut keys, and the calendar that pops up for it.
 * The field keeps a fixed pattern of digits and dots while it is edited and judges the date only
 * when the focus leaves, so most tests move the focus to a second field before reading the result.
 * Window supplies that pair of fields, and Calendar adds a popup built on the date field. The
 * popup tests compare dates, cell numbers and rectangles, and check that the chosen date is
 * written back to the edit.
 */
#include "platform/Regional.h"
#include "uikit/CalPop.h"
#include "uikit/DateEdit.h"

#include "QtPrinters.h"
#include "ScriptedDialogPresenter.h"

#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Both fields are children of the window and are destroyed with it. The constructor waits for the
// window to become active, because the tests depend on real focus changes. It uses EXPECT_TRUE
// since GoogleTest's ASSERT macros can't be used in a constructor.
struct Window {
    QWidget window;
    TDateEdit* edit = new TDateEdit(&window);
    QLineEdit* other = new QLineEdit(&window);
    Window() {
        window.resize(300, 100);
        edit->setGeometry(10, 10, 120, 24);
        other->setGeometry(10, 50, 120, 24);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // Moves the focus away first, so that setFocus() is a real entry and the field holds the new
    // text at that moment. The caret is placed last, because entering the field may move it.
    void enterWith(const QString& text, int caret = 0) {
        other->setFocus();
        edit->setEditText(text);
        edit->setFocus();
        edit->setCursorPosition(caret);
    }
};

const QString blank = QStringLiteral("  .  .    ");

// A digit replaces the character at the caret and steps over a dot. At caret 2 the 7 skips the dot
// and overwrites the 0 of the month, giving "01.71.2024" with the caret at 4; the impossible month
// is left alone until the focus leaves. A typed dot completes a single digit, so "5." becomes
// "05.", and at the end of the pattern a digit is ignored.
TEST(DateEdit, TypesInOverwriteStyleInsideThePattern) {
    const struct {
        const char* start;
        int caret;
        const char* keys;
        const char* text;
        int caretAfter;
    } cases[] = {
        {"  .  .    ", 0, "25122023", "25.12.2023", 10}, {"  .  .    ", 0, "5.", "05.  .    ", 3},
        {"  .  .    ", 0, "5.3.", "05.03.    ", 6},      {"01.01.2024", 2, "7", "01.71.2024", 4},
        {"01.01.2024", 10, "7", "01.01.2024", 10},
    };
    Window w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        w.enterWith(QString::fromUtf8(c.start), c.caret);
        QTest::keyClicks(w.edit, QString::fromUtf8(c.keys));
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(w.edit->cursorPosition(), c.caretAfter);
    }
}

// The two keys differ. Delete pulls the later digits forward across the dots: 25122023 without its
// first digit is 5122023, shown as "51.22.023 ". Backspace leaves a blank in place and moves
// nothing; from caret 3 it passes the dot and blanks the 5. With a selection it blanks the digits
// in it and keeps the dot.
TEST(DateEdit, DeleteAndBackspaceKeepTheSeparators) {
    Window w;
    w.enterWith(QStringLiteral("25.12.2023"), 0);
    QTest::keyClick(w.edit, Qt::Key_Delete);
    EXPECT_EQ(w.edit->text(), QStringLiteral("51.22.023 "));
    EXPECT_EQ(w.edit->cursorPosition(), 0);

    w.enterWith(QStringLiteral("25.12.2023"), 3);
    QTest::keyClick(w.edit, Qt::Key_Backspace);
    EXPECT_EQ(w.edit->text(), QStringLiteral("2 .12.2023"));
    EXPECT_EQ(w.edit->cursorPosition(), 1);

    w.enterWith(QStringLiteral("25.12.2023"), 0);
    w.edit->setSelection(0, 4);
    QTest::keyClick(w.edit, Qt::Key_Backspace);
    EXPECT_EQ(w.edit->text(), QStringLiteral("  . 2.2023"));
}

// A part that is too large goes down to the highest possible value and one that is too small goes
// up to 1. The limit for the day depends on month and year: 31.02.2023 becomes 28.02.2023. A month
// left blank becomes January.
TEST(DateEdit, RepairsAnImpossibleDateOnLeaving) {
    const struct {
        const char* typed;
        const char* repaired;
    } cases[] = {
        {"31.04.2024", "30.04.2024"}, {"15.13.2024", "15.12.2024"}, {"31.02.2023", "28.02.2023"},
        {"00.05.2024", "01.05.2024"}, {"5 .  .2024", "05.01.2024"},
    };
    Window w;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        w.enterWith(QString::fromUtf8(c.typed));
        w.other->setFocus();
        EXPECT_EQ(w.edit->text(), QString::fromUtf8(c.repaired));
    }
    w.enterWith(blank);
    w.other->setFocus();
    EXPECT_EQ(w.edit->text(), blank) << "a blank pattern stays blank";
    EXPECT_FALSE(w.edit->DateValue().isValid());
}

// The click goes through the window's handle, so the focus arrives together with the mouse press.
// The last position, 110, lies inside the 120-pixel field but beyond the 105 pixels left once the
// search button appears. In each case the typing has to begin at the first digit.
TEST(DateEdit, AClickAnywhereIntoABlankDateStartsAtTheDay) {
    Window w;
    w.edit->ClearDate();
    for (int x : {2, 30, 60, 110}) {
        SCOPED_TRACE(x);
        w.edit->ClearDate();
        w.other->setFocus();
        // As the window system delivers the click, at that point of the field.
        QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, {},
                          w.edit->mapTo(&w.window, QPoint(x, w.edit->height() / 2)));
        ASSERT_TRUE(w.edit->hasFocus());
        QTest::keyClicks(w.edit, QStringLiteral("01012023"));
        EXPECT_EQ(w.edit->text(), QStringLiteral("01.01.2023"));
        w.other->setFocus();
        EXPECT_EQ(w.edit->DateValue(), QDate(2023, 1, 1));
    }
}

// Repair alone would turn " 0.10.1202" into 1 October 1202. The year rules that out, so the field
// goes back to the text it had on entering, whether that was blank or a date.
TEST(DateEdit, ATextThatIsNoDateAfter1899IsNeverTakenOnLeaving) {
    Window w;
    for (const char* held : {"  .  .    ", "05.03.2024"}) {
        SCOPED_TRACE(held);
        w.enterWith(QString::fromLatin1(held));
        w.edit->setEditText(QStringLiteral(" 0.10.1202"));
        w.other->setFocus();
        EXPECT_EQ(w.edit->text(), QString::fromLatin1(held)) << "what it held on entering";
        EXPECT_NE(w.edit->DateValue(), QDate(1202, 10, 1));
    }
}

// V gives yesterday, D today, and the keypad's plus adds a day to the date shown. The keypad's
// asterisk asks for a number of days: 25.12.2023 plus 10 crosses the year's end to 04.01.2024. An
// answer that isn't a number brings a message and leaves the date unchanged.
TEST(DateEdit, ShortCutKeys) {
    ScriptedDialogPresenter dialogs;
    Window w;
    const QDate today = QDate::currentDate();
    w.enterWith(QStringLiteral("25.12.2023"), 4);
    QTest::keyClick(w.edit, Qt::Key_V);
    EXPECT_EQ(w.edit->DateValue(), today.addDays(-1));
    EXPECT_EQ(w.edit->cursorPosition(), 0);
    QTest::keyClick(w.edit, Qt::Key_D);
    EXPECT_EQ(w.edit->DateValue(), today);
    QTest::keyClick(w.edit, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(w.edit->DateValue(), today.addDays(1));

    w.enterWith(QStringLiteral("25.12.2023"));
    dialogs.inputs = {QStringLiteral("10")};
    QTest::keyClick(w.edit, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(w.edit->text(), QStringLiteral("04.01.2024"));
    EXPECT_EQ(dialogs.shown.last().caption, QStringLiteral("Izračun datuma..."));

    dialogs.inputs = {QStringLiteral("deset")};
    QTest::keyClick(w.edit, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(w.edit->text(), QStringLiteral("04.01.2024"));
    EXPECT_EQ(dialogs.texts().last(),
              QStringLiteral("Vpisati morate število dni (pozitivno ali negativno celo število)!"));

    w.enterWith(QStringLiteral("25.12.2023"), 4);
    QTest::keyClicks(w.edit, QStringLiteral("9"));
    // The 9 has just turned 25.12.2023 into 25.19.2023; Esc brings back the text the field had on
    // entering.
    QTest::keyClick(w.edit, Qt::Key_Escape);
    EXPECT_EQ(w.edit->text(), QStringLiteral("25.12.2023"));

    w.edit->AllowEdit = false;
    w.enterWith(QStringLiteral("25.12.2023"), 0);
    QTest::keyClicks(w.edit, QStringLiteral("1d"));
    QTest::keyClick(w.edit, Qt::Key_J);
    EXPECT_EQ(w.edit->text(), QStringLiteral("25.12.2023")) << "AllowEdit off: nothing changes";
}

// The button takes its 15 pixels from the field: 120 becomes 105, and the button starts at 10 +
// 105 = 115. It exists only during the focus, so its pointer mustn't be kept after leaving.
TEST(DateEdit, ShowsTheSearchButtonWhileItHasTheFocus) {
    Window w;
    w.edit->setFocus();
    ASSERT_NE(w.edit->searchButton(), nullptr);
    EXPECT_EQ(w.edit->width(), 105);
    EXPECT_EQ(w.edit->searchButton()->geometry(), QRect(115, 10, 15, 24));
    EXPECT_EQ(w.edit->searchButton()->text(), QStringLiteral("?"));
    w.other->setFocus();
    EXPECT_EQ(w.edit->searchButton(), nullptr);
    EXPECT_EQ(w.edit->width(), 120);
    EXPECT_EQ(w.edit->yearType(), TDateEdit::YearType::ytFourDigit);
    // Two year digits shorten the pattern from 10 characters to 8.
    w.edit->setYearType(TDateEdit::YearType::ytTwoDigit);
    EXPECT_EQ(w.edit->text().size(), 8);
}

// The calendar opened on a date edit showing `date`.
struct Calendar {
    // Declared before pop so that it is destroyed after it; the popup is built on this window's
    // edit.
    Window w;
    std::unique_ptr<TfrmCalPop> pop;
    explicit Calendar(const QDate& date) {
        w.edit->setDateValue(date);
        pop = std::make_unique<TfrmCalPop>(w.edit);
    }
};

// A month step keeps the day number and lets a day that doesn't exist run over into the following
// month: 31 January 2023 leads to "31 February", which is 3 March, or 2 March in a leap year. Year
// steps treat 29 February alike and land on 1 March. Left goes back a day and Up a week.
TEST(CalendarPopup, MovesWithTheKeys) {
    const struct {
        QDate from;
        Qt::Key key;
        QDate to;
    } cases[] = {
        {QDate(2023, 1, 31), Qt::Key_PageDown, QDate(2023, 3, 3)},
        {QDate(2024, 1, 31), Qt::Key_PageDown, QDate(2024, 3, 2)},
        {QDate(2023, 3, 15), Qt::Key_Home, QDate(2024, 3, 15)},
        {QDate(2024, 2, 29), Qt::Key_Home, QDate(2025, 3, 1)},
        {QDate(2024, 2, 29), Qt::Key_End, QDate(2023, 3, 1)},
        {QDate(2024, 1, 10), Qt::Key_PageUp, QDate(2023, 12, 10)},
        {QDate(2024, 3, 10), Qt::Key_PageUp, QDate(2024, 2, 10)},
        {QDate(2024, 3, 1), Qt::Key_Left, QDate(2024, 2, 29)},
        {QDate(2024, 3, 1), Qt::Key_Up, QDate(2024, 2, 23)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        Calendar cal(c.from);
        QTest::keyClick(cal.pop.get(), c.key);
        EXPECT_EQ(cal.pop->currentDate(), c.to);
    }
}

TEST(CalendarPopup, LaysOutTheMonthMondayFirstAndWritesTheChosenDateBack) {
    Calendar cal(QDate(2024, 2, 10));  // 1 February 2024 is a Thursday
    TfrmCalPop& pop = *cal.pop;
    // The expected geometry is expressed in the popup's own units, so it doesn't depend on the
    // font. Seven columns of 3 units make 21, and two rows above six weeks make 8.
    const int u = pop.cellUnit(), h = pop.rowHeight();
    EXPECT_EQ(pop.size(), QSize(21 * u + 8, 8 * h + 4 + 18)) << "the 6-point measures and the close button's row";
    EXPECT_EQ(pop.cellText(3), QStringLiteral("  "));
    // Cells count from 1 at the first Monday. With the 1st on a Thursday the cell is the day plus
    // 3, so the 10th is cell 13, the 29th cell 32, and cell 20, clicked below, is the 17th.
    EXPECT_EQ(pop.cellText(4), QStringLiteral("1"));
    EXPECT_EQ(pop.cellText(32), QStringLiteral("29"));
    EXPECT_EQ(pop.currentCell(), 13);
    EXPECT_EQ(pop.cellRect(1), QRect(4, 2 * h + 2, 3 * u, h));

    QTest::mouseClick(&pop, Qt::LeftButton, {}, pop.cellRect(2).center());
    EXPECT_EQ(pop.currentDate(), QDate(2024, 2, 10)) << "a blank cell changes nothing";
    EXPECT_EQ(pop.result(), 0);

    QTest::mouseClick(&pop, Qt::LeftButton, {}, pop.cellRect(20).center());
    EXPECT_EQ(pop.result(), QDialog::Accepted);
    EXPECT_EQ(cal.w.edit->text(), QStringLiteral("17.02.2024"));
}

TEST(CalendarPopup, NothingOverlapsInAnyMonth) {
    Calendar cal(QDate(2024, 9, 30));  // September 2024: six weeks, the longest month name
    TfrmCalPop& pop = *cal.pop;
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        // Day 28 exists in every month, so no step spills into the next one. The distance is
        // counted from the date currently shown and is negative for the first move, from September
        // back to January.
        pop.moveDays(int(pop.currentDate().daysTo(QDate(2024, month, 28))));
        for (int cell = 1; cell <= 42; ++cell)
            EXPECT_FALSE(pop.closeButtonRect().intersects(pop.cellRect(cell)))
                << "the close button covers cell " << cell;
        EXPECT_TRUE(pop.rect().contains(pop.closeButtonRect()));
        const QRect title = pop.titleTextRect();
        EXPECT_GE(title.left(), 36) << "clear of the previous-month arrow";
        EXPECT_LE(title.right(), 21 * pop.cellUnit() - 28) << "clear of the next-month arrow";
    }
}

TEST(CalendarPopup, OpensBelowTheEditOrAboveItNearTheBottomAndOnTodayForBadText) {
    Window w;
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    TfrmCalPop below(w.edit);
    EXPECT_EQ(below.y(), w.edit->mapToGlobal(QPoint(0, 0)).y() + w.edit->height());

    // Leaves 60 pixels below the window's top edge, too little for the popup under the field, so
    // it has to open above. The short wait lets the move take effect before the position is read.
    w.window.move(0, screen.height() - 60);
    QTest::qWait(1);
    QLineEdit plain(&w.window);
    plain.setGeometry(10, 10, 100, 24);
    plain.setText(QStringLiteral("ni datum"));
    TfrmCalPop above(&plain);
    EXPECT_EQ(above.y(), plain.mapToGlobal(QPoint(0, 0)).y() - above.height());
    EXPECT_EQ(above.currentDate(), QDate::currentDate());
    // The popup also serves a plain QLineEdit, whose text here is no date. It then starts on
    // today, and Return writes that date in the system's regional format.
    QTest::keyClick(&above, Qt::Key_Return);
    EXPECT_EQ(plain.text(), Regional::system().dateToStr(QDate::currentDate()));
}

}  // namespace
