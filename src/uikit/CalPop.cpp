/*
 * Shows one month as a grid of 42 cells and lets the user pick a day by keyboard or mouse. The
 * constructor measures the unit sizes, places the window by its edit and takes the starting date
 * from it. Keys, arrows and clicks change the date through setDate, which keeps the date and its
 * cell in step and repaints. Painting and hit testing share the same rectangles, so a change of
 * layout must keep cellRect and cellAt in agreement. The edit is written in accept; closing by
 * Escape or the close button leaves it as it was.
 */
#include "CalPop.h"

#include "DateEdit.h"

#include "platform/Regional.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace {

constexpr int kCloseStrip = 18;  // the close button's row below the days

// Serves for measuring alone; the texts are drawn in the window's own font, sized in the
// constructor.
QFont measureFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(6);
    return font;
}

// In the default rounding mode a half goes to the even neighbour: 6.5 gives 6 and 7.5 gives 8,
// where std::round would give 7 and 8.
int roundHalfEven(double value) { return int(std::nearbyint(value)); }

// Light above and left with dark below and right looks raised; swapping the two makes the frame
// look pressed in.
void drawFrame(QPainter& p, const QRect& r, bool raised) {
    const QColor light = Qt::white;
    const QColor dark = QGuiApplication::palette().color(QPalette::Dark);
    p.setPen(raised ? light : dark);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(raised ? dark : light);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

}  // namespace

