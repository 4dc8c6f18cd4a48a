/*
 * Maps the column types reported by SQLite, PostgreSQL and ODBC to one set of field kinds, and
 * converts values to match. The constructor copies what the query says of its columns; describe
 * then picks the mapping for the driver and, except on SQLite, falls back to the Qt type of the
 * field. A column that stays Unknown can be given a kind from its values by kindOfValues. Once the
 * kind is settled, normalise brings single values into the form that kind holds. The static
 * methods share no state and can be used without a query.
 */
#include "ColumnKinds.h"

#include "platform/ExactNumber.h"
#include "platform/StoredDates.h"

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

#include <cmath>

namespace {

// PostgreSQL type oids.
enum PgType {
    // These are the fixed oids of PostgreSQL's built-in types, compared with what the driver
    // reports as typeID, so they cannot be renumbered.
    PgBool = 16,
    PgBytea = 17,
    PgChar = 18,
    PgName = 19,
    PgInt8 = 20,
    PgInt2 = 21,
    PgInt4 = 23,
    PgText = 25,
    PgFloat4 = 700,
    PgFloat8 = 701,
    PgBpchar = 1042,
    PgVarchar = 1043,
    PgDate = 1082,
    PgTime = 1083,
    PgTimestamp = 1114,
    PgTimestampTz = 1184,
    PgNumeric = 1700,
};

// ODBC SQL data types.
enum OdbcType {
    // The values are set by the ODBC headers. Dates and times appear twice, because ODBC 2 drivers
    // report 9 to 11 where ODBC 3 drivers report 91 to 93.
    OdbcChar = 1,
    OdbcNumeric = 2,
    OdbcDecimal = 3,
    OdbcInteger = 4,
    OdbcSmallInt = 5,
    OdbcFloat = 6,
    OdbcReal = 7,
    OdbcDouble = 8,
    OdbcDate = 9,
    OdbcTimeOld = 10,
    OdbcTimestampOld = 11,
    OdbcVarchar = 12,
    OdbcTypeDate = 91,
    OdbcTypeTime = 92,
    OdbcTypeTimestamp = 93,
    OdbcLongVarchar = -1,
    OdbcBinary = -2,
    OdbcVarBinary = -3,
    OdbcLongVarBinary = -4,
    OdbcBigInt = -5,
    OdbcTinyInt = -6,
    OdbcBit = -7,
    OdbcWChar = -8,
    OdbcWVarchar = -9,
    OdbcWLongVarchar = -10,
};

// Here precision means the digits after the decimal point. NUMERIC(10,0) arrives as 10 and 0 and
// becomes Integer, NUMERIC(10,2) becomes Float. A numeric without a declared length also becomes
// Float, since it may hold fractions.
FieldKind numericKind(int length, int precision) {
    return precision == 0 && length > 0 ? FieldKind::Integer : FieldKind::Float;
}

FieldKind numericKind(const QSqlField& field) { return numericKind(field.length(), field.precision()); }

FieldKind pgKind(const QSqlField& field) {
    return ColumnKinds::kindOfPostgresType(unsigned(field.typeID()), field.length(), field.precision());
}

// Only NUMERIC and DECIMAL need the length and precision; the other codes decide alone. A code
// without a case gives Unknown, which sends describe on to metaTypeKind.
FieldKind odbcKind(const QSqlField& field) {
    switch (field.typeID()) {
        case OdbcBit:
            return FieldKind::Boolean;
        case OdbcSmallInt:
        case OdbcTinyInt:
            return FieldKind::SmallInt;
        case OdbcInteger:
        case OdbcBigInt:
            return FieldKind::Integer;
        case OdbcNumeric:
        case OdbcDecimal:
            return numericKind(field);
        case OdbcFloat:
        case OdbcReal:
        case OdbcDouble:
            return FieldKind::Float;
        case OdbcChar:
        case OdbcVarchar:
        case OdbcWChar:
        case OdbcWVarchar:
            return FieldKind::Text;
        case OdbcLongVarchar:
        case OdbcWLongVarchar:
            return FieldKind::Memo;
        case OdbcDate:
        case OdbcTypeDate:
            return FieldKind::Date;
        case OdbcTimeOld:
        case OdbcTypeTime:
            return FieldKind::Time;
        case OdbcTimestampOld:
        case OdbcTypeTimestamp:
            return FieldKind::DateTime;
        case OdbcBinary:
        case OdbcVarBinary:
        case OdbcLongVarBinary:
            return FieldKind::Blob;
        default:
            return FieldKind::Unknown;
    }
}

// The last resort for servers other than SQLite: it goes by the C++ type in which the driver
// delivers the field, so it tells less than the server's own type code.
FieldKind metaTypeKind(const QSqlField& field) {
    switch (field.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return FieldKind::Integer;
        case QMetaType::Short:
        case QMetaType::UShort:
            return FieldKind::SmallInt;
        case QMetaType::Double:
        case QMetaType::Float:
            return FieldKind::Float;
        case QMetaType::QDate:
            return FieldKind::Date;
        case QMetaType::QDateTime:
            return FieldKind::DateTime;
        case QMetaType::QTime:
            return FieldKind::Time;
        case QMetaType::QByteArray:
            return FieldKind::Blob;
        case QMetaType::Bool:
            return FieldKind::Boolean;
        case QMetaType::QString:
            // Exactly 4000 characters is still Text and 4001 is Memo. An unknown length, reported
            // as -1, counts as Text.
            return field.length() > 4000 ? FieldKind::Memo : FieldKind::Text;
        default:
            return FieldKind::Unknown;
    }
}

// Asks SQLite itself for the declared types, because kindOfDeclaredType needs the text written in
// CREATE TABLE. An empty list is returned when the statement cannot be reached; describe then
// reads each column as undeclared.
QStringList sqliteDeclaredTypes(const QSqlQuery& query) {
    QStringList types;
    const QSqlResult* result = query.result();
    if (!result)
        return types;
    const QVariant handle = result->handle();
    // The type name has to be checked before the cast below, which would misread a handle of
    // another type.
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0)
        return types;
    // constData points at the variant's stored pointer, not at the statement, hence the extra
    // dereference.
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    if (!stmt)
        return types;
    for (int i = 0, n = sqlite3_column_count(stmt); i < n; ++i) {
        // SQLite returns null for an expression such as COUNT(*). An empty string is added in its
        // place so that list positions stay equal to column numbers.
        const char* declared = sqlite3_column_decltype(stmt, i);
        types << (declared ? QString::fromUtf8(declared) : QString());
    }
    return types;
}

}  // namespace

