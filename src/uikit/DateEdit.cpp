#include "DateEdit.h"

#include "CalPop.h"
#include "SloDial3.h"

#include "platform/Regional.h"

#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {

QChar separator() { return Regional::system().dateSeparator; }

}  // namespace

TDateEdit::TDateEdit(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(10);
    setEditText(pattern(QDate::currentDate()));
}

// An edit without a date shows this pattern, not an empty text, so that each digit has its place
// from the start.
QString TDateEdit::BlankShort() const {
    return QStringLiteral("  ") + separator() + QStringLiteral("  ") + separator() + QStringLiteral("  ");
}
QString TDateEdit::BlankLong() const {
    return QStringLiteral("  ") + separator() + QStringLiteral("  ") + separator() + QStringLiteral("    ");
}
QString TDateEdit::blankPattern() const { return m_yearType == YearType::ytFourDigit ? BlankLong() : BlankShort(); }

// The separator is quoted to be taken literally: with a dot the format is dd'.'mm'.'yyyy, and 5
// March 2024 reads 05.03.2024.
QString TDateEdit::pattern(const QDate& date) const {
    const QString s(separator());
    return Regional::system().formatDateTime(
        QStringLiteral("dd'") + s + QStringLiteral("'mm'") + s +
            (m_yearType == YearType::ytFourDigit ? QStringLiteral("'yyyy") : QStringLiteral("'yy")),
        date);
}

// Parses with a copy of the regional settings fixed to dots and day, month, year, so the system's
// own date order has no effect. Dates up to and including 30.12.1899 are refused.
bool TDateEdit::convert(const QString& text, QDate* date) const {
    Regional r = Regional::system();
    r.dateSeparator = u'.';
    r.shortDateFormat = QStringLiteral("dd.mm.yyyy");
    QString t = text;
    t.replace(separator(), u'.');
    return r.tryStrToDate(t, date) && *date > QDate(1899, 12, 30);
}

// An empty text and both blanks pass, whatever the year type, so a caller that needs an actual
// date must also check convert or m_dateValue.
bool TDateEdit::isValidDate(const QString& text) const {
    QDate date;
    return text.isEmpty() || text == BlankShort() || text == BlankLong() || convert(text, &date);
}

void TDateEdit::setYearType(YearType type) {
    m_yearType = type;
    setMaxLength(maxLength());
    QDate date;
    if (convert(text(), &date))
        setEditText(pattern(date));
    else
        setEditText(blankPattern());
}

// Besides returning the shown text, this refreshes m_date, where a blank pattern is kept as an
// empty string.
QString TDateEdit::Text() {
    const QString t = text();
    m_date = t == BlankShort() || t == BlankLong() ? QString() : t;
    return t;
}

// An unfinished text such as "12.0 .    " stays on show, but m_dateValue becomes invalid and
// m_date empty until the text makes a date.
void TDateEdit::setEditText(const QString& value) {
    if (text() != value)
        setText(value);
    m_date = value;
    QDate date;
    if (value != BlankShort() && value != BlankLong() && convert(value, &date)) {
        m_dateValue = date;
    } else {
        m_dateValue = QDate();
        m_date.clear();
    }
}

// Text that already shows the date is left alone, and with it the caret. An invalid value changes
// m_dateValue but not the text; ClearDate blanks both.
void TDateEdit::setDateValue(const QDate& value) {
    m_dateValue = value;
    QDate shown;
    const bool showsIt = convert(text(), &shown) && shown == value;
    if (value.isValid() && !showsIt)
        setEditText(pattern(value));
}

void TDateEdit::ClearDate() { setEditText(blankPattern()); }

// Returns after the calendar closes; on acceptance the calendar has already written the date
// through setDateValue.
void TDateEdit::ShowCalendar() {
    TfrmCalPop calendar(this);
    calendar.exec();
}

// Fills a short text from the blank pattern: "12.0" becomes "12.0 .    " for a four-digit year.
// The editing methods index fixed positions and rely on this full length.
QString TDateEdit::paddedText() const {
    QString t = text();
    if (t.size() < maxLength())
        t = t + blankPattern().mid(t.size());
    return t.left(maxLength());
}

// The caret is set last because setText moves it to the end.
void TDateEdit::setTextAndCaret(const QString& value, int caret) {
    setEditText(value);
    setCursorPosition(qBound(0, caret, int(value.size())));
}

