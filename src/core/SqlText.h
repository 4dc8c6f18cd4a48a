#pragma once

#include <QString>
#include <QStringList>

// A text as an SQL string literal: between single quotes, quotes doubled.
QString SqlString(const QString& text);
// A number SQL may take bare: finite and plainly written (an optional sign,
// digits with an optional decimal point, an optional exponent); never "inf" or "nan".
bool IsPlainSqlNumber(const QString& text);
// A key value in a condition: a plain number as it is, anything else a quoted literal.
QString SqlKeyLiteral(const QString& key);

// The look-ups' "begins with" in any letter case, on every server: the column's
// side of "<column side> LIKE 'TEXT%'", the text upper-cased by the caller; a
// number's column is compared by its digits.
QString StartsWithColumn(const QString& column, bool number);

// Doubles every single and every double quote.
QString QuoteEscape(const QString& text);
// QuoteEscape of each line, concatenated without a separator.
QString JoinEscapedLines(const QStringList& lines);
// The stored form of a memo kept in one line (report SQL file, filter): the
// lines concatenated with their double quotes doubled. Written as a quoted
// value it reads back exactly as JoinEscapedLines inside a literal would.
QString StoredOneLine(const QStringList& lines);
// The text as typed of a value stored in that form (its double quotes single
// again), so that saving it unchanged stores the same value.
QString FromStoredOneLine(const QString& stored);
// "0.0000" with a full stop whatever the regional settings say.
QString FloatToSql(double value);
