// libFuzzer target: the stored forms of dates ("YYYY-MM-DD[ HH:MM:SS]") and
// SQLite's TO_DATE. Any text is read without a fault; the UTF-16 and the
// byte reader agree on ASCII; a day and time read, written back in the
// stored form, read again as the same day and (whole-second) time; what
// TO_DATE makes (format on the first line, text after it) is the stored form
// the program writes, and reads back through TO_DATE unchanged.
#include "core/SqliteFunctions.h"
#include "platform/StoredDates.h"

#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

struct Read {
    bool ok = false;
    QDate day;
    QTime time;
};

Read read(QStringView text) {
    Read r;
    r.ok = StoredDates::parseParts(text, &r.day, &r.time);
    return r;
}

Read read(QByteArrayView text) {
    Read r;
    r.ok = StoredDates::parseParts(text, &r.day, &r.time);
    return r;
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// The stored form of a day with its time: the day alone at midnight.
QString storedForm(const QDate& day, const QTime& time) {
    return time == QTime(0, 0) ? StoredDates::dateText(day)
                               : StoredDates::dateTimeText(QDateTime(day, time, QTimeZone::utc()));
}

void writtenBack(const Read& r) {
    if (!r.ok || !r.day.isValid() || !r.time.isValid())
        return;
    const QTime seconds(r.time.hour(), r.time.minute(), r.time.second());
    const Read again = read(StoredDates::dateTimeText(QDateTime(r.day, r.time, QTimeZone::utc())));
    check(again.ok && again.day == r.day && again.time == seconds);
    const Read day = read(StoredDates::dateText(r.day));
    check(day.ok && day.day == r.day && day.time == QTime(0, 0));
}

void toDate(const QString& text, const QString& format) {
    const QString result = SqliteFunctions::toDate(text, format);
    if (result.isEmpty())
        return;
    const Read r = read(result);
    check(r.ok && r.day.isValid() && r.time.isValid() && result == storedForm(r.day, r.time));
    const QString stored =
        r.time == QTime(0, 0) ? QStringLiteral("YYYY-MM-DD") : QStringLiteral("YYYY-MM-DD HH24:MI:SS");
    check(SqliteFunctions::toDate(result, stored) == result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const Read utf16 = read(text);
    const Read utf8 = read(bytes);
    if (isAscii(bytes))
        check(utf16.ok == utf8.ok && utf16.day == utf8.day && utf16.time == utf8.time);
    writtenBack(utf16);
    writtenBack(utf8);
    if (utf16.ok && utf16.time.isValid())
        check(StoredDates::parseDate(text) == utf16.day);
    StoredDates::parse(text);
    StoredDates::zoneOffset(text);

    const qsizetype line = text.indexOf(u'\n');
    if (line >= 0)
        toDate(text.mid(line + 1), text.left(line));
    return 0;
}
