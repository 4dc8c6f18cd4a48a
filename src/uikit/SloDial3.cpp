/*
 * Builds a message box and a one-line input box, laid out by hand in units of the dialog font, and
 * runs them through the current DialogPresenter. Each form is complete when its constructor
 * returns, so a presenter can read its texts and default answer without showing it. The button
 * table ties a flag to an object name, a caption and a result; clicking such a button ends the
 * dialog with that result, which the presenter hands back to the free functions at the end. Those
 * functions own the form and destroy it on return, so a presenter must not keep a reference to it.
 */
#include "SloDial3.h"

#include "DialogPresenter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

namespace {

// Windows MulDiv: n * base / d, rounded to the nearest integer.
int mulDiv(int n, int base, int d) {
    // Widened before multiplying, so the product cannot overflow an int.
    const long long product = static_cast<long long>(n) * base;
    // Division truncates towards zero, so half the divisor is added with the sign of the product:
    // 10 * 7 / 4 gives 72 / 4 = 18, and -10 gives -72 / 4 = -18. This holds for a positive d.
    return static_cast<int>((product + (product >= 0 ? d / 2 : -d / 2)) / d);
}

struct ButtonSpec {
    MessageButton button;
    const char* name;
    const char* caption;
    int result;
};

// The row order is the left-to-right order of the buttons. The second column becomes the object
// name by which renameButton and ShowMessage find a button, so changing it breaks those lookups.
const ButtonSpec kButtons[] = {
    {MessageButton::Yes, "Yes", "&Da", mrYes},
    {MessageButton::No, "No", "&Ne", mrNo},
    {MessageButton::OK, "OK", "&V redu", mrOk},
    {MessageButton::Cancel, "Cancel", "&Prekliči", mrCancel},
    {MessageButton::Abort, "Abort", "P&rekini", mrAbort},
    {MessageButton::Retry, "Retry", "P&onovi", mrRetry},
    {MessageButton::Ignore, "Ignore", "Pr&ezri", mrIgnore},
    {MessageButton::All, "All", "&Vse", mrAll},
    {MessageButton::Help, "Help", "Po&moč", mrNone},
};

QStyle::StandardPixmap iconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning:
            return QStyle::SP_MessageBoxWarning;
        case MessageKind::Error:
            return QStyle::SP_MessageBoxCritical;
        case MessageKind::Information:
            return QStyle::SP_MessageBoxInformation;
        case MessageKind::Confirmation:
            return QStyle::SP_MessageBoxQuestion;
        case MessageKind::Custom:
            break;
    }
    return QStyle::SP_CustomBase;
}

// Texts of the system end lines with a carriage return.
QString displayText(QString text) {
    // The pair must go first; otherwise "a\r\nb" would end up with two line breaks instead of one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QSize screenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the layout still needs a size to wrap and centre against.
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

// Reads the window's own size, so it must be called after the window has been sized.
void centreOnScreen(QWidget& window) {
    const QSize screen = screenSize();
    window.move(screen.width() / 2 - window.width() / 2, screen.height() / 2 - window.height() / 2);
}

}  // namespace

DialogUnits DialogUnits::of(const QFont& font) {
    const QFontMetrics metrics(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The mean width of the 52 letters, cut to whole pixels: a total advance of 370 gives 7.
    return {metrics.horizontalAdvance(alphabet) / 52, metrics.height()};
}

// With charWidth 7, a button of 50 units is (350 + 2) / 4 = 88 pixels wide.
int DialogUnits::x(int n) const { return mulDiv(n, charWidth, 4); }
int DialogUnits::y(int n) const { return mulDiv(n, charHeight, 8); }

QString MessageCaption(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning:
            return QStringLiteral("Opozorilo");
        case MessageKind::Error:
            return QStringLiteral("Napaka");
        case MessageKind::Information:
            return QStringLiteral("Informacija");
        case MessageKind::Confirmation:
            return QStringLiteral("Potrditev");
        case MessageKind::Custom:
            break;
    }
    return QCoreApplication::applicationName();
}

