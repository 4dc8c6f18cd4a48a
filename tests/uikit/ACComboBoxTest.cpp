/*
 * Checks how the combo box completes typed text from its items and how it selects by key or by
 * text. The tests send keys to the line edit and then read the text, the selection, the chosen key
 * and the number of OnMatch signals.
 */
#include "uikit/ACComboBox.h"

#include "QtPrinters.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The spy is declared after the box because it needs the finished object. The constructor ends
// without a selection or text and clears the spy, so signals raised while filling the box aren't
// counted.
struct Combo {
    TACComboBox box;
    QSignalSpy matches{&box, &TACComboBox::OnMatch};
    Combo() {
        box.AddItem(QStringLiteral("LJ"), QStringLiteral("Ljubljana"));
        box.AddItem(QStringLiteral("MB"), QStringLiteral("Maribor"));
        box.AddItem(QStringLiteral("CE"), QStringLiteral("Čakovec"));
        box.setCurrentIndex(-1);
        box.lineEdit()->clear();
        matches.clear();
    }
    QLineEdit& edit() { return *box.lineEdit(); }
    void type(const QString& keys) { QTest::keyClicks(&edit(), keys); }
};

TEST(ACComboBox, TypingCompletesFromTheItemsAndTakesBackWhatLeadsNowhere) {
    Combo c;
    c.type(QStringLiteral("m"));
    EXPECT_EQ(c.edit().text(), QStringLiteral("Maribor"));
    EXPECT_EQ(c.edit().selectedText(), QStringLiteral("aribor"));
    EXPECT_EQ(c.box.SelectedKey(), QStringLiteral("MB"));
    EXPECT_EQ(c.matches.count(), 1);

    // The selected "aribor" is what the next key replaces. That would give "Mx", which no item
    // begins with, so the text falls back to "M" and the caret stays behind it.
    c.type(QStringLiteral("x"));
    EXPECT_EQ(c.edit().text(), QStringLiteral("M")) << "x continues no item";
    EXPECT_EQ(c.edit().cursorPosition(), 1);
    EXPECT_FALSE(c.edit().hasSelectedText());

    c.type(QStringLiteral("aribor"));
    EXPECT_EQ(c.edit().selectedText(), QStringLiteral("Maribor")) << "the whole item typed: all selected";

    // End removes the selection first, so Backspace takes just the final "r" and not the whole
    // text.
    QTest::keyClick(&c.edit(), Qt::Key_End);
    QTest::keyClick(&c.edit(), Qt::Key_Backspace);
    EXPECT_EQ(c.edit().text(), QStringLiteral("Maribo")) << "Backspace never completes";
}

TEST(ACComboBox, ComparesWithTheCodePagesLetterCase) {
    Combo c;
    // The letter lies outside Latin-1, so the event is sent with its key code and text given
    // explicitly. A lower-case č has to find "Čakovec".
    QTest::sendKeyEvent(QTest::Click, &c.edit(), Qt::Key(0x10C), QStringLiteral("č"), Qt::NoModifier);
    EXPECT_EQ(c.edit().text(), QStringLiteral("Čakovec"));
    EXPECT_EQ(c.box.SelectedKey(), QStringLiteral("CE"));
}

// Nothing in either half matches an item: "zz" leads nowhere, and "m" is typed with completion
// off. The signal count therefore stays at 0 to the end.
TEST(ACComboBox, WithoutExactMatchAStrangeLetterStays) {
    Combo c;
    c.box.ExactMatch = false;
    c.type(QStringLiteral("zz"));
    EXPECT_EQ(c.edit().text(), QStringLiteral("zz"));
    c.box.AutoComplete = false;
    c.edit().clear();
    c.type(QStringLiteral("m"));
    EXPECT_EQ(c.edit().text(), QStringLiteral("m"));
    EXPECT_EQ(c.matches.count(), 0);
}

TEST(ACComboBox, SelectByKeyAndByText) {
    Combo c;
    c.box.SelectByKey(QStringLiteral("mb"));
    EXPECT_EQ(c.box.currentText(), QStringLiteral("Maribor"));
    EXPECT_EQ(c.matches.count(), 1);
    // An unknown key clears the selection instead of keeping Maribor, and no signal is sent, so
    // the count stays at 1.
    c.box.SelectByKey(QStringLiteral("XX"));
    EXPECT_EQ(c.box.currentIndex(), -1);
    EXPECT_EQ(c.box.SelectedKey(), QString());
    EXPECT_EQ(c.matches.count(), 1);

    c.edit().setText(QStringLiteral("lju"));
    c.box.SelectByText();
    EXPECT_EQ(c.edit().text(), QStringLiteral("Ljubljana"));
    EXPECT_EQ(c.edit().cursorPosition(), 0);
    EXPECT_EQ(c.matches.count(), 2);

    c.box.ClearItems();
    EXPECT_EQ(c.box.count(), 0);
    EXPECT_EQ(c.box.SelectedKey(), QString());
}

// This style has no line edit, so SelectByText() must cope with a null one and send nothing.
TEST(ACComboBox, ADropDownListNeverCompletes) {
    TACComboBox list(nullptr, TACComboBox::Style::DropDownList);
    list.AddItem(QStringLiteral("A"), QStringLiteral("Alfa"));
    QSignalSpy matches(&list, &TACComboBox::OnMatch);
    list.SelectByText();
    EXPECT_EQ(matches.count(), 0);
    EXPECT_EQ(list.lineEdit(), nullptr);
}

}  // namespace