void TDateEdit::focusInEvent(QFocusEvent* event) {
    if (toolTip().isEmpty())
        setToolTip(QStringLiteral("Insert(Koledarček); D,V,J(Danes,Včeraj,Jutri); +,- (Inkrement, Dekrement datuma)"));
    // The button outlives a visit to the calendar, so this test also keeps the edit from being
    // narrowed a second time on return.
    if (!m_button && parentWidget()) {
        m_widthBefore = width();
        m_fixedWidth = minimumWidth() == maximumWidth();
        const int size = width() > 74 ? 15 : 10;
        // The edit gives up exactly the width of the button, so that both together fill its former
        // place; m_widthBefore brings it back in focusOutEvent.
        setEditWidth(width() - size);
        m_button = new QToolButton(parentWidget());
        m_button->setObjectName(objectName() + QStringLiteral("_Iskanje"));
        m_button->setText(QStringLiteral("?"));
        QFont bold = m_button->font();
        bold.setBold(true);
        m_button->setFont(bold);
        m_button->setToolTip(QStringLiteral("Iskanje"));
        m_button->setAutoRaise(true);
        // A click must not take the focus from the edit, or focusOutEvent would delete the button
        // during its own click.
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->resize(size, height());
        placeButton();
        connect(m_button, &QToolButton::clicked, this, &TDateEdit::ShowCalendar);
        m_button->show();
    }
    // The text that Escape brings back, and that focusOutEvent falls back on when the new one
    // cannot be repaired.
    m_entered = text();
    QLineEdit::focusInEvent(event);
    if (!isValidDate(text()))
        setCursorPosition(0);
    Q_EMIT OnEnter();
}

void TDateEdit::setEditWidth(int width) {
    if (m_fixedWidth)
        setFixedWidth(width);  // the layout keeps the edit and its button in the edit's own place
    else
        resize(width, height());
}

// The button right beside the edit, wherever a layout moves it.
void TDateEdit::placeButton() {
    if (m_button)
        m_button->move(x() + width(), y());
}

void TDateEdit::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    placeButton();
}

void TDateEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    placeButton();
}

void TDateEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;  // the calendar or another window only borrows the focus
    if (m_button) {
        delete m_button;
        setEditWidth(m_widthBefore);
    }
    const QString t = text();
    if (isValidDate(t)) {
        QDate date;
        // Rewrites a valid date in the edit's own pattern, and an empty text or the other blank as
        // the blank of its year type.
        setEditText(convert(t, &date) ? pattern(date) : blankPattern());
    } else {
        repair();
        if (!isValidDate(text())) {
            // No date after 30.12.1899 to be made of it (a year 1202): never taken silently.
            const QString rejected = text();
            setEditText(isValidDate(m_entered) ? m_entered : blankPattern());
            QToolTip::showText(
                mapToGlobal(QPoint(0, height())),
                QStringLiteral("%1 ni veljaven datum; polje ima spet prejšnjo vrednost.").arg(rejected.trimmed()),
                this);
        }
    }
    Q_EMIT OnExit();
}

// A click into a blank or unfinished date starts at the day, as Tab does:
// the digits typed then fill the pattern from its start.
void TDateEdit::mousePressEvent(QMouseEvent* event) {
    // The base class places the caret at the click first; the code below may then move it to the
    // start.
    QLineEdit::mousePressEvent(event);
    QDate date;
    if (isBlank(text()) || !convert(text(), &date))
        setCursorPosition(0);
}

// Builds a date from whatever digits are there: a missing day or month becomes 1, a missing year
// the current one, and values outside the range go to the nearest limit. "45.13.2024" becomes
// 31.12.2024.
void TDateEdit::repair() {
    const QString t = paddedText();
    const bool fourDigit = m_yearType == YearType::ytFourDigit;
    bool ok = false;
    int year = t.mid(6, fourDigit ? 4 : 2).trimmed().toInt(&ok);
    if (!ok)
        year = fourDigit ? QDate::currentDate().year() : QDate::currentDate().year() % 100;
    int month = t.mid(3, 2).trimmed().toInt(&ok);
    month = ok ? qBound(1, month, 12) : 1;
    int day = t.mid(0, 2).trimmed().toInt(&ok);
    day = ok ? qBound(1, day, 31) : 1;
    const QString sep(separator());
    const QString tail = sep + QString::number(month).rightJustified(2, u'0') + sep +
                         QString::number(year).rightJustified(fourDigit ? 4 : 2, u'0');
    QString repaired = QString::number(day).rightJustified(2, u'0') + tail;
    // Lowers the day until the month has it: 31.02.2023 ends at 28.02.2023. If the year itself is
    // refused, the loop stops at day 1 with an invalid text, which is why focusOutEvent checks
    // again.
    while (!isValidDate(repaired) && day > 1) {
        --day;
        repaired = QString::number(day).rightJustified(2, u'0') + tail;
    }
    setEditText(repaired);
}