// Works in a fixed order: measure the text, derive the client size from text, icon and buttons,
// then place the children. The form has no parent, so its creator must delete it.
TMessageForm::TMessageForm(const QString& text, MessageKind kind, MessageButtons buttons)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_text(text),
      m_kind(kind),
      m_buttons(buttons) {
    setObjectName(QStringLiteral("TMessageForm"));
    setWindowTitle(MessageCaption(kind));
    const DialogUnits u = DialogUnits::of(font());
    const int hMargin = u.x(8), vMargin = u.y(8), hSpacing = u.x(10), vSpacing = u.y(10);
    const int buttonWidth = u.x(50), buttonHeight = u.y(14), buttonSpacing = u.x(4);

    const QString shown = displayText(text);
    // The text wraps at half the screen width; the zero height of the rectangle does not limit the
    // measured height.
    const QRect textRect = shown.isEmpty() ? QRect()
                                           : QFontMetrics(font()).boundingRect(QRect(0, 0, screenSize().width() / 2, 0),
                                                                               Qt::TextWordWrap, shown);
    // right() is the last pixel inside the rectangle, so 199 means a width of 200.
    const int textWidth = shown.isEmpty() ? 0 : textRect.right() + 1;
    const int fullTextHeight = shown.isEmpty() ? 0 : textRect.bottom() + 1;
    // A long text (many failed statements) scrolls, so the buttons stay on the screen.
    const int textHeight = qMin(fullTextHeight, screenSize().height() * 3 / 5);
    const bool scrolls = textHeight < fullTextHeight;
    // Extra width for the scroll bar, so that it does not cover the ends of the lines.
    const int scrollBar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 : 0;
    const bool hasIcon = kind != MessageKind::Custom;
    int iconTextWidth = textWidth + scrollBar, iconTextHeight = textHeight;
    if (hasIcon) {
        iconTextWidth += 32 + hSpacing;
        iconTextHeight = qMax(iconTextHeight, 32);
    }

    int count = 0;
    for (const ButtonSpec& b : kButtons)
        count += buttons.testFlag(b.button) ? 1 : 0;
    // There is one gap fewer than buttons: three of 88 pixels with gaps of 7 take 278. Zero
    // buttons are handled apart, or the width would be negative.
    const int groupWidth = count == 0 ? 0 : count * buttonWidth + (count - 1) * buttonSpacing;
    const int clientWidth = qMax(iconTextWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    setFixedSize(clientWidth, clientHeight);
    centreOnScreen(*this);

    if (hasIcon) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(hMargin, vMargin, 32, 32);
        image->setPixmap(style()->standardIcon(iconOf(kind)).pixmap(32, 32));
    }
    auto* message = new QLabel(shown, this);
    message->setObjectName(QStringLiteral("Message"));
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    message->setContentsMargins(0, 0, 0, 0);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The subtraction leaves the space taken by the icon and its gap, or nothing without an icon,
    // so the text starts at the left margin in that case.
    const QRect textPlace(iconTextWidth - textWidth - scrollBar + hMargin, vMargin, textWidth + scrollBar, textHeight);
    if (scrolls) {
        auto* scroller = new QScrollArea(this);
        scroller->setObjectName(QStringLiteral("MessageScroller"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The label keeps its full height inside the lower scroll area, which takes over its
        // ownership.
        message->setFixedSize(textWidth, fullTextHeight);
        scroller->setWidget(message);
        scroller->setGeometry(textPlace);
    } else {
        message->setGeometry(textPlace);
    }

    // If none of the three was requested, no button matches, m_default stays null and Enter has no
    // default button to press.
    const MessageButton defaultButton = buttons.testFlag(MessageButton::OK)    ? MessageButton::OK
                                        : buttons.testFlag(MessageButton::Yes) ? MessageButton::Yes
                                                                               : MessageButton::Retry;
    // For Yes and No the cancel button is No; a lone OK serves as both default and cancel button.
    const MessageButton cancelButton = buttons.testFlag(MessageButton::Cancel) ? MessageButton::Cancel
                                       : buttons.testFlag(MessageButton::No)   ? MessageButton::No
                                                                               : MessageButton::OK;
    int x = (clientWidth - groupWidth) / 2;
    const int y = iconTextHeight + vMargin + vSpacing;
    for (const ButtonSpec& spec : kButtons) {
        if (!buttons.testFlag(spec.button))
            continue;
        auto* button = new QPushButton(QString::fromUtf8(spec.caption), this);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        // An auto-default button would become the default on getting the focus; this keeps Enter
        // on the one chosen above.
        button->setAutoDefault(false);
        button->setProperty("ModalResult", spec.result);
        if (spec.button == defaultButton) {
            button->setDefault(true);
            m_default = button;
        }
        if (spec.button == cancelButton)
            m_cancel = button;
        const int result = spec.result;
        // Help is not connected to done(), so clicking it leaves the dialog open.
        if (spec.button != MessageButton::Help)
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        x += buttonWidth + buttonSpacing;
    }
    if (m_default)
        m_default->setFocus();
}

int TMessageForm::defaultResult() const { return m_default ? m_default->property("ModalResult").toInt() : mrNone; }

// The base class would finish with 0, which here is mrNone.
void TMessageForm::reject() { done(mrCancel); }

// Does nothing if the button was not requested. The width stays as the constructor set it, so a
// longer caption gets no more room.
void TMessageForm::renameButton(MessageButton button, const QString& caption) {
    for (const ButtonSpec& spec : kButtons)
        if (spec.button == button)
            if (auto* shown = findChild<QPushButton*>(QString::fromLatin1(spec.name), Qt::FindDirectChildrenOnly))
                shown->setText(caption);
}

// Escape clicks the cancel button instead of reaching QDialog, which would call reject(): a Yes/No
// question thus gives mrNo on Escape but mrCancel from the close box. Without a cancel button, as
// with Abort and Retry alone, Escape is swallowed.
void TMessageForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancel)
            m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

TInputQueryForm::TInputQueryForm(const QString& caption, const QString& prompt, const QString& value)
    : QDialog(nullptr,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("TInputQueryForm"));
    setWindowTitle(caption);
    const DialogUnits u = DialogUnits::of(font());
    setFixedSize(u.x(180), u.y(63));
    centreOnScreen(*this);

    m_prompt = new QLabel(displayText(prompt), this);
    m_prompt->setObjectName(QStringLiteral("Prompt"));
    m_prompt->move(u.x(8), u.y(8));
    m_prompt->adjustSize();

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit"));
    // A longer initial value is cut to this length when it is set below.
    m_edit->setMaxLength(255);
    m_edit->setGeometry(u.x(8), u.y(19), u.x(164), m_edit->sizeHint().height());
    m_edit->setText(value);
    // Typing replaces the proposed value at once.
    m_edit->selectAll();
    m_prompt->setBuddy(m_edit);

    auto* ok = new QPushButton(QStringLiteral("&V redu"), this);
    ok->setObjectName(QStringLiteral("OK"));
    // The two buttons and their gap take 50 + 4 + 50 = 104 of the 180 units, which leaves 38 on
    // either side.
    ok->setGeometry(u.x(38), u.y(41), u.x(50), u.y(14));
    ok->setAutoDefault(false);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
    auto* cancel = new QPushButton(QStringLiteral("&Prekliči"), this);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(u.x(92), u.y(41), u.x(50), u.y(14));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    m_edit->setFocus();
}

