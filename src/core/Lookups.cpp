/*
 * Runs small reads and updates on the data module's database by filling in a TLangQuery and
 * running it. The one-value look-ups open a query, take its first row and fall back to an empty
 * value, 0 or an invalid date when there is none. OpenLangQuery and UpdateColumn log and show a
 * program error and report it through their result; the other functions let it pass to the caller.
 * D has to exist before a query is built here.
 */
#include "Lookups.h"

#include "Data.h"
#include "LogRoutines.h"
#include "SqlText.h"
#include "uikit/ACComboBox.h"

namespace {

// Sets neither an order nor a row limit, so when several rows match, the database decides which
// comes first; a condition for a one-value look-up should pick out a single row.
std::unique_ptr<TLangQuery> openedQuery(const QString& table, const QString& columns, const QString& condition) {
    auto query = std::make_unique<TLangQuery>(D->DB);
    query->Columns = columns;
    query->FromClause = table;
    query->WhereClause = condition;
    query->Open();
    return query;
}

QDateTime firstDate(const QString& table, const QString& columns, const QString& condition, const QString& column) {
    const auto query = openedQuery(table, columns, condition);
    return query->IsEmpty() ? QDateTime() : query->FieldByName(column).asDateTime();
}

}  // namespace

// Reads by position, so `column` may also be an expression without a name.
QString LookupValue(const QString& table, const QString& column, const QString& condition) {
    const auto query = openedQuery(table, column, condition);
    return query->IsEmpty() ? QString() : query->data().field(0).asString();
}

qint64 LookupInteger(const QString& table, const QString& column, const QString& condition) {
    const auto query = openedQuery(table, column, condition);
    return query->IsEmpty() ? 0 : query->data().field(0).asInteger();
}

qint64 LookupIntegerExpr(const QString& table, const QString& resultColumn, const QString& condition,
                         const QString& selectList) {
    const auto query = openedQuery(table, selectList, condition);
    return query->IsEmpty() ? 0 : query->FieldByName(resultColumn).asInteger();
}

QDateTime LookupDate(const QString& table, const QString& column, const QString& condition) {
    const auto query = openedQuery(table, column, condition);
    return query->IsEmpty() ? QDateTime() : query->data().field(0).asDateTime();
}

// An aggregate without Group by yields one row even when nothing matches, so that case arrives as
// a null value in the row and not as an empty result.
QDateTime LookupMaxDate(const QString& table, const QString& column, const QString& condition) {
    return firstDate(table, QStringLiteral("Max(") + column + QStringLiteral(") as MaxDatexy"), condition,
                     QStringLiteral("MaxDatexy"));
}

QDateTime LookupMinDate(const QString& table, const QString& column, const QString& condition) {
    return firstDate(table, QStringLiteral("Min(") + column + QStringLiteral(") as MaxDatexy"), condition,
                     QStringLiteral("MaxDatexy"));
}

// The caller must test the result for null before using it.
std::unique_ptr<TLangQuery> OpenLangQuery(const QString& selectList, const QString& table, const QString& condition,
                                          const QString& orderBy, const QString& groupBy, const QString& having) {
    auto query = std::make_unique<TLangQuery>(D->DB);
    query->Columns = selectList;
    query->FromClause = table;
    query->WhereClause = condition;
    query->OrderByClause = orderBy;
    query->GroupByClause = groupBy;
    query->HavingClause = having;
    try {
        query->Open();
    } catch (const EKymError& error) {
        LogError(error);
        return nullptr;
    }
    return query;
}

// The table comes first here but second in OpenLangQuery and OpenQueryOrdered; all are strings, so
// the compiler does not notice a swap.
std::unique_ptr<TLangQuery> OpenQuery(const QString& table, const QString& selectList, const QString& condition) {
    return openedQuery(table, selectList, condition);
}

std::unique_ptr<TLangQuery> OpenQueryOrdered(const QString& selectList, const QString& table, const QString& condition,
                                             const QString& orderBy) {
    auto query = std::make_unique<TLangQuery>(D->DB);
    query->Columns = selectList;
    query->FromClause = table;
    query->WhereClause = condition;
    query->OrderByClause = orderBy;
    query->Open();
    return query;
}

std::unique_ptr<TLangQuery> NewTableQuery(const QString& table) {
    auto query = std::make_unique<TLangQuery>(D->DB);
    // Both are set because Open reads FromClause while Insert, Update and Delete read Tables.
    query->FromClause = table;
    query->Tables = table;
    return query;
}

// The value goes through AddField, so a blank one sets the column to NULL. True means that the
// statement ran without an error; the number of rows changed is not looked at.
bool UpdateColumn(const QString& column, const QString& value, const QString& table, const QString& condition,
                  bool quoted) {
    TLangQuery query(D->DB);
    query.Tables = table;
    query.AddField(column, value, quoted);
    query.WhereClause = condition;
    try {
        query.Update();
    } catch (const EKymError& error) {
        LogError(error);
        return false;
    }
    return true;
}

// Adds to what the combo already holds; a caller that refills it has to clear it first.
void FillComboFromTable(TACComboBox& combo, const QString& table, const QString& keyColumn, const QString& condition,
                        const QString& descriptionColumn, const QString& orderBy) {
    const QString columns = descriptionColumn.isEmpty() ? keyColumn : keyColumn + u',' + descriptionColumn;
    const auto query = OpenQueryOrdered(columns, table, condition, orderBy);
    // Without a description column the key in field 0 serves as its own description.
    const int description = descriptionColumn.isEmpty() ? 0 : 1;
    for (query->First(); !query->Eof(); query->Next())
        combo.AddItem(query->data().field(0).asString(), query->data().field(description).asString());
}

// Two rows give three lines, the names being the first. The query's own cursor is moved and left
// at the end.
std::optional<QStringList> QueryToLines(TQuery& query, const QString& separator, bool flatten) {
    if (query.IsEmpty())
        return std::nullopt;
    const DataSet& data = query.data();
    QStringList names;
    for (const FieldDef& f : data.fields())
        names << f.name;
    QStringList lines{names.join(separator)};
    for (query.First(); !query.Eof(); query.Next()) {
        QStringList values;
        for (int i = 0; i < data.fieldCount(); ++i) {
            QString value = data.field(i).asString();
            // "a\r\nb" becomes "a b", so a value's line breaks cannot split a row over several
            // lines.
            if (flatten)
                value.replace(u'\r', u' ').remove(u'\n');
            values << value;
        }
        lines << values.join(separator);
    }
    return lines;
}

void FillUnitCombo(TACComboBox& combo) {
    FillComboFromTable(combo, QStringLiteral("ORG"), QStringLiteral("SFORG"), QString(), QStringLiteral("KRT"),
                       QStringLiteral("KRT"));
    const QString userUnit =
        LookupValue(QStringLiteral("USR"), QStringLiteral("SFORG"), QStringLiteral("USR = ") + SqlString(D->User));
    if (!userUnit.isEmpty())
        combo.SelectByKey(userUnit);
    // Nothing may be chosen yet, as when the user has no unit or the list lacks it.
    if (combo.currentIndex() < 0 && combo.count() > 0)
        combo.setCurrentIndex(0);
}