bool TDateEdit::passToPlatform(QKeyEvent* event) {
    // The text is the component's alone: only moving and selecting reach the edit.
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            QLineEdit::keyPressEvent(event);
            return true;
        default:
            if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
                QLineEdit::keyPressEvent(event);
                return true;
            }
            // An ignored key goes on to the parent widget; pasting and cutting end here too and do
            // not touch the text.
            event->ignore();
            return false;
    }
}

void TDateEdit::keyPressEvent(QKeyEvent* event) {
    if (!AllowEdit) {
        passToPlatform(event);
        return;
    }
    // The order matters: plain keys with a meaning of their own come first, then digits and
    // editing characters, and what is left goes to passToPlatform.
    if (handleKeyDown(event) || handleCharacter(event))
        return;
    passToPlatform(event);
}

bool TDateEdit::handleKeyDown(QKeyEvent* event) {
    // The keypad flag is masked out so that keypad keys count as plain. With Ctrl, Alt or Shift
    // nothing here applies, which leaves Ctrl+C to passToPlatform.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Right: {
            const int caret = cursorPosition();
            // One extra step before the base class moves the caret: from 1 it goes to 2 and then
            // 3, past the separator to the first digit of the month.
            if (!hasSelectedText() && (caret == 1 || caret == 4))
                setCursorPosition(caret + 1);
            QLineEdit::keyPressEvent(event);
            return true;
        }
        case Qt::Key_Insert:
            ShowCalendar();
            return true;
        case Qt::Key_Delete:
            deleteCharacters();
            return true;
        case Qt::Key_D:
        case Qt::Key_F12:
            setToday(0);
            return true;
        case Qt::Key_V:
            setToday(-1);
            return true;
        case Qt::Key_J:
            setToday(1);
            return true;
        case Qt::Key_Plus:
        case Qt::Key_Minus:
            if (!keypad)
                return false;
            // Without a valid date the key does nothing but is still used up. With one, plus turns
            // 31.12.2024 into 01.01.2025.
            if (m_dateValue.isValid())
                setTextAndCaret(pattern(m_dateValue.addDays(event->key() == Qt::Key_Plus ? 1 : -1)), cursorPosition());
            return true;
        case Qt::Key_Asterisk:
            if (!keypad)
                return false;
            askDayCount();
            return true;
        default:
            return false;
    }
}

bool TDateEdit::handleCharacter(QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) {
        backspace();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        if (text() == m_entered)
            return false;  // nothing to take back: the window's Esc
        const int caret = cursorPosition();
        setTextAndCaret(m_entered, caret);
        return true;
    }
    const QString typed = event->text();
    if (typed.size() != 1 || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (typed[0].isDigit()) {
        typeDigit(typed[0]);
        return true;
    }
    if (typed[0] == u'.') {
        jumpToNextPart();
        return true;
    }
    return false;
}

// Overwrites one place and steps over separators: typing 1, 2, 0 into a blank gives "12.0 .    "
// with the caret at 4. At the end of the text a digit is dropped.
void TDateEdit::typeDigit(QChar digit) {
    QString t = paddedText();
    int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    if (caret >= maxLength())
        return;
    // Selected digits are blanked, not removed, so the parts behind them keep their positions.
    if (hasSelectedText())
        for (int i = selectionStart(); i < selectionStart() + selectedText().size() && i < t.size(); ++i)
            if (!isSeparatorAt(i))
                t[i] = u' ';
    if (isSeparatorAt(caret))
        ++caret;
    t[caret] = digit;
    ++caret;
    if (isSeparatorAt(caret))
        ++caret;
    setTextAndCaret(t, caret);
}

