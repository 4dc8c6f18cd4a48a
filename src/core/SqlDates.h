#pragma once

#include "Dialect.h"

#include "platform/Regional.h"

// Date literals of the connected server for SQL composed as text.
QString SqlDate(const Dialect& dialect, const QDate& date);
QString SqlDateTime(const Dialect& dialect, const QDateTime& value);
// A date typed in the short date format; EConvertError when it is not a date.
QString SqlDateFromText(const Dialect& dialect, const QString& text, const Regional& regional = Regional::system());

// The same on the data module's connection.
QString SqlDate(const QDate& date);
QString SqlDateTime(const QDateTime& value);
QString SqlDateFromText(const QString& text);
