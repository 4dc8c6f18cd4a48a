// Reading a SELECT on SQLite through SQLite's own interface: no row of
// QVariants from the driver and no text per number; a value is made once,
// in the form its column's kind holds (the same form DataSet::read gives).
#include "ColumnKinds.h"
#include "DataSet.h"
#include "platform/ExactNumber.h"
#include "reportengine/SqliteStatement.h"

#include "platform/StoredDates.h"

#include <sqlite3.h>

namespace {

// Appends a value in its kind's form: the common cases made directly, the
// rest through the one rule every driver's values follow.
void appendTyped(DataColumn& column, const SqliteStatement& statement, int c, FieldKind kind) {
    const int stored = statement.storedType(c);
    if (stored == SQLITE_NULL)
        return column.appendNull();
    switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            if (stored == SQLITE_INTEGER)
                return column.appendInteger(statement.integer(c));
            break;
        case FieldKind::Float:
            if (stored == SQLITE_FLOAT)
                return column.appendReal(statement.real(c));
            if (stored == SQLITE_INTEGER)
                return column.append(ExactNumber::integer(statement.integer(c)).asVariant());
            break;
        case FieldKind::Text:
        case FieldKind::Memo:
            if (stored == SQLITE_TEXT)
                return column.appendUtf8(statement.utf8(c));
            break;
        case FieldKind::Date:
        case FieldKind::DateTime:
            if (stored == SQLITE_TEXT) {
                QDate day;
                QTime time;
                if (!StoredDates::parseParts(statement.utf8(c), &day, &time) || time.isValid())
                    return column.appendMoment(day, time);
            }
            break;
        default:
            break;
    }
    column.append(ColumnKinds::normalise(statement.value(c), kind));
}

}  // namespace

DataSet DataSet::readSqlite(SqliteStatement& statement, const RowsRead& progress) {
    const int columns = statement.columnCount();
    QList<FieldDef> fields;
    for (int c = 0; c < columns; ++c) {
        FieldDef def;
        def.name = statement.columnName(c).toUpper();  // unquoted names in upper case, as Oracle reports them
        def.kind = ColumnKinds::kindOfDeclaredType(statement.declaredType(c), &def.size);
        if (def.kind != FieldKind::Unknown)
            def.applyDefaults();
        fields << def;
    }
    DataSet result(fields);
    while (statement.step()) {
        for (int c = 0; c < columns; ++c) {
            const FieldKind kind = result.m_fields[c].kind;
            DataColumn& column = result.m_columns[size_t(c)];
            if (kind == FieldKind::Unknown)
                column.append(statement.value(c));
            else
                appendTyped(column, statement, c, kind);
        }
        result.rowRead(progress);
    }
    result.settleKinds();
    return result;
}
