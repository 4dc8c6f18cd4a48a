/*
 * Keeps a number in a line edit by checking at three moments. keyPressEvent refuses a character
 * that would spoil the text, setValue limits and formats a number, and focusOutEvent tests the
 * finished text. The value stored by focusInEvent is what Escape and a failed test bring back, so
 * it has to be taken before editing starts.
 */
#include "FloatEdit.h"

#include "SloDial3.h"

#include "platform/Regional.h"

#include <QKeyEvent>
#include <QTimer>

const QString TFloatEdit::DefaultErrorMessage = QStringLiteral("Neveljavno število.");

TFloatEdit::TFloatEdit(QWidget* parent) : QLineEdit(parent), m_separator(Regional::system().decimalSeparator) {
    setText(fixed(0));
}

void TFloatEdit::setDigits(int digits) {
    digits = qBound(0, digits, 18);
    if (digits == m_digits)
        return;
    // Read before the digits change, because the text is where the value is kept; going from 2
    // digits to 1 turns 2.57 into 2.6.
    const double value = Value();
    m_digits = digits;
    setValue(value);
}

void TFloatEdit::setMin(double value) {
    m_min = value;
    // The bounds must not cross, since qBound in Value() needs m_min <= m_max; a minimum that is
    // too high becomes equal to the maximum.
    if (m_min > m_max) {
        ShowMessage(QStringLiteral("Min-Value has to be less than or equal to Max-Value !"));
        m_min = m_max;
    }
    setValue(Value());
}

void TFloatEdit::setMax(double value) {
    m_max = value;
    if (m_max < m_min) {
        ShowMessage(QStringLiteral("Max-Value has to be greater than or equal to Min-Value !"));
        m_max = m_min;
    }
    setValue(Value());
}

bool TFloatEdit::convert(const QString& text, double* value) const {
    return Regional::system().tryStrToFloat(text, value);
}

double TFloatEdit::Value() const {
    const QString t = text();
    // Half-typed text counts as 0 without a look at the bounds, while text that cannot be
    // converted counts as the minimum.
    if (t == QStringLiteral("-") || t.isEmpty() || t == QString(m_separator))
        return 0;
    double value = 0;
    if (!convert(t, &value))
        value = m_min;
    return qBound(m_min, value, m_max);
}

QString TFloatEdit::fixed(double value) const {
    QString t = QString::number(value, 'f', m_digits);
    t.replace(u'.', m_separator);
    return t;
}

// Stays silent until ErrorMessage is given a text other than the default.
void TFloatEdit::showErrorMessage() const {
    if (ErrorMessage != DefaultErrorMessage)
        ErrorDlg(ErrorMessage);
}

void TFloatEdit::setValue(double value) {
    if (value > m_max && m_max != 0) {
        value = m_max;
        showErrorMessage();
    }
    if (value < m_min && m_min != 0) {
        value = m_min;
        showErrorMessage();
    }
    setText(fixed(value));
}

void TFloatEdit::restoreEnteredValue() {
    setValue(m_entered);
    selectAll();
}

void TFloatEdit::focusInEvent(QFocusEvent* event) {
    m_entered = Value();
    QLineEdit::focusInEvent(event);
    Q_EMIT OnEnter();
}

// Tests the text as it would be once the key had replaced the selection. With 2 digits and a comma
// as separator, a 3 typed at the end of 1,25 would make three decimals and is refused; typed
// before the comma it is accepted.
bool TFloatEdit::acceptsCharacter(QChar c, QString* newText) const {
    const QString current = text();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    const QString rest = QString(current).remove(start, length);
    *newText = QString(rest).insert(start, c);

    if (!c.isDigit() && c != m_separator && c != u'-')
        return false;
    if (c == m_separator && (rest.contains(m_separator) || m_digits == 0))
        return false;
    if (c == u'-' && (rest.contains(u'-') || m_min >= 0))
        return false;
    const qsizetype point = newText->indexOf(m_separator);
    if (point >= 0 && newText->size() - point - 1 > m_digits)
        return false;
    if (c == u'-' && !newText->startsWith(u'-'))
        return false;
    return true;
}

void TFloatEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        restoreEnteredValue();
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    if (typed.size() != 1 || typed[0] < u' ' || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(event);  // control keys, arrows and short-cuts
        return;
    }
    QString newText;
    if (!acceptsCharacter(typed[0], &newText))
        return;
    // The added 0 is selected so that the next digit replaces it: minus and then 5 gives -5.
    if (newText == QStringLiteral("-")) {
        setText(QStringLiteral("-0"));
        setSelection(1, 1);
    } else if (newText == QString(m_separator)) {
        setText(QStringLiteral("0") + m_separator + u'0');
        setSelection(2, 1);
    } else {
        QLineEdit::keyPressEvent(event);
    }
}

void TFloatEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    Q_EMIT OnExit();
    double value = 0;
    if (!convert(text(), &value) || value < m_min || value > m_max) {
        showErrorMessage();
        restoreEnteredValue();
        // Focus is asked back from the event loop, after the current focus change has finished.
        QTimer::singleShot(0, this, [this] { setFocus(); });
        return;
    }
    setText(fixed(value));
    setValue(value);
    Q_EMIT OnExit();
}
