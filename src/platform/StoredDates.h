#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

// The text form in which dates are stored where the database has no date
// type (SQLite): "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS".
namespace StoredDates {

// A day before the common era is written "0044-03-15 BC" (as PostgreSQL reads and writes it).
QString dateText(const QDate& date);
QString dateTimeText(const QDateTime& value);
// The UTC offset at the end of a moment's text in seconds ("+02", "-03:30",
// "+00:58:04", "Z"); nothing when it has none.
std::optional<int> zoneOffset(QStringView text);
// Reads either form (also with 'T', fractions of seconds or a zone, which is
// ignored); invalid for anything else.
QDateTime parse(QStringView text);
// The day and the time of either form (midnight for a day), without a
// local time made; false, with an invalid day, for anything else. Bytes are
// UTF-8.
bool parseParts(QStringView text, QDate* day, QTime* time);
bool parseParts(QByteArrayView text, QDate* day, QTime* time);
// The day of either form: parse(text).date() without a local time made.
QDate parseDate(QStringView text);

}  // namespace StoredDates
