#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

// The text form in which dates are stored where the database has no date
// type (SQLite): "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS".
namespace StoredDates {

QString dateText(const QDate& date);
QString dateTimeText(const QDateTime& value);
// Reads either form (also with 'T', fractions of seconds or a zone, which is
// ignored); invalid for anything else.
QDateTime parse(QStringView text);
// The day of either form: parse(text).date() without a local time made.
QDate parseDate(QStringView text);

}  // namespace StoredDates
