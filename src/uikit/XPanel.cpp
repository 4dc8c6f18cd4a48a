/*
 * Lays out a row of tool buttons built from text items and reports mouse releases over them.
 * BuildButtons makes one button per entry of Items in the same order, ParseItem turns the entry's
 * text into state, hint and caption, and layoutButtons divides the width whenever the buttons, a
 * margin or the size change. Changing Items alone shows nothing until BuildButtons or RefreshItems
 * is called. On a press the event filter stores the button's position in ClickedIndex, so a
 * handler of the later MouseUp can read it.
 */
#include "XPanel.h"

#include <QMouseEvent>
#include <QToolButton>

TXPanel::TXPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::HighlightedText));
    setPalette(p);
}

void TXPanel::setLeftMargin(int value) { m_margins[0] = value, layoutButtons(); }
void TXPanel::setRightMargin(int value) { m_margins[1] = value, layoutButtons(); }
void TXPanel::setTopMargin(int value) { m_margins[2] = value, layoutButtons(); }
void TXPanel::setBottomMargin(int value) { m_margins[3] = value, layoutButtons(); }

void TXPanel::BuildButtons() {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const QString& item : Items) {
        auto* button = new QToolButton(this);
        button->setFont(font());
        button->setFocusPolicy(Qt::NoFocus);
        button->installEventFilter(this);
        // MouseUp carries the button itself as sender here, but the panel when the release falls
        // outside an enabled button.
        connect(button, &QToolButton::released, this, [this, button] { Q_EMIT MouseUp(button); });
        ParseItem(*button, item);
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        m_buttons << button;
    }
    layoutButtons();
}

void TXPanel::RefreshItems() {
    // Stops at the shorter list, so items added since the last build get no button here.
    for (int i = 0; i < m_buttons.size() && i < Items.size(); ++i)
        ParseItem(*m_buttons[i], Items[i]);
}

void TXPanel::SetEnabled(bool value) {
    // Items marked with a leading "!" are passed over, so enabling the panel does not wake them.
    for (int i = 0; i < m_buttons.size(); ++i)
        if (!Items.value(i).startsWith(u'!'))
            m_buttons[i]->setEnabled(value);
    setEnabled(value);
}

// Parts are cut off from the end, the hint first, so a "!" inside the hint is not taken for the
// flat marker. "!F2-Novo!false{Nov zapis}" gives a disabled, raised button "F2-Novo" with the hint
// "Nov zapis".
void TXPanel::ParseItem(QToolButton& button, const QString& item) {
    QString text = item.left(255);
    button.setEnabled(!text.startsWith(u'!'));
    if (text.startsWith(u'!'))
        text.remove(0, 1);
    if (const qsizetype brace = text.indexOf(u'{'); brace >= 0) {
        const qsizetype close = text.indexOf(u'}', brace);
        // Without a closing brace the length is -1 and the hint runs to the end of the text.
        button.setToolTip(text.mid(brace + 1, close < 0 ? -1 : close - brace - 1));
        text.truncate(brace);
    }
    bool flat = true;
    if (const qsizetype bang = text.indexOf(u'!'); bang >= 0) {
        flat = text.mid(bang + 1).trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
        text.truncate(bang);
    }
    button.setAutoRaise(flat);
    button.setText(text);
}

void TXPanel::layoutButtons() {
    const int n = int(m_buttons.size());
    if (n == 0)
        return;
    const int inner = width() - LeftMargin() - RightMargin();
    const int w = inner / n;
    const int h = height() - TopMargin() - BottomMargin();
    int x = LeftMargin();
    for (int i = 0; i < n; ++i) {
        // The last button takes what the division leaves over. With a width of 200, margins of 3
        // and three buttons, inner is 194 and w is 64, so the last is 66 wide and ends at 197.
        const int buttonWidth = i == n - 1 ? inner - (n - 1) * w : w;
        m_buttons[i]->setGeometry(x, TopMargin(), buttonWidth, h);
        x += w;
    }
}

void TXPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutButtons();
}

void TXPanel::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    Q_EMIT MouseUp(this);
}

bool TXPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    // A disabled button takes no part: the mouse is the panel's, whose
    // mouse-up comes with the last pressed position.
    if (button && !button->isEnabled()) {
        if (event->type() == QEvent::MouseButtonRelease)
            Q_EMIT MouseUp(this);
        return QFrame::eventFilter(watched, event);
    }
    if (button && event->type() == QEvent::MouseButtonPress) {
        int index = 0;
        while (index < m_buttons.size() && !(m_buttons[index]->isEnabled() && m_buttons[index] == button))
            ++index;
        ClickedIndex = index;
    }
    return QFrame::eventFilter(watched, event);
}
