#pragma once

#include "LangQuery.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class TACComboBox;

// One-value look-ups on the data module's database: "Select <column>",
// "From <table>", "Where (<condition>)" (no Where line for an empty condition).

// The column of the first row as text; empty when there is no row.
QString LookupValue(const QString& table, const QString& column, const QString& condition);
// As a whole number; 0 when there is no row or the value is null.
qint64 LookupInteger(const QString& table, const QString& column, const QString& condition);
// As LookupInteger with a select list of its own, read from `resultColumn`.
qint64 LookupIntegerExpr(const QString& table, const QString& resultColumn, const QString& condition,
                         const QString& selectList);
// As a date-time; invalid (the 0 of the original) when there is no row.
QDateTime LookupDate(const QString& table, const QString& column, const QString& condition);
QDateTime LookupMaxDate(const QString& table, const QString& column, const QString& condition);
QDateTime LookupMinDate(const QString& table, const QString& column, const QString& condition);

// Query builders; the caller owns the query.
// An open query; on an error LogError is called and the result is none.
std::unique_ptr<TLangQuery> OpenLangQuery(const QString& selectList, const QString& table, const QString& condition,
                                          const QString& orderBy = {}, const QString& groupBy = {},
                                          const QString& having = {});
std::unique_ptr<TLangQuery> OpenQuery(const QString& table, const QString& selectList, const QString& condition);
std::unique_ptr<TLangQuery> OpenQueryOrdered(const QString& selectList, const QString& table, const QString& condition,
                                             const QString& orderBy);
// A closed query on the table: Columns "*", FromClause and Tables the table.
std::unique_ptr<TLangQuery> NewTableQuery(const QString& table);

// One UPDATE of a single column; on an error LogError and false.
bool UpdateColumn(const QString& column, const QString& value, const QString& table, const QString& condition,
                  bool quoted);

// Fills a combo with (key, description) pairs of a table.
void FillComboFromTable(TACComboBox& combo, const QString& table, const QString& keyColumn, const QString& condition,
                        const QString& descriptionColumn, const QString& orderBy = {});
// The organisational units by their short names, the user's own chosen (else the first).
void FillUnitCombo(TACComboBox& combo);

// The field names and then every row, each joined by the separator; none
// for a query without rows. With flatten, a carriage return in a value
// becomes a blank and a line feed is removed.
std::optional<QStringList> QueryToLines(TQuery& query, const QString& separator, bool flatten);
