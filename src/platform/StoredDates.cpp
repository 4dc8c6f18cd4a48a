#include "StoredDates.h"

namespace StoredDates {

namespace {

QString pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// Digits at [pos, pos + count) as a number; -1 when any is not a digit.
int digitsAt(QStringView text, qsizetype pos, int count) {
    if (pos + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

QChar charAt(QStringView text, qsizetype pos) { return pos < text.size() ? text[pos] : QChar(); }

// The parts of a stored form; `ok` false when the text is none.
struct Parts {
    bool ok = false;
    QDate date;
    QTime time{0, 0};
};

Parts parts(QStringView text) {
    text = text.trimmed();
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0 || charAt(text, 4) != u'-' || charAt(text, 7) != u'-')
        return {};
    Parts result{true, QDate(year, month, day)};
    if (text.size() == 10)
        return result;
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2);
    if ((charAt(text, 10) != u' ' && charAt(text, 10) != u'T') || hour < 0 || minute < 0)
        return {};
    int second = 0, msec = 0;
    if (charAt(text, 16) == u':') {
        second = qMax(0, digitsAt(text, 17, 2));
        if (charAt(text, 19) == u'.') {
            qsizetype end = 20;
            while (end < text.size() && text[end].isDigit())
                ++end;
            const QString fraction = text.mid(20, end - 20).toString() + QStringLiteral("000");
            msec = digitsAt(fraction, 0, 3);
        }
    }
    result.time = QTime(hour, minute, second, msec);
    return result;
}

}  // namespace

// The stored forms "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.zzz]]" (or with 'T');
// a time zone at the end is ignored. Invalid for anything else.
QDateTime parse(QStringView text) {
    const Parts p = parts(text);
    return p.ok ? QDateTime(p.date, p.time) : QDateTime();
}

QDate parseDate(QStringView text) {
    const Parts p = parts(text);
    if (!p.ok)
        return {};
    return p.time.isValid() ? p.date : parse(text).date();  // a time that is none: as the date-time has it
}

QString dateText(const QDate& date) { return pad(date.year(), 4) + u'-' + pad(date.month(), 2) + u'-' + pad(date.day(), 2); }

QString dateTimeText(const QDateTime& value) {
    const QTime t = value.time();
    return dateText(value.date()) + u' ' + pad(t.hour(), 2) + u':' + pad(t.minute(), 2) + u':' + pad(t.second(), 2);
}

}  // namespace StoredDates
