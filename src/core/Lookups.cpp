#include "Lookups.h"

#include "Data.h"

namespace {

QString selectText(const QString& table, const QString& columns, const QString& condition) {
    QString sql = QStringLiteral("Select ") + columns + QStringLiteral("\nFrom ") + table;
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral("\nWhere (") + condition + u')';
    return sql;
}

}  // namespace

QString LookupValue(const QString& table, const QString& column, const QString& condition) {
    DataSet rows = D->DB.select(selectText(table, column, condition));
    if (rows.isEmpty())
        return {};
    return rows.field(0).asString();
}

DataSet OpenQuery(const QString& table, const QString& columns, const QString& condition) {
    return D->DB.select(selectText(table, columns, condition));
}