// Record and declared types are copied here, so describe no longer touches the query. The query
// must already have been executed, or there are no columns to read.
ColumnKinds::ColumnKinds(const QSqlQuery& query, const QString& qtDriver)
    : m_record(query.record()),
      m_driver(qtDriver) {
    if (qtDriver == QStringLiteral("QSQLITE"))
        m_declaredTypes = sqliteDeclaredTypes(query);
}

// Length and precision matter only for NUMERIC. An unlisted oid gives Unknown, and describe then
// tries the Qt type.
FieldKind ColumnKinds::kindOfPostgresType(unsigned type, int length, int precision) {
    switch (type) {
        case PgBool:
            return FieldKind::Boolean;
        case PgBytea:
            return FieldKind::Blob;
        case PgInt2:
            return FieldKind::SmallInt;
        case PgInt4:
        case PgInt8:
            return FieldKind::Integer;
        case PgText:
            return FieldKind::Memo;
        case PgChar:
        case PgName:
        case PgBpchar:
        case PgVarchar:
            return FieldKind::Text;
        case PgFloat4:
        case PgFloat8:
            return FieldKind::Float;
        case PgNumeric:
            return numericKind(length, precision);
        case PgDate:
            return FieldKind::Date;
        case PgTime:
            return FieldKind::Time;
        case PgTimestamp:
        case PgTimestampTz:
            return FieldKind::DateTime;
        default:
            return FieldKind::Unknown;
    }
}

