/*
 * Writes dates as literals for SQL composed as text, leaving their form to a Dialect. The
 * overloads without a dialect take it from D, which must exist before they are called.
 */
#include "SqlDates.h"

QString SqlDate(const Dialect& dialect, const QDate& date) { return dialect.dateLiteral(date); }

QString SqlDateTime(const Dialect& dialect, const QDateTime& value) { return dialect.dateTimeLiteral(value); }

QString SqlDateFromText(const Dialect& dialect, const QString& text, const Regional& regional) {
    return dialect.dateLiteral(regional.strToDate(text));
}

#include "Data.h"

QString SqlDate(const QDate& date) { return SqlDate(D->dialect(), date); }
QString SqlDateTime(const QDateTime& value) { return SqlDateTime(D->dialect(), value); }
QString SqlDateFromText(const QString& text) { return SqlDateFromText(D->dialect(), text); }
