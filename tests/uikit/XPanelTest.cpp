/*
 * Checks how TXPanel turns its Items into a row of tool buttons and how it reports mouse clicks.
 * The tests fill Items and then call BuildButtons, which creates the buttons; later changes to an
 * item reach them through RefreshItems. Clicks on the panel and on its buttons both arrive as the
 * panel's MouseUp signal, with ClickedIndex telling which button was pressed last.
 */
#include "uikit/XPanel.h"

#include "QtPrinters.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(XPanel, SixButtonsShareTheWidthAndTheLastTakesTheRest) {
    TXPanel panel;
    // Less the margins, 635 pixels are shared by six: 105 each, and the 5 left over go to the
    // last, which is 110 wide and ends at 637, the right margin.
    panel.resize(639, 30);
    for (auto setter :
         {&TXPanel::setLeftMargin, &TXPanel::setRightMargin, &TXPanel::setTopMargin, &TXPanel::setBottomMargin})
        (panel.*setter)(2);
    panel.Items = {QStringLiteral("F1-Pomoč"), QStringLiteral("F2-Novo"),   QStringLiteral("F3-Spremeni"),
                   QStringLiteral("F9-Start"), QStringLiteral("DEL-Briši"), QStringLiteral("ESC-Izhod")};
    panel.BuildButtons();
    ASSERT_EQ(panel.buttons().size(), 6);
    const int lefts[] = {2, 107, 212, 317, 422, 527};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel.buttons()[i]->geometry(), QRect(lefts[i], 2, i == 5 ? 110 : 105, 26));
    }
    // Qt holds back the resize event of a hidden widget until it is shown, so the panel must be
    // visible for the next resize to lay out at once. Then 335 / 6 gives 55, the last starts at 2
    // + 5 * 55 = 277 and takes the remaining 60.
    panel.show();
    panel.resize(339, 30);
    EXPECT_EQ(panel.buttons()[5]->geometry(), QRect(277, 2, 60, 26)) << "laid out again on resize";
}

TEST(XPanel, ItemSyntax) {
    TXPanel panel;
    panel.resize(400, 30);
    // A leading '!' disables the button and braces hold its tooltip. A trailing "!false" turns
    // autoRaise off; the word after '!' may have spaces around it and any case, and none of these
    // marks stay in the text.
    panel.Items = {QStringLiteral("!F2-Novo"), QStringLiteral("F3-Spremeni{Spremeni poročilo}"),
                   QStringLiteral("F4-Tiskaj!false"), QStringLiteral("F5-Odpri! TRUE {Odpre datoteko}")};
    panel.BuildButtons();
    const auto& b = panel.buttons();
    EXPECT_FALSE(b[0]->isEnabled());
    EXPECT_EQ(b[0]->text(), QStringLiteral("F2-Novo"));
    EXPECT_EQ(b[1]->text(), QStringLiteral("F3-Spremeni"));
    EXPECT_EQ(b[1]->toolTip(), QStringLiteral("Spremeni poročilo"));
    EXPECT_TRUE(b[1]->autoRaise());
    EXPECT_EQ(b[2]->text(), QStringLiteral("F4-Tiskaj"));
    EXPECT_FALSE(b[2]->autoRaise());
    EXPECT_TRUE(b[3]->autoRaise());
    EXPECT_EQ(b[3]->text(), QStringLiteral("F5-Odpri"));

    panel.SetEnabled(false);
    panel.SetEnabled(true);
    EXPECT_FALSE(b[0]->isEnabled()) << "an item with '!' stays disabled";
    EXPECT_TRUE(b[1]->isEnabled());

    // `b` still refers to the panel's list, so this also shows that a refresh changes the text
    // without adding buttons.
    panel.Items[1] = QStringLiteral("F3-Change");
    panel.RefreshItems();
    EXPECT_EQ(b[1]->text(), QStringLiteral("F3-Change"));
    EXPECT_EQ(panel.buttons().size(), 4);
}

TEST(XPanel, MouseUpReportsTheLastPressedButton) {
    TXPanel panel;
    panel.resize(400, 30);
    panel.Items = {QStringLiteral("F1-Pomoč"), QStringLiteral("!F2-Novo"), QStringLiteral("F3-Spremeni")};
    panel.BuildButtons();
    panel.show();
    QSignalSpy ups(&panel, &TXPanel::MouseUp);

    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(1, 1));  // the margin
    EXPECT_EQ(ups.count(), 1);
    // No button has been pressed yet, so the index is still 0 although the click missed them all.
    EXPECT_EQ(panel.ClickedIndex, 0);

    QTest::mouseClick(panel.buttons()[2], Qt::LeftButton);
    EXPECT_EQ(panel.ClickedIndex, 2);
    EXPECT_EQ(ups.count(), 2);
    // The signal's first argument is the object clicked: the button here, the panel itself for a
    // click that no button takes.
    EXPECT_EQ(ups.last().at(0).value<QObject*>(), panel.buttons()[2]);

    // On the disabled button itself, as the window system delivers the click: the button
    // takes no part and the panel's mouse-up comes with the last pressed position.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QToolButton* disabled = panel.buttons()[1];
    ASSERT_FALSE(disabled->isEnabled());
    const QPoint onDisabled = disabled->mapTo(&panel, disabled->rect().center());
    ASSERT_EQ(panel.childAt(onDisabled), disabled);
    // Sent to the window rather than to a widget, so that Qt itself picks the receiver. The panel
    // is the top-level window, so its coordinates are the window's too.
    QTest::mouseClick(panel.windowHandle(), Qt::LeftButton, {}, onDisabled);
    EXPECT_EQ(ups.count(), 3);
    EXPECT_EQ(ups.last().at(0).value<QObject*>(), &panel);
    EXPECT_EQ(panel.ClickedIndex, 2) << "a disabled button leaves the last position";
}

TEST(XPanel, APanelWithoutItemsGetsNoButtons) {
    TXPanel panel;
    panel.resize(100, 20);
    // With no items there is nothing to share the width among, and the call must still return
    // normally.
    panel.BuildButtons();
    EXPECT_TRUE(panel.buttons().isEmpty());
}

}  // namespace