// Works by the first test that matches, so the order of the tests is part of the result. The
// pointer size must not be null: it is set to 0 at once and gets a length only for character
// types. "varchar(30)" gives Text with size 30.
FieldKind ColumnKinds::kindOfDeclaredType(const QString& declared, int* size) {
    const QString t = declared.trimmed().toUpper();
    // Picks up one or two numbers in brackets: "NUMBER(10,2)" gives first 10 and scale 2,
    // "NUMBER(10)" gives first 10 and scale 0, and plain "NUMBER" gives no match.
    static const QRegularExpression args(QStringLiteral("\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\)"));
    const QRegularExpressionMatch m = args.match(t);
    const int first = m.hasMatch() ? m.captured(1).toInt() : 0;
    const bool hasScale = m.hasMatch() && !m.captured(2).isEmpty();
    const int scale = hasScale ? m.captured(2).toInt() : 0;
    *size = 0;
    if (t.isEmpty())
        return FieldKind::Unknown;
    // Has to come before the test for INT, which SMALLINT also contains.
    if (t.startsWith(QStringLiteral("SMALLINT")))
        return FieldKind::SmallInt;
    if (t.contains(QStringLiteral("INT")))
        return FieldKind::Integer;
    if (t.contains(QStringLiteral("CHAR"))) {
        *size = first;
        return FieldKind::Text;
    }
    if (t.contains(QStringLiteral("TEXT")) || t.contains(QStringLiteral("CLOB")) || t.contains(QStringLiteral("MEMO")))
        return FieldKind::Memo;
    // NUMBER(10) and NUMBER(10,0) are Integer and NUMBER(10,2) is Float. Plain NUMBER is Float
    // too, because without brackets nothing rules out fractions.
    if (t.startsWith(QStringLiteral("NUMBER")) || t.startsWith(QStringLiteral("NUMERIC")) ||
        t.startsWith(QStringLiteral("DECIMAL")))
        return m.hasMatch() && scale == 0 ? FieldKind::Integer : FieldKind::Float;
    if (t.contains(QStringLiteral("REAL")) || t.contains(QStringLiteral("FLOA")) || t.contains(QStringLiteral("DOUB")))
        return FieldKind::Float;
    // The longer names go first: DATETIME also starts with DATE, and TIMESTAMP with TIME, so the
    // tests below would take them.
    if (t.startsWith(QStringLiteral("TIMESTAMP")) || t.startsWith(QStringLiteral("DATETIME")))
        return FieldKind::DateTime;
    if (t.startsWith(QStringLiteral("DATE")))
        return FieldKind::Date;
    if (t.startsWith(QStringLiteral("TIME")))
        return FieldKind::Time;
    if (t.contains(QStringLiteral("BLOB")) || t.contains(QStringLiteral("BYTEA")) ||
        t.contains(QStringLiteral("BINARY")))
        return FieldKind::Blob;
    if (t.startsWith(QStringLiteral("BOOL")))
        return FieldKind::Boolean;
    return FieldKind::Unknown;
}

// The size is filled only for Text columns recognised from the server's own type; otherwise it
// stays 0, also when the kind comes from metaTypeKind.
FieldDef ColumnKinds::describe(int column) const {
    const QSqlField field = m_record.field(column);
    FieldDef def;
    // Unquoted names in upper case on every server, as Oracle reports them.
    def.name = field.name().toUpper();
    int size = 0;
    if (m_driver == QStringLiteral("QSQLITE")) {
        def.kind = kindOfDeclaredType(m_declaredTypes.value(column), &size);
    } else if (m_driver == QStringLiteral("QPSQL")) {
        def.kind = pgKind(field);
        if (def.kind == FieldKind::Text)
            size = qMax(0, field.length());
    } else if (m_driver == QStringLiteral("QODBC")) {
        def.kind = odbcKind(field);
        if (def.kind == FieldKind::Text)
            size = qMax(0, field.length());
    }
    // An undeclared SQLite column is left Unknown on purpose of the result: its kind depends on
    // the values, which kindOfValues reads.
    if (def.kind == FieldKind::Unknown && m_driver != QStringLiteral("QSQLITE"))
        def.kind = metaTypeKind(field);
    def.size = size;
    // The defaults depend on the kind, so a column left Unknown goes back without them.
    if (def.kind != FieldKind::Unknown)
        def.applyDefaults();
    return def;
}