TfrmCalPop::TfrmCalPop(QLineEdit* edit) : QDialog(edit, Qt::Dialog | Qt::FramelessWindowHint), m_edit(edit) {
    setObjectName(QStringLiteral("frmCalPop"));
    // Without tracking, move events come only while a button is held, and the day under the
    // pointer would not be marked.
    setMouseTracking(true);
    const QFontMetrics fm(measureFont());
    // A column is three m_u wide, so seven take 21. The eight rows of m_h are the title, the day
    // names and six weeks. An average character width of 5 and a font height of 10 give m_u = 8
    // and m_h = 13, and a window of 176 by 126.
    m_u = roundHalfEven(1.6 * fm.averageCharWidth());
    m_h = roundHalfEven(4.0 / 3.0 * fm.height());
    // The 6-point measures, and a strip below the days for the close button,
    // so that it never covers a day of a six-week month.
    setFixedSize(21 * m_u + 8, 8 * m_h + 4 + kCloseStrip);
    // The texts fit the rows measured above, whatever font the window has.
    QFont text = font();
    text.setPixelSize(qMax(7, m_h - 3));
    setFont(text);

    const QRect client(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QSize screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().size() : QSize(1024, 768);
    // The window goes below the edit and is moved left if it would pass the right border. On a
    // screen 1920 wide, a window of 176 starting at 1901 moves to 1743. Without room below, it
    // goes above the edit.
    int left = client.left() + 1;
    if (left + width() > screen.width())
        left = screen.width() - width() - 1;
    int top = client.bottom() + 1;
    if (top + height() > screen.height())
        top = client.top() - height();
    move(left, top);

    QDate date;
    if (auto* dateEdit = qobject_cast<TDateEdit*>(edit))
        date = dateEdit->DateValue();
    else
        Regional::system().tryStrToDate(edit->text().left(10), &date);
    // Text that gives no date opens the current month, since the grid needs a valid date to count
    // from.
    setDate(date.isValid() ? date : QDate::currentDate());
    m_previous = 0;
}

// Between 1 and 7, so day 1 falls in the first row, and even a 31-day month starting on Sunday
// ends at cell 37 of 42.
int TfrmCalPop::firstColumn() const { return QDate(m_date.year(), m_date.month(), 1).dayOfWeek(); }

// In a month starting on Wednesday, cell 3 is day 1 and cell 2 gives day 0, hence no day. The
// mouse handlers compare with exactly these two spaces to recognise an empty cell, so the string
// must stay the same in all places.
QString TfrmCalPop::cellText(int cell) const {
    const int day = cell - firstColumn() + 1;
    if (day < 1 || day > m_date.daysInMonth())
        return QStringLiteral("  ");
    return QString::number(day);
}

// The one place that sets m_date, so that m_current follows it: the 10th of a month starting on
// Wednesday is cell 3 + 10 - 1 = 12.
void TfrmCalPop::setDate(const QDate& date) {
    m_previous = m_current;
    m_date = date;
    m_current = firstColumn() + date.day() - 1;
    update();
}

void TfrmCalPop::moveDays(int days) {
    // The marked cell may stand for another day after the move, so the mark goes until the mouse
    // moves again.
    m_hover = 0;
    setDate(m_date.addDays(days));
}

void TfrmCalPop::moveToSameDayOfYear(int years) {
    QDate date(m_date.year() + years, m_date.month(), m_date.day());
    if (!date.isValid())  // 29 February in a year without it
        date = QDate(m_date.year() + years, 3, 1);
    m_hover = 0;
    setDate(date);
}

// Cell 10 gives row 2 and column 3. The row + 1 in the height leaves room for the title and the
// day names above the first week.
QRect TfrmCalPop::cellRect(int cell) const {
    const int row = (cell - 1) / 7 + 1, column = (cell - 1) % 7 + 1;
    return QRect(4 + 3 * m_u * (column - 1), (row + 1) * m_h + 2, 3 * m_u, m_h);
}

QRect TfrmCalPop::buttonRect(Button button) const {
    switch (button) {
        case Button::PreviousYear:
            return QRect(4, 2, 16, 16);
        case Button::PreviousMonth:
            return QRect(20, 2, 16, 16);
        case Button::NextMonth:
            // The right-hand buttons are placed from the right: NextYear ends at 21 * m_u + 4, the
            // edge of the last column.
            return QRect(21 * m_u - 28, 2, 16, 16);
        case Button::NextYear:
            return QRect(21 * m_u - 12, 2, 16, 16);
        case Button::Close:
            return QRect(21 * m_u - 12, 8 * m_h + 4, 16, 16);
        case Button::None:
            break;
    }
    return {};
}

QRect TfrmCalPop::closeButtonRect() const { return buttonRect(Button::Close); }

// Between the month arrows, with room to spare on either side.
QRect TfrmCalPop::titleRect() const { return QRect(38, 2, buttonRect(Button::NextMonth).left() - 2 - 38, m_h - 2); }

// Bold; where the month and year do not fit between the arrows, regular,
// then smaller until they do.
QFont TfrmCalPop::titleFont() const {
    const QString text = Regional::system().formatDateTime(QStringLiteral("mmmm yyyy"), m_date);
    const auto fits = [&](const QFont& f) { return QFontMetrics(f).horizontalAdvance(text) <= titleRect().width(); };
    QFont title = font();
    title.setBold(true);
    if (!fits(title))
        title.setBold(false);
    // pixelSize() is usable because the constructor set the font in pixels; for a font set in
    // points it is -1 and the loop would not run. At 6 pixels the shrinking stops, whether the
    // title fits or not.
    while (title.pixelSize() > 6 && !fits(title))
        title.setPixelSize(title.pixelSize() - 1);
    return title;
}

QRect TfrmCalPop::titleTextRect() const {
    const QString text = Regional::system().formatDateTime(QStringLiteral("mmmm yyyy"), m_date);
    return QFontMetrics(titleFont()).boundingRect(titleRect(), Qt::AlignCenter, text);
}

TfrmCalPop::Button TfrmCalPop::buttonAt(const QPoint& pos) const {
    for (Button b : {Button::PreviousYear, Button::PreviousMonth, Button::NextMonth, Button::NextYear, Button::Close})
        if (buttonRect(b).contains(pos))
            return b;
    return Button::None;
}

// The inverse of cellRect. With m_u = 8 and m_h = 13 the point (60, 50) gives column 56 / 24 + 1 =
// 3, row 48 / 13 - 1 = 2 and so cell 10. The border check comes first, which keeps rows within 1
// to 6 and columns within 1 to 7.
int TfrmCalPop::cellAt(const QPoint& pos) const {
    if (pos.x() < 4 || pos.x() >= 21 * m_u + 4 || pos.y() < 2 * m_h + 2 || pos.y() >= 8 * m_h + 2)
        return 0;
    const int column = (pos.x() - 4) / (3 * m_u) + 1;
    const int row = (pos.y() - 2) / m_h - 1;
    return (row - 1) * 7 + column;
}

void TfrmCalPop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    const QRect all = rect();
    p.fillRect(all, pal.color(QPalette::Button));
    p.setPen(Qt::black);
    p.drawRect(all.adjusted(0, 0, -1, -1));
    drawFrame(p, all.adjusted(1, 1, -2, -2), true);

    const Regional& regional = Regional::system();
    const QString titleText = regional.formatDateTime(QStringLiteral("mmmm yyyy"), m_date);
    p.setFont(titleFont());
    p.setPen(QColor(Qt::darkBlue));
    p.drawText(titleRect(), Qt::AlignCenter, titleText);

    p.setFont(font());
    p.setPen(Qt::black);
    // The day names are read with Sunday at index 0, so column 7 becomes 7 % 7 = 0 while Monday
    // stays 1.
    for (int column = 1; column <= 7; ++column)
        p.drawText(QRect(4 + 3 * m_u * (column - 1), m_h + 2, 3 * m_u, m_h), Qt::AlignCenter,
                   regional.shortDayNames.value(column % 7).left(2));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(4, 2 * m_h, 21 * m_u + 4, 2 * m_h);
    p.setPen(Qt::white);
    p.drawLine(4, 2 * m_h + 1, 21 * m_u + 4, 2 * m_h + 1);

    for (int cell = 1; cell <= 42; ++cell) {
        const QRect r = cellRect(cell);
        // The chosen day takes precedence over the mark under the mouse; it gets a sunken frame,
        // the marked day a raised one.
        const bool current = cell == m_current, hover = cell == m_hover && !current;
        QFont f = font();
        f.setBold(current || hover);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, cellText(cell).trimmed());
        if (current || hover)
            drawFrame(p, r.adjusted(1, 0, -2, -1), hover);
    }

    for (Button b : {Button::PreviousYear, Button::PreviousMonth, Button::NextMonth, Button::NextYear}) {
        const QRect r = buttonRect(b);
        drawFrame(p, r.adjusted(0, 0, -1, -1), true);
        const bool left = b == Button::PreviousYear || b == Button::PreviousMonth;
        const bool doubled = b == Button::PreviousYear || b == Button::NextYear;
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::gray);
        // A year button has two arrows, 3 pixels left and 2 right of its centre; a month button
        // has one in the middle.
        for (int i = 0; i < (doubled ? 2 : 1); ++i) {
            const int cx = r.center().x() + (doubled ? (i == 0 ? -3 : 2) : 0);
            const int cy = r.center().y();
            const QPolygon arrow = left
                                       ? QPolygon({QPoint(cx - 2, cy), QPoint(cx + 2, cy - 4), QPoint(cx + 2, cy + 4)})
                                       : QPolygon({QPoint(cx + 2, cy), QPoint(cx - 2, cy - 4), QPoint(cx - 2, cy + 4)});
            p.drawPolygon(arrow);
        }
    }
    const QRect close = buttonRect(Button::Close);
    drawFrame(p, close.adjusted(0, 0, -1, -1), true);
    p.setPen(QPen(QColor(0x80, 0, 0), 2));
    p.drawLine(close.adjusted(4, 4, -5, -5).topLeft(), close.adjusted(4, 4, -5, -5).bottomRight());
    p.drawLine(close.adjusted(4, 4, -5, -5).topRight(), close.adjusted(4, 4, -5, -5).bottomLeft());
}

