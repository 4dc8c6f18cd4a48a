/*
 * Runs one SQL statement directly through SQLite's C interface. The constructor prepares it, bind
 * fills its named parameters, step moves to the next row, and the column readers look at the row
 * step has just reached. Errors found while preparing, binding or stepping end in fail, which
 * throws the connection's latest message. bind has to come before the first step, because SQLite
 * refuses to bind on a running statement.
 */
#include "SqliteStatement.h"

#include "platform/Errors.h"

#include <QTime>

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3* connection, const QString& sql) : m_connection(connection) {
    const void* rest = nullptr;
    // The length is in bytes: "abc" is passed as 6. On an error SQLite leaves the statement null,
    // so fail can throw without leaking one.
    if (sqlite3_prepare16_v2(connection, sql.utf16(), int(sql.size() * sizeof(char16_t)), &m_statement, &rest) !=
        SQLITE_OK)
        fail();
    // One statement a call: a second one is refused, never silently left out.
    const qsizetype used = static_cast<const char16_t*>(rest) - reinterpret_cast<const char16_t*>(sql.utf16());
    // The pointer difference counts UTF-16 units. "SELECT 1; " leaves only a blank and passes;
    // "SELECT 1; SELECT 2" leaves " SELECT 2" and is refused.
    if (rest && !QStringView(sql).sliced(used).trimmed().isEmpty()) {
        // The destructor does not run when the constructor throws, so the statement is finalized
        // here.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw EDatabaseError(QStringLiteral("Naenkrat je mogoče izvesti le en stavek."));
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_statement); }

void SqliteStatement::fail() const { throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(m_connection))); }

void SqliteStatement::bind(const QList<QPair<QString, QVariant>>& values) {
    // Walks the statement's own parameters, numbered from 1, so a given value without a
    // placeholder is ignored.
    for (int index = 1, count = sqlite3_bind_parameter_count(m_statement); index <= count; ++index) {
        const char* placeholder = sqlite3_bind_parameter_name(m_statement, index);
        if (!placeholder)
            continue;
        const QLatin1StringView name(placeholder);
        const QVariant* value = nullptr;
        // A name matches with or without its prefix: both ":KODA" and "KODA" fit the placeholder
        // ":KODA". With duplicates the last one given wins.
        for (const auto& [given, bound] : values)
            if (given.startsWith(u':') ? given == name : (name.size() == given.size() + 1 && name.endsWith(given)))
                value = &bound;
        // A parameter that is not bound is NULL to SQLite, so null values need no call.
        if (!value || value->isNull())
            continue;
        int result = SQLITE_OK;
        switch (value->metaType().id()) {
            case QMetaType::QByteArray: {
                const QByteArray bytes = value->toByteArray();
                // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone at the end of this
                // case.
                result = sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                result = sqlite3_bind_int64(m_statement, index, value->toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                result = sqlite3_bind_double(m_statement, index, value->toDouble());
                break;
            default: {
                // Times keep their milliseconds: five past nine is bound as "09:05:00.000".
                const QString text = value->metaType().id() == QMetaType::QTime
                                         ? value->toTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                         : value->toString();
                result = sqlite3_bind_text16(m_statement, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                                             SQLITE_TRANSIENT);
                break;
            }
        }
        if (result != SQLITE_OK)
            fail();
    }
}

bool SqliteStatement::step() {
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    // Everything but a row or the regular end throws, a busy database included.
    if (result != SQLITE_DONE)
        fail();
    return false;
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_statement); }

QString SqliteStatement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(m_statement, column)).remove(u'"');
}

QString SqliteStatement::declaredType(int column) const {
    // SQLite has no declared type for an expression such as COUNT(*); the result is then a null
    // string.
    return QString::fromUtf8(sqlite3_column_decltype(m_statement, column));
}

int SqliteStatement::storedType(int column) const { return sqlite3_column_type(m_statement, column); }

qint64 SqliteStatement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

double SqliteStatement::real(int column) const { return sqlite3_column_double(m_statement, column); }

QString SqliteStatement::text(int column) const { return QString::fromUtf8(utf8(column)); }

QByteArrayView SqliteStatement::utf8(int column) const {
    // The text is fetched before its length, because this call may convert the value and the byte
    // count must be that of the converted text. NULL gives an empty view.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
}

QVariant SqliteStatement::value(int column) const {
    // The type is asked before any reader runs, since a converting read makes SQLite's answer
    // about the type undefined.
    switch (storedType(column)) {
        case SQLITE_INTEGER:
            return integer(column);
        case SQLITE_FLOAT:
            return real(column);
        case SQLITE_BLOB: {
            const char* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
            return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
        }
        case SQLITE_NULL:
            return {};
        default:
            return text(column);
    }
}

sqlite3* SqliteStatement::connectionOf(const QVariant& driverHandle) {
    // qstrcmp also accepts the null type name of an invalid variant.
    if (qstrcmp(driverHandle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(driverHandle.constData());
}
