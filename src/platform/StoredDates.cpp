#include "StoredDates.h"

namespace StoredDates {

namespace {

QString pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

// The parts of a stored form; `ok` false when the text is none.
struct Parts {
    bool ok = false;
    QDate date;
    QTime time{0, 0};
};

// A stored form's characters: UTF-16 code units, or bytes of ASCII.
template <typename Char>
struct Chars {
    const Char* data;
    qsizetype size;
    char16_t at(qsizetype pos) const { return pos < size ? char16_t(data[pos]) : u'\0'; }
    // Digits at [pos, pos + count) as a number; -1 when any is not a digit.
    int digitsAt(qsizetype pos, int count) const {
        if (pos + count > size)
            return -1;
        int value = 0;
        for (qsizetype i = pos; i < pos + count; ++i) {
            const char16_t c = char16_t(data[i]);
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    }
};

// A day before the common era ends in " BC" (as PostgreSQL writes it); Qt
// counts those years negative, with no year 0.
template <typename Char>
bool chopEra(Chars<Char>& text) {
    if (text.size < 13 || text.at(text.size - 3) != u' ' || text.at(text.size - 2) != u'B' ||
        text.at(text.size - 1) != u'C')
        return false;
    text.size -= 3;
    return true;
}

template <typename Char>
Parts parts(Chars<Char> text) {
    const bool beforeCommonEra = chopEra(text);
    const int year = text.digitsAt(0, 4), month = text.digitsAt(5, 2), day = text.digitsAt(8, 2);
    if (year < 0 || month < 0 || day < 0 || text.at(4) != u'-' || text.at(7) != u'-')
        return {};
    Parts result{true, QDate(beforeCommonEra ? -year : year, month, day)};
    if (text.size == 10)
        return result;
    const int hour = text.digitsAt(11, 2), minute = text.digitsAt(14, 2);
    if ((text.at(10) != u' ' && text.at(10) != u'T') || hour < 0 || minute < 0)
        return {};
    int second = 0, msec = 0;
    if (text.at(16) == u':') {
        second = qMax(0, text.digitsAt(17, 2));
        if (text.at(19) == u'.') {
            qsizetype end = 20;
            while (end < text.size && QChar(text.at(end)).isDigit())
                ++end;
            const char16_t fraction[3] = {end > 20 ? text.at(20) : u'0', end > 21 ? text.at(21) : u'0',
                                          end > 22 ? text.at(22) : u'0'};
            msec = Chars<char16_t>{fraction, 3}.digitsAt(0, 3);
        }
    }
    result.time = QTime(hour, minute, second, msec);
    return result;
}

Parts parts(QStringView text) {
    text = text.trimmed();
    return parts(Chars<char16_t>{text.utf16(), text.size()});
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

bool parseParts(QByteArrayView text, QDate* day, QTime* time) {
    for (char c : text)
        if (uchar(c) >= 0x80)
            return parseParts(QString::fromUtf8(text), day, time);
    while (!text.isEmpty() && QChar(text.front()).isSpace())
        text = text.sliced(1);
    while (!text.isEmpty() && QChar(text.back()).isSpace())
        text.chop(1);
    const Parts p = parts(Chars<char>{text.data(), text.size()});
    *day = p.date;
    *time = p.time;
    return p.ok;
}

bool parseParts(QStringView text, QDate* day, QTime* time) {
    const Parts p = parts(text);
    *day = p.date;
    *time = p.time;
    return p.ok;
}

namespace {

QString dayDigits(const QDate& date) {
    return pad(qAbs(date.year()), 4) + u'-' + pad(date.month(), 2) + u'-' + pad(date.day(), 2);
}

QString era(const QDate& date) { return date.year() < 0 ? QStringLiteral(" BC") : QString(); }

}  // namespace

QString dateText(const QDate& date) { return dayDigits(date) + era(date); }

QString dateTimeText(const QDateTime& value) {
    const QTime t = value.time();
    return dayDigits(value.date()) + u' ' + pad(t.hour(), 2) + u':' + pad(t.minute(), 2) + u':' + pad(t.second(), 2) +
           era(value.date());
}

std::optional<int> zoneOffset(QStringView text) {
    text = text.trimmed();
    if (text.endsWith(QStringLiteral(" BC")))
        text.chop(3);
    if (text.size() <= 16)
        return std::nullopt;
    if (text.endsWith(u'Z'))
        return 0;
    // The last sign after the time: +02, -03:30, +00:58:04.
    qsizetype sign = text.size() - 1;
    while (sign > 16 && text[sign] != u'+' && text[sign] != u'-')
        --sign;
    if (sign <= 16)
        return std::nullopt;
    const QList<QStringView> parts = text.sliced(sign + 1).split(u':');
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    int seconds = 0, unit = 3600;
    for (const QStringView part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || part.size() != 2 || value < 0 || value > 59 || (unit == 3600 && value > 15))
            return std::nullopt;
        seconds += value * unit;
        unit /= 60;
    }
    return text[sign] == u'-' ? -seconds : seconds;
}

}  // namespace StoredDates
