// Reading a SELECT on SQLite through SQLite's own interface: no row of
// QVariants from the driver and no text per number; a value is made once,
// in the form its column's kind holds (the same form DataSet::read gives).
#include "ColumnKinds.h"
#include "DataSet.h"
#include "reportengine/SqliteStatement.h"

#include "platform/StoredDates.h"

#include <sqlite3.h>

namespace {

// The value in its kind's form: the common cases made directly, the rest
// through the one rule every driver's values follow.
QVariant typed(const SqliteStatement& statement, int column, FieldKind kind) {
    const int stored = statement.storedType(column);
    if (stored == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
        if (stored == SQLITE_INTEGER)
            return statement.integer(column);
        break;
    case FieldKind::Float:
        if (stored == SQLITE_FLOAT || stored == SQLITE_INTEGER)
            return statement.real(column);
        break;
    case FieldKind::Text:
    case FieldKind::Memo:
        if (stored == SQLITE_TEXT)
            return statement.text(column);
        break;
    case FieldKind::Date:
        if (stored == SQLITE_TEXT)
            return StoredDates::parseDate(statement.text(column));
        break;
    case FieldKind::DateTime:
        if (stored == SQLITE_TEXT)
            return StoredDates::parse(statement.text(column));
        break;
    default:
        break;
    }
    return ColumnKinds::normalise(statement.value(column), kind);
}

}  // namespace

DataSet DataSet::readSqlite(SqliteStatement& statement) {
    const int columns = statement.columnCount();
    QList<FieldDef> fields;
    QList<int> undeclared;
    for (int c = 0; c < columns; ++c) {
        FieldDef def;
        def.name = statement.columnName(c).toUpper();  // unquoted names in upper case, as Oracle reports them
        def.kind = ColumnKinds::kindOfDeclaredType(statement.declaredType(c), &def.size);
        if (def.kind == FieldKind::Unknown)
            undeclared << c;
        else
            def.applyDefaults();
        fields << def;
    }
    DataSet result(fields);
    std::vector<QVariant>& values = result.m_values;
    values.reserve(size_t(columns) * 1024);
    while (statement.step()) {
        for (int c = 0; c < columns; ++c) {
            const FieldKind kind = result.m_fields[c].kind;
            values.push_back(kind == FieldKind::Unknown ? statement.value(c) : typed(statement, c, kind));
        }
        ++result.m_rowCount;
    }
    result.settleKinds(undeclared);
    return result;
}
