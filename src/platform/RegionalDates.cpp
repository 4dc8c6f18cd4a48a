/*
 * Formats dates by walking a Delphi format token by token, and reads them back with scanners that
 * move a shared position through the text. formatDateTime() calls itself for tokens that stand for
 * a stored format, such as "c". A scanner returns false on failure and may leave the position
 * moved, so a caller that tries another reading must reset it. The callers also check that no text
 * is left over, and the strTo functions turn failure into an exception.
 */
#include "Regional.h"

#include "Errors.h"

namespace {

// Letter case does not matter, so "Yyyy" is one run of 4.
int runLength(const QString& format, qsizetype i) {
    const QChar c = format[i].toUpper();
    qsizetype j = i;
    while (j < format.size() && format[j].toUpper() == c)
        ++j;
    return int(j - i);
}

bool startsWithAt(const QString& text, qsizetype i, QLatin1StringView word) {
    // Near the end mid() gives a shorter piece, which simply compares unequal.
    return text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The am/pm specifier at i, or empty.
QLatin1StringView ampmAt(const QString& format, qsizetype i) {
    // None of the three begins another, so their order is free. Their lengths 5, 3 and 4 differ,
    // and formatDateTime() tells them apart by that.
    for (QLatin1StringView w : {QLatin1StringView("am/pm"), QLatin1StringView("a/p"), QLatin1StringView("ampm")})
        if (startsWithAt(format, i, w))
            return w;
    return {};
}

bool hasAmPmAfter(const QString& format, qsizetype from) {
    for (qsizetype i = from; i < format.size(); ++i) {
        // Quoted text is skipped, so a quoted "ampm" does not switch the hours to a 12-hour clock.
        // After an unclosed quote the rest is literal and holds no specifier.
        if (format[i] == u'"' || format[i] == u'\'') {
            const qsizetype close = format.indexOf(format[i], i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (!ampmAt(format, i).isEmpty()) {
            return true;
        }
    }
    return false;
}

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

QString Regional::formatDateTime(const QString& format, const QDate& value) const {
    // An invalid date passes on as an invalid date-time, which gives empty text.
    return formatDateTime(format, value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

QString Regional::formatDateTime(const QString& format, const QDateTime& value) const {
    if (!value.isValid())
        return {};
    const QDate date = value.date();
    const QTime time = value.time();
    if (format.isEmpty())
        return formatDateTime(QStringLiteral("c"), value);

    QString out;
    // Remembers that the last date or time token was an hour, which turns a following "m" or "mm"
    // into minutes.
    bool lastWasHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        const QChar u = c.toUpper();
        const int n = runLength(format, i);
        if (c == u'"' || c == u'\'') {
            const qsizetype close = format.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the format; i then lies past the end and the
            // loop stops.
            const qsizetype end = close < 0 ? format.size() : close;
            out += format.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // Must come before the switch, which would take the 'm' of "am/pm" for a month.
        if (const QLatin1StringView ampm = ampmAt(format, i); !ampm.isEmpty()) {
            const bool pm = time.hour() >= 12;
            if (ampm.size() == 3) {  // a/p keeps the letter case of its letter
                const QChar letter = pm ? format[i + 2] : format[i];
                out += pm ? (letter.isUpper() ? u'P' : u'p') : (letter.isUpper() ? u'A' : u'a');
            } else if (ampm.size() == 4) {
                out += pm ? timePmString : timeAmString;
            } else {
                // The word is copied from the format itself, so "AM/PM" gives "PM" and "am/pm"
                // gives "pm"; the second half starts 3 characters on.
                const QString word = format.mid(pm ? i + 3 : i, 2);
                out += word;
            }
            i += ampm.size();
            continue;
        }
        bool dateTimeToken = true;
        switch (u.unicode()) {
            case u'C':
                // With the default formats, 5 March 2024 at 9:05 gives "05.03.2024 9:05:00". A
                // stored format must not contain the token that calls for it, or the calls would
                // not end.
                out += formatDateTime(shortDateFormat, date);
                if (time != QTime(0, 0))
                    out += u' ' + formatDateTime(longTimeFormat, value);
                i += 1;
                break;
            case u'D':
                // Sunday is 7 in Qt, and 7 % 7 = 0 picks the first name. A name list that is too
                // short gives empty text through value().
                if (n == 1)
                    out += QString::number(date.day());
                else if (n == 2)
                    out += twoDigits(date.day());
                else if (n == 3)
                    out += shortDayNames.value(date.dayOfWeek() % 7);
                else if (n == 4)
                    out += longDayNames.value(date.dayOfWeek() % 7);
                else if (n == 5)
                    out += formatDateTime(shortDateFormat, date);
                else
                    out += formatDateTime(longDateFormat, date);
                i += n;
                break;
            case u'M':
                // "h:mm" at 9:05 gives "9:05", while three or more letters mean a month name even
                // after an hour.
                if (lastWasHour && n <= 2)
                    out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
                else if (n == 1)
                    out += QString::number(date.month());
                else if (n == 2)
                    out += twoDigits(date.month());
                else if (n == 3)
                    out += shortMonthNames.value(date.month() - 1);
                else
                    out += longMonthNames.value(date.month() - 1);
                i += n;
                break;
            case u'Y':
                // For 2024 "yy" gives "24"; three or more letters give the whole year, padded to 4
                // digits.
                out += n <= 2 ? twoDigits(date.year() % 100) : QString::number(date.year()).rightJustified(4, u'0');
                i += n;
                break;
            case u'H': {
                int hour = time.hour();
                // The am/pm mark comes later in the format, so it has to be looked for ahead. Hour
                // 0 then becomes 12, 12 stays and 13 becomes 1.
                if (hasAmPmAfter(format, i + n)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                out += n == 1 ? QString::number(hour) : twoDigits(hour);
                i += n;
                lastWasHour = true;
                // Skips the reset after the switch, which would clear the flag just set.
                continue;
            }
            case u'N':
                out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
                i += n;
                break;
            case u'S':
                out += n == 1 ? QString::number(time.second()) : twoDigits(time.second());
                i += n;
                break;
            case u'Z':
                // 7 ms is "7" for a single letter and "007" for any longer run.
                out += n == 1 ? QString::number(time.msec()) : QString::number(time.msec()).rightJustified(3, u'0');
                i += n;
                break;
            case u'T':
                out += formatDateTime(n == 1 ? shortTimeFormat : longTimeFormat, value);
                i += n;
                break;
            case u'/':
                out += dateSeparator;
                i += 1;
                dateTimeToken = false;
                break;
            case u':':
                out += timeSeparator;
                i += 1;
                dateTimeToken = false;
                break;
            default:
                out += c;
                i += 1;
                dateTimeToken = false;
                break;
        }
        // Separators and literals leave the flag alone, or the ':' in "h:mm" would turn the
        // minutes back into a month.
        if (dateTimeToken)
            lastWasHour = false;
    }
    return out;
}

QString Regional::dateToStr(const QDate& value) const { return formatDateTime(shortDateFormat, value); }

QString Regional::dateTimeToStr(const QDateTime& value) const { return formatDateTime(QStringLiteral("c"), value); }

// The first d, m or y in the short format decides: "yyyy-mm-dd" gives YMD. A format with none of
// them counts as DMY.
Regional::DateOrder Regional::dateOrder() const {
    for (const QChar c : shortDateFormat) {
        switch (c.toUpper().unicode()) {
            case u'D':
                return DateOrder::DMY;
            case u'M':
                return DateOrder::MDY;
            case u'Y':
                return DateOrder::YMD;
            default:
                break;
        }
    }
    return DateOrder::DMY;
}

int Regional::expandYear(int year, int digits) const {
    // Years typed with three or four digits are kept, so "0024" stays the year 24.
    if (digits > 2 || year > 99)
        return year;
    // With a window of 50 in 2025 the base is 1975 and its century 1900. So 80 becomes 1980, while
    // 24 becomes 1924, lies before the base and moves to 2024. A window of 0 leaves out that move.
    const int base = QDate::currentDate().year() - twoDigitYearCenturyWindow;
    year += base / 100 * 100;
    if (twoDigitYearCenturyWindow > 0 && year < base)
        year += 100;
    return year;
}

namespace {

void skipBlanks(const QString& text, qsizetype& pos) {
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
}

bool scanNumber(const QString& text, qsizetype& pos, int* value, int* digits) {
    skipBlanks(text, pos);
    const qsizetype start = pos;
    // Stops after four digits; a fifth stays in the text for the next step. The digit count is
    // returned as well, since expandYear() must tell "24" from "0024".
    while (pos < text.size() && text[pos].isDigit() && pos - start < 4)
        ++pos;
    *digits = int(pos - start);
    if (*digits == 0)
        return false;
    *value = text.mid(start, *digits).toInt();
    return true;
}

bool scanChar(const QString& text, qsizetype& pos, QChar c) {
    // Blanks stay skipped even when the character is not found; the scanners that follow would
    // skip them too.
    skipBlanks(text, pos);
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

bool Regional::scanDate(const QString& text, qsizetype& pos, QDate* result) const {
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!scanNumber(text, pos, &n1, &l1) || !scanChar(text, pos, dateSeparator) || !scanNumber(text, pos, &n2, &l2))
        return false;
    bool third = false;
    if (scanChar(text, pos, dateSeparator)) {
        const qsizetype afterSeparator = pos;
        third = scanNumber(text, pos, &n3, &l3);
        if (!third)
            pos = afterSeparator;  // "5.3." ends with a separator
    }
    // Without a third number the current year holds, and its 4 digits make expandYear() leave it
    // as it is.
    int year = QDate::currentDate().year(), month = 0, day = 0, yearDigits = 4;
    switch (dateOrder()) {
        case DateOrder::DMY:
            day = n1, month = n2;
            if (third)
                year = n3, yearDigits = l3;
            break;
        case DateOrder::MDY:
            month = n1, day = n2;
            if (third)
                year = n3, yearDigits = l3;
            break;
        case DateOrder::YMD:
            // In year-first order two numbers alone are month and day, not year and month.
            if (third)
                year = n1, yearDigits = l1, month = n2, day = n3;
            else
                month = n1, day = n2;
            break;
    }
    const QDate date(expandYear(year, yearDigits), month, day);
    // Turns away days that do not exist, such as 31 February, and months above 12.
    if (!date.isValid())
        return false;
    *result = date;
    return true;
}

bool Regional::scanTime(const QString& text, qsizetype& pos, QTime* result) const {
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    if (!scanNumber(text, pos, &hour, &digits))
        return false;
    // Minutes and seconds may be left out, so "9" is 9:00, but a separator must be followed by a
    // number.
    if (scanChar(text, pos, timeSeparator)) {
        if (!scanNumber(text, pos, &minute, &digits))
            return false;
        if (scanChar(text, pos, timeSeparator)) {
            if (!scanNumber(text, pos, &second, &digits))
                return false;
            // The number is a count of milliseconds, not a decimal fraction: ".5" means 5 ms. A
            // '.' is accepted beside the locale's own separator.
            if (scanChar(text, pos, decimalSeparator) || scanChar(text, pos, u'.'))
                if (!scanNumber(text, pos, &msec, &digits))
                    return false;
        }
    }
    skipBlanks(text, pos);
    for (const auto& [word, pm] : {std::pair{timeAmString, false}, std::pair{timePmString, true},
                                   std::pair{QStringLiteral("AM"), false}, std::pair{QStringLiteral("PM"), true}}) {
        // The locale's own words are tried before AM and PM. An empty word is passed over because
        // it would match anywhere.
        if (!word.isEmpty() && text.mid(pos, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
            if (hour < 1 || hour > 12)
                return false;
            // 12 am becomes 0, 12 pm stays 12 and 3 pm becomes 15; hours outside 1 to 12 were
            // refused above.
            hour = hour % 12 + (pm ? 12 : 0);
            pos += word.size();
            break;
        }
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return false;
    *result = time;
    return true;
}

bool Regional::tryStrToDate(const QString& text, QDate* result) const {
    qsizetype pos = 0;
    QDate date;
    if (!scanDate(text, pos, &date))
        return false;
    skipBlanks(text, pos);
    // Anything after the date except blanks makes the whole text invalid, and the result is left
    // untouched.
    if (pos != text.size())
        return false;
    *result = date;
    return true;
}

bool Regional::tryStrToDateTime(const QString& text, QDateTime* result) const {
    qsizetype pos = 0;
    QDate date;
    QTime time(0, 0);
    if (scanDate(text, pos, &date)) {
        skipBlanks(text, pos);
        // Once a date was read, the rest must be a time; without one the time stays midnight.
        if (pos < text.size() && !scanTime(text, pos, &time))
            return false;
    } else {
        // For "9:30" scanDate() has already passed the 9 before failing at the ':', so the time is
        // read from the start again.
        pos = 0;
        if (!scanTime(text, pos, &time))
            return false;
        date = QDate(1899, 12, 30);  // a time alone lies on day zero
    }
    skipBlanks(text, pos);
    if (pos != text.size())
        return false;
    *result = QDateTime(date, time);
    return true;
}

QDate Regional::strToDate(const QString& text) const {
    QDate date;
    if (!tryStrToDate(text, &date))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

QDateTime Regional::strToDateTime(const QString& text) const {
    QDateTime value;
    if (!tryStrToDateTime(text, &value))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

QTime Regional::strToTime(const QString& text) const {
    qsizetype pos = 0;
    QTime time;
    const bool ok = scanTime(text, pos, &time);
    skipBlanks(text, pos);
    // The position is checked here because scanTime() accepts a time followed by other text, such
    // as "9:30x".
    if (!ok || pos != text.size())
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return time;
}
