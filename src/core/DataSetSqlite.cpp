// Reading a SELECT on SQLite through SQLite's own interface: no row of
// QVariants from the driver and no text per number; a value is made once,
// in the form its column's kind holds (the same form DataSet::read gives).
#include "ColumnKinds.h"
#include "DataSet.h"

#include "platform/Errors.h"
#include "platform/StoredDates.h"

#include <sqlite3.h>

namespace {

// Text as SQLite stores it (UTF-8), converted once.
QString text16(sqlite3_stmt* statement, int column) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

// The value as Qt's driver hands it over.
QVariant raw(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_BLOB: {
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return QByteArray(bytes, sqlite3_column_bytes(statement, column));
    }
    case SQLITE_NULL:
        return {};
    default:
        return text16(statement, column);
    }
}

// The value in its kind's form: the common cases made directly, the rest
// through the one rule every driver's values follow.
QVariant typed(sqlite3_stmt* statement, int column, FieldKind kind) {
    const int stored = sqlite3_column_type(statement, column);
    if (stored == SQLITE_NULL)
        return {};
    switch (kind) {
    case FieldKind::SmallInt:
    case FieldKind::Integer:
        if (stored == SQLITE_INTEGER)
            return qint64(sqlite3_column_int64(statement, column));
        break;
    case FieldKind::Float:
        if (stored == SQLITE_FLOAT || stored == SQLITE_INTEGER)
            return sqlite3_column_double(statement, column);
        break;
    case FieldKind::Text:
    case FieldKind::Memo:
        if (stored == SQLITE_TEXT)
            return text16(statement, column);
        break;
    case FieldKind::Date:
        if (stored == SQLITE_TEXT)
            return StoredDates::parseDate(text16(statement, column));
        break;
    case FieldKind::DateTime:
        if (stored == SQLITE_TEXT)
            return StoredDates::parse(text16(statement, column));
        break;
    default:
        break;
    }
    return ColumnKinds::normalise(raw(statement, column), kind);
}

}  // namespace

DataSet DataSet::readSqlite(sqlite3_stmt* statement) {
    const int columns = sqlite3_column_count(statement);
    QList<FieldDef> fields;
    QList<int> undeclared;
    for (int c = 0; c < columns; ++c) {
        FieldDef def;
        // As Qt's driver names a column (without double quotes), in upper case as Oracle reports it.
        def.name = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(statement, c))).remove(u'"').toUpper();
        const char* declared = sqlite3_column_decltype(statement, c);
        def.kind = ColumnKinds::kindOfDeclaredType(declared ? QString::fromUtf8(declared) : QString(), &def.size);
        if (def.kind == FieldKind::Unknown)
            undeclared << c;
        else
            def.applyDefaults();
        fields << def;
    }
    DataSet result(fields);
    std::vector<QVariant>& values = result.m_values;
    values.reserve(size_t(columns) * 1024);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const FieldKind kind = result.m_fields[c].kind;
            values.push_back(kind == FieldKind::Unknown ? raw(statement, c) : typed(statement, c, kind));
        }
        ++result.m_rowCount;
    }
    if (step != SQLITE_DONE)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(statement))));
    result.settleKinds(undeclared);
    return result;
}