void TDateEdit::jumpToNextPart() {
    QString t = paddedText();
    const int caret = cursorPosition();
    const bool dayBlank = t.mid(0, 2).trimmed().isEmpty();
    const bool monthBlank = t.mid(3, 2).trimmed().isEmpty();
    // Pads a part with a zero in place, "5 " to "05"; the length stays 2, so later positions still
    // hold.
    auto twoDigits = [&t](int at) { t.replace(at, 2, t.mid(at, 2).trimmed().rightJustified(2, u'0')); };
    // The jump needs something in the current part, except right at its end. With "5 .  .    " and
    // the caret at 1, the dot gives "05" and the caret goes to 3, the month. In the year it does
    // nothing.
    if ((caret == 0 && !dayBlank) || caret == 2) {
        setCursorPosition(3);
    } else if (caret == 1 && !dayBlank) {
        twoDigits(0);
        setTextAndCaret(t, 3);
    } else if ((caret == 3 && !monthBlank) || caret == 5) {
        setCursorPosition(6);
    } else if (caret == 4 && !monthBlank) {
        twoDigits(3);
        setTextAndCaret(t, 6);
    }
}

void TDateEdit::backspace() {
    QString t = paddedText();
    if (hasSelectedText()) {
        const int caret = cursorPosition();
        for (int i = selectionStart(); i < selectionStart() + selectedText().size() && i < t.size(); ++i)
            if (!isSeparatorAt(i))
                t[i] = u' ';
        setTextAndCaret(t, caret);
        return;
    }
    int caret = cursorPosition();
    if (caret == 0)
        return;
    // Skips the separator to the digit before it: in "12.03.2024" with the caret at 3, the 2 is
    // blanked and the caret goes to 1.
    int at = caret - 1;
    if (isSeparatorAt(at))
        --at;
    t[at] = u' ';
    setTextAndCaret(t, at);
}

// Unlike backspace, this pulls the later digits forward across the separators: Delete at the start
// of "12.03.2024" gives "20.32.024 ". The result need not be a date; focusOutEvent sees to that.
void TDateEdit::deleteCharacters() {
    const int caret = cursorPosition();
    if (caret >= maxLength() && !hasSelectedText())
        return;
    QString t = paddedText();
    int from = hasSelectedText() ? selectionStart() : caret;
    int count = hasSelectedText() ? int(selectedText().size()) : 1;
    if (!hasSelectedText() && isSeparatorAt(from))
        ++from;
    QList<int> places;  // the places that hold digits
    for (int i = 0; i < t.size(); ++i)
        if (!isSeparatorAt(i))
            places << i;
    QString digits;
    for (int p : places)
        digits += t[p];
    // Counted among the digits, not in the text. If the range holds no digit, as when just a
    // separator is selected, nothing changes.
    int removeFrom = -1, removeCount = 0;
    for (int k = 0; k < places.size(); ++k)
        if (places[k] >= from && places[k] < from + count) {
            if (removeFrom < 0)
                removeFrom = k;
            ++removeCount;
        }
    if (removeFrom < 0)
        return;
    digits.remove(removeFrom, removeCount);
    // Spaces at the end keep one character for each place, which the loop below relies on.
    digits += QString(removeCount, u' ');
    for (int k = 0; k < places.size(); ++k)
        t[places[k]] = digits[k];
    // The selection's start is read before the call sets the text, which drops the selection.
    setTextAndCaret(t, hasSelectedText() ? selectionStart() : caret);
}

void TDateEdit::setToday(int offsetDays) { setTextAndCaret(pattern(QDate::currentDate().addDays(offsetDays)), 0); }

void TDateEdit::askDayCount() {
    // isValidDate accepts a blank as well, so the second test is needed to have a date to count
    // from.
    if (!isValidDate(text()) || !m_dateValue.isValid())
        return;
    QString days;
    if (InputQueryDlg(QStringLiteral("Izračun datuma..."), QStringLiteral("Št. dni:"), days)) {
        bool ok = false;
        const int n = days.trimmed().toInt(&ok);
        // Negative numbers count back: 10 from 25.12.2024 gives 04.01.2025 and -10 gives
        // 15.12.2024. Anything but a whole number brings the message and leaves the date as it
        // was.
        if (ok)
            setTextAndCaret(pattern(m_dateValue.addDays(n)), cursorPosition());
        else
            ErrorDlg(QStringLiteral("Vpisati morate število dni (pozitivno ali negativno celo število)!"));
    }
    // Brings the keyboard back to the edit after the dialog, whether it was confirmed or
    // cancelled.
    setFocus();
}