FieldKind ColumnKinds::kindOfValues(const QList<QVariant>& values) {
    static const QRegularExpression isoDate(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression isoDateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?$"));
    FieldKind kind = FieldKind::Unknown;
    for (const QVariant& value : values) {
        if (value.isNull())
            continue;
        FieldKind valueKind = FieldKind::Text;
        switch (value.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                valueKind = FieldKind::Integer;
                break;
            case QMetaType::Double:
                valueKind = FieldKind::Float;
                break;
            case QMetaType::QByteArray:
                valueKind = FieldKind::Blob;
                break;
            case QMetaType::QString: {
                const QString text = value.toString();
                // Both patterns are anchored, so text with anything before or after the date stays
                // Text. A time needs at least hours and minutes.
                if (isoDate.match(text).hasMatch())
                    valueKind = FieldKind::Date;
                else if (isoDateTime.match(text).hasMatch())
                    valueKind = FieldKind::DateTime;
                break;
            }
            default:
                break;
        }
        // Text fits no other kind, so the first mismatch that cannot be widened ends the loop.
        if (kind == FieldKind::Unknown || kind == valueKind)
            kind = valueKind;
        else if (isNumericKind(kind) && isNumericKind(valueKind))
            kind = FieldKind::Float;
        else if ((kind == FieldKind::Date && valueKind == FieldKind::DateTime) ||
                 (kind == FieldKind::DateTime && valueKind == FieldKind::Date))
            kind = FieldKind::DateTime;
        else
            return FieldKind::Text;
    }
    // No values, or only nulls, also give Text, so the caller does not get Unknown back.
    return kind == FieldKind::Unknown ? FieldKind::Text : kind;
}

// Values already in the right form are returned unchanged; the rest are converted according to the
// kind, not to their own type.
QVariant ColumnKinds::normalise(const QVariant& value, FieldKind kind) {
    if (value.isNull())
        return {};
    const int type = value.metaType().id();
    switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            if (type == QMetaType::LongLong)
                return value;
            // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
            if (type == QMetaType::Double)
                return qint64(std::llround(value.toDouble()));
            // Tried before toLongLong, so that a whole number delivered as a decimal or as text
            // does not lose digits on the way.
            if (const std::optional<ExactNumber> exact = ExactNumber::of(value)) {
                if (const std::optional<qint64> whole = exact->toInteger())
                    return *whole;
                return QVariant::fromValue(*exact);  // beyond 64 bits: every digit kept
            }
            return value.toLongLong();
        case FieldKind::Float:
            if (type == QMetaType::Double)
                return value;
            if (const std::optional<ExactNumber> exact = ExactNumber::of(value))
                return exact->asVariant();  // a decimal's digits beyond a double's kept
            return value.toDouble();
        case FieldKind::Text:
        case FieldKind::Memo:
            return type == QMetaType::QString ? value : QVariant(value.toString());
        case FieldKind::Date:
            if (type == QMetaType::QDate)
                return value;
            if (type == QMetaType::QDateTime)
                return value.toDateTime().date();
            return StoredDates::parseDate(value.toString());
        case FieldKind::DateTime:
            if (type == QMetaType::QDateTime)
                return value;
            // A date alone becomes midnight local time.
            if (type == QMetaType::QDate)
                return QDateTime(value.toDate(), QTime(0, 0));
            return StoredDates::parse(value.toString());
        case FieldKind::Time:
            if (type == QMetaType::QTime)
                return value;
            if (type == QMetaType::QDateTime)
                return value.toDateTime().time();
            // Twelve characters are exactly HH:mm:ss.zzz, so "08:30:15.123456" is read as
            // 08:30:15.123 and the microseconds are dropped.
            return QTime::fromString(value.toString().trimmed().left(12), Qt::ISODateWithMs);
        case FieldKind::Boolean:
            return value.toBool();
        case FieldKind::Blob:
            return type == QMetaType::QByteArray ? value : QVariant(value.toByteArray());
        case FieldKind::Unknown:
            break;
    }
    return value;
}