QString TInputQueryForm::prompt() const { return m_prompt->text(); }
QString TInputQueryForm::value() const { return m_edit->text(); }
void TInputQueryForm::reject() { done(mrCancel); }

std::unique_ptr<TMessageForm> BuildMessageDialog(const QString& text, MessageKind kind, MessageButtons buttons) {
    return std::make_unique<TMessageForm>(text, kind, buttons);
}

int MessageDlgAt(const QString& text, MessageKind kind, MessageButtons buttons, int helpContext, int x, int y) {
    const std::unique_ptr<TMessageForm> dialog = BuildMessageDialog(text, kind, buttons);
    dialog->setHelpContext(helpContext);
    // A negative coordinate keeps the centred position on that axis, so x = 100 with y = -1 moves
    // the dialog only sideways.
    if (x >= 0)
        dialog->move(x, dialog->y());
    if (y >= 0)
        dialog->move(dialog->x(), y);
    return DialogPresenter::current().runMessage(*dialog);
}

bool RetryDlg(const QString& text) {
    // Checked before any dialog is built, because the default button here is Yes and an automatic
    // answer would mean another try.
    if (!DialogPresenter::current().personAnswers())
        return false;
    return MessageDlgAt(text, MessageKind::Warning, MessageButton::Yes | MessageButton::No, 0, -1, -1) == mrYes;
}

void ErrorDlg(const QString& text) { MessageDlgAt(text, MessageKind::Error, MessageButton::OK, 0, -1, -1); }

void InfoDlg(const QString& text) { MessageDlgAt(text, MessageKind::Information, MessageButton::OK, 0, -1, -1); }

// May also return mrCancel, from the close box, so compare with mrYes rather than with mrNo.
int ConfirmDlg(const QString& text) {
    return MessageDlgAt(text, MessageKind::Confirmation, MessageButton::Yes | MessageButton::No, 0, -1, -1);
}

// The caller's value is changed only on mrOk; any other result leaves it as it was.
bool InputQueryDlg(const QString& caption, const QString& prompt, QString& value) {
    TInputQueryForm dialog(caption, prompt, value);
    if (DialogPresenter::current().runInput(dialog) != mrOk)
        return false;
    value = dialog.value();
    return true;
}

// Cancelling gives the default value, so the caller cannot tell it from accepting the default
// unchanged.
QString InputBoxDlg(const QString& caption, const QString& prompt, const QString& defaultValue) {
    QString value = defaultValue;
    return InputQueryDlg(caption, prompt, value) ? value : defaultValue;
}

void ShowMessage(const QString& text) {
    const std::unique_ptr<TMessageForm> dialog = BuildMessageDialog(text, MessageKind::Custom, MessageButton::OK);
    // Replaces the table's caption for OK. The pointer is used unchecked because the OK flag
    // passed above guarantees a button of that name.
    dialog->findChild<QPushButton*>(QStringLiteral("OK"))->setText(QStringLiteral("OK"));
    DialogPresenter::current().runMessage(*dialog);
}
