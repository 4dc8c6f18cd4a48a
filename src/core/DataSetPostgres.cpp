// Reading a SELECT on PostgreSQL through libpq: each value parsed once from
// the server's text into the form its column's kind holds (the same names,
// kinds and values DataSet::read gives over Qt's driver).
#include "ColumnKinds.h"
#include "DataSet.h"
#include "platform/ExactNumber.h"
#include "reportengine/PostgresStatement.h"

#include <cmath>

namespace {

using Pg = PostgresStatement;

// A column's length and precision as Qt's driver describes them.
void lengthAndPrecision(const Pg& statement, int column, int* length, int* precision) {
    const int modifier = statement.modifier(column);
    *length = statement.storedSize(column);
    *precision = modifier;
    switch (statement.type(column)) {
        case Pg::Numeric:
            if (modifier != -1) {
                *length = modifier >> 16;
                *precision = (modifier - 4) & 0xffff;
            }
            break;
        case Pg::Timestamp:
        case Pg::TimestampTz:
            *precision = 3;
            break;
        default:
            if (*length == -1 && modifier >= 4) {
                *length = modifier - 4;
                *precision = -1;
            }
            break;
    }
}

FieldDef describe(const Pg& statement, int column) {
    FieldDef def;
    def.name = statement.columnName(column).toUpper();  // unquoted names in upper case, as Oracle reports them
    int length = 0, precision = 0;
    lengthAndPrecision(statement, column, &length, &precision);
    def.kind = ColumnKinds::kindOfPostgresType(statement.type(column), length, precision);
    if (def.kind == FieldKind::Text)
        def.size = qMax(0, length);
    if (def.kind == FieldKind::Unknown)  // a type Qt's driver hands over as a text
        def.kind = length > 4000 ? FieldKind::Memo : FieldKind::Text;
    def.applyDefaults();
    return def;
}

// Appends a value in its kind's form: the common cases parsed directly, the
// rest through the one rule every driver's values follow.
void appendTyped(DataColumn& column, const Pg& statement, int c, FieldKind kind) {
    if (statement.isNull(c))
        return column.appendNull();
    const unsigned type = statement.type(c);
    switch (kind) {
        case FieldKind::SmallInt:
        case FieldKind::Integer:
            if (Pg::isWhole(type))
                return column.appendInteger(Pg::integerOf(statement.text(c)));
            if (type == Pg::Numeric)  // numeric(20,0): beyond 64 bits its digits
                return column.append(ColumnKinds::normalise(QString::fromLatin1(statement.text(c)), kind));
            break;
        case FieldKind::Float:
            if (type == Pg::Numeric)  // a double where it keeps every digit
                return column.append(ColumnKinds::normalise(QString::fromLatin1(statement.text(c)), kind));
            if (Pg::isReal(type))
                return column.appendReal(Pg::realOf(statement.text(c)));
            break;
        case FieldKind::Text:
        case FieldKind::Memo:
            if (Pg::isText(type))
                return column.appendUtf8(statement.text(c));
            break;
        case FieldKind::Date:
        case FieldKind::DateTime:
            if (type == Pg::Date || type == Pg::Timestamp) {
                QDate day;
                QTime time;
                if (Pg::momentOf(statement.text(c), &day, &time))
                    return column.appendMoment(day, time);
            }
            break;
        default:
            break;
    }
    column.append(ColumnKinds::normalise(statement.value(c), kind));
}

}  // namespace

DataSet DataSet::readPostgres(PostgresStatement& statement, const RowsRead& progress) {
    const int columns = statement.columnCount();
    QList<FieldDef> fields;
    for (int c = 0; c < columns; ++c)
        fields << describe(statement, c);
    DataSet result(fields);
    while (statement.step()) {
        for (int c = 0; c < columns; ++c)
            appendTyped(result.m_columns[size_t(c)], statement, c, result.m_fields[c].kind);
        result.rowRead(progress);
    }
    return result;
}