// Writes the date before the dialog closes. A TDateEdit gets the date itself, any other edit the
// text in the system's short format.
void TfrmCalPop::accept() {
    if (auto* dateEdit = qobject_cast<TDateEdit*>(m_edit))
        dateEdit->setDateValue(m_date);
    else
        m_edit->setText(Regional::system().dateToStr(m_date));
    QDialog::accept();
}

void TfrmCalPop::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept();
            break;
        case Qt::Key_Escape:
            reject();
            break;
        case Qt::Key_Left:
            moveDays(-1);
            break;
        case Qt::Key_Right:
            moveDays(1);
            break;
        case Qt::Key_Up:
            moveDays(-7);
            break;
        case Qt::Key_Down:
            moveDays(7);
            break;
        case Qt::Key_PageUp:
            // Goes back by the length of the previous month, which keeps the day where that month
            // has it: 15 March less 28 days is 15 February.
            moveDays(-m_date.addMonths(-1).daysInMonth());
            break;
        case Qt::Key_PageDown:
            // Counts days, not months: 31 January plus 31 days is 3 March in a common year.
            moveDays(m_date.daysInMonth());
            break;
        case Qt::Key_Home:
            // Home goes one year forward and End one year back.
            moveToSameDayOfYear(1);
            break;
        case Qt::Key_End:
            moveToSameDayOfYear(-1);
            break;
        default:
            QDialog::keyPressEvent(event);
    }
}

void TfrmCalPop::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The buttons return before m_pressed is set, so letting go of the mouse on an arrow does not
    // accept the date.
    switch (buttonAt(pos)) {
        case Button::PreviousMonth:
            moveDays(-m_date.addMonths(-1).daysInMonth());
            return;
        case Button::NextMonth:
            moveDays(m_date.daysInMonth());
            return;
        case Button::PreviousYear:
            moveToSameDayOfYear(-1);
            return;
        case Button::NextYear:
            moveToSameDayOfYear(1);
            return;
        case Button::Close:
            reject();
            return;
        case Button::None:
            break;
    }
    const int cell = cellAt(pos);
    if (cell == 0 || cellText(cell) == QStringLiteral("  "))
        return;
    setDate(QDate(m_date.year(), m_date.month(), cellText(cell).toInt()));
    // From here the mouse may be dragged over other days; mouseReleaseEvent takes the last one
    // chosen.
    m_pressed = true;
}

void TfrmCalPop::mouseMoveEvent(QMouseEvent* event) {
    const int cell = cellAt(event->position().toPoint());
    const bool day = cell > 0 && cellText(cell) != QStringLiteral("  ");
    if (m_pressed) {
        // While the button is held, the choice follows the mouse; outside the days it keeps the
        // last day.
        if (day && cell != m_current)
            setDate(QDate(m_date.year(), m_date.month(), cellText(cell).toInt()));
        return;
    }
    const int hover = day && cell != m_current ? cell : 0;
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
}

void TfrmCalPop::mouseReleaseEvent(QMouseEvent*) {
    // The release may fall anywhere, even outside the grid, for the day was already set by the
    // press or the drag.
    if (m_pressed) {
        m_pressed = false;
        accept();
    }
}

void TfrmCalPop::leaveEvent(QEvent*) {
    if (m_hover != 0) {
        m_hover = 0;
        update();
    }
}
