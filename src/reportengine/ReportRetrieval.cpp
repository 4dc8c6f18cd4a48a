/*
 * Fetches a report's rows from SQLite, PostgreSQL or another Qt driver and offers the current one
 * to the formulas. Links and orderings are added first; open() then compiles the selection
 * formula, settles the SQL, starts one of three kinds of statement and fixes a conversion for each
 * column. next() reads rows into m_row through these conversions until the links and the selection
 * formula accept one. m_columns, m_kinds, m_conversions and m_row share one index, which is also
 * the column's place in the result, so they have to change together.
 */
#include "ReportRetrieval.h"

#include "PostgresStatement.h"
#include "SqliteStatement.h"

#include "SelectionPushdown.h"

#include "platform/Errors.h"
#include "platform/StoredDates.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

namespace {

// Lookups in m_columns compare whole strings, so both sides have to be spelled this way: alias r
// and field computer give R.COMPUTER.
QString upperDotted(const QString& alias, const QString& field) { return (alias + u'.' + field).toUpper(); }

}  // namespace

ReportRetrieval::ReportRetrieval(ReportData data, QList<NamedFormula> formulas, QHash<QString, FormulaValue> parameters,
                                 QString connectionName)
    : NamedReportRows(std::move(formulas), parameters),
      m_data(std::move(data)),
      m_connection(std::move(connectionName)) {
    // The SELECT lists m_columns in this very order, so a field's index here is its column number
    // in each fetched row. An own SQL query shows its columns only once it has run, so until
    // open() both lists stay empty.
    if (m_data.sqlQuery.isEmpty())
        for (const ReportTable& t : m_data.tables)
            for (const TableField& f : t.fields) {
                m_columns << upperDotted(t.alias, f.name);
                m_kinds << f.kind;
            }
}

ReportRetrieval::~ReportRetrieval() = default;

// Upper-cased because m_columns is. For a table SELECT the link becomes a WHERE term while open()
// builds the statement, so it has to be added before that; for an own query passesLinks() compares
// it with each row.
void ReportRetrieval::addLink(const QString& subField, const FormulaValue& value) {
    m_links.append({subField.toUpper(), value});
}

// Has to be called before open(), the main sort key first. The field goes into the SQL as text,
// not as a bound value, so a name that is not among the known columns is dropped without an error.
// An own query has no known columns at that time and keeps its own order.
void ReportRetrieval::orderBy(const QString& field, bool descending) {
    const QString column = field.toUpper();
    if (m_columns.contains(column))
        m_order << column + (descending ? QStringLiteral(" DESC") : QString());
}

// Tries the exact alias first, then the table's name, then the free columns of an own query, and
// gives -1 when none fits. A table name counts by its last dotted part, so dbo.REPORT_SQL answers
// to report_sql.
int ReportRetrieval::fieldIndex(const QString& alias, const QString& field) const {
    const qsizetype exact = m_columns.indexOf(upperDotted(alias, field));
    if (exact >= 0)
        return int(exact);
    // A table named by its name rather than its alias ({report_sql.computer} of table REPORT_SQL R).
    for (const ReportTable& table : m_data.tables)
        if (table.name.section(u'.', -1).compare(alias, Qt::CaseInsensitive) == 0 &&
            table.alias.compare(alias, Qt::CaseInsensitive) != 0)
            if (const qsizetype byName = m_columns.indexOf(upperDotted(table.alias, field)); byName >= 0)
                return int(byName);
    if (m_data.sqlQuery.isEmpty())
        return -1;
    // A query's columns that no table declares answer to any alias.
    for (qsizetype i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].section(u'.', 1) == field.toUpper() && m_columns[i].startsWith(u'.'))
            return int(i);
    return -1;
}

// Joins the tables in their listed order, each to those already in the FROM clause. Fills m_values
// beside m_sql; the names in the one have to match the marks in the other.
void ReportRetrieval::buildTableSelect() {
    if (m_data.tables.isEmpty())
        throw EKymError(QStringLiteral("Poročilo nima ne tabel ne poizvedbe SQL."));
    QString sql = QStringLiteral("SELECT ") + m_columns.join(QStringLiteral(", ")) + QStringLiteral("\nFROM ");
    sql += m_data.tables[0].name + u' ' + m_data.tables[0].alias;
    // A link is used at the table that completes it: with tables A, B and C, a link from A to C
    // waits until C is added. A link to an alias that is not listed is passed over.
    QStringList joined{m_data.tables[0].alias.toUpper()};
    for (qsizetype i = 1; i < m_data.tables.size(); ++i) {
        const ReportTable& t = m_data.tables[i];
        QStringList on;
        bool outer = false;
        for (const TableLink& l : m_data.links) {
            const bool forward = l.toAlias.toUpper() == t.alias.toUpper() && joined.contains(l.fromAlias.toUpper());
            const bool backward = l.fromAlias.toUpper() == t.alias.toUpper() && joined.contains(l.toAlias.toUpper());
            if (!forward && !backward)
                continue;
            on << l.fromAlias + u'.' + l.fromField + QStringLiteral(" = ") + l.toAlias + u'.' + l.toField;
            // LEFT keeps the rows of the tables before this one, so the outer kind counts only
            // when this table is the link's far end.
            outer = outer || (forward && l.join == TableLink::Join::LeftOuter);
        }
        if (on.isEmpty())
            sql += QStringLiteral("\nCROSS JOIN ") + t.name + u' ' + t.alias;
        else
            sql += (outer ? QStringLiteral("\nLEFT OUTER JOIN ") : QStringLiteral("\nINNER JOIN ")) + t.name + u' ' +
                   t.alias + QStringLiteral(" ON ") + on.join(QStringLiteral(" AND "));
        joined << t.alias.toUpper();
    }

    QStringList where;
    if (pushDown && m_selection && !m_selection->isEmpty()) {
        // Knows the exact alias only, without the table-name reading of fieldIndex():
        // {report_sql.computer} for alias R is not pushed down, and the formula alone judges it in
        // next().
        const auto column = [this](const QString& alias, const QString& field) -> std::optional<PushdownColumn> {
            const int i = int(m_columns.indexOf(upperDotted(alias, field)));
            if (i < 0)
                return std::nullopt;
            return PushdownColumn{m_columns[i], m_kinds[i]};
        };
        // The form has to fit what the column is compared with. For SQLite that is text, which is
        // why open() turns date-times into their StoredDates text before binding them.
        const QString driver = QSqlDatabase::database(m_connection, false).driverName();
        const MomentForm moments = driver == QStringLiteral("QSQLITE") ? MomentForm::StoredText
                                   : driver == QStringLiteral("QPSQL") ? MomentForm::ZonedText
                                                                       : MomentForm::Typed;
        if (const std::optional<PushedCondition> pushed =
                PushDownSelection(m_selection->tree(), column, *this, moments)) {
            where << pushed->sql;
            m_values = pushed->values;
        }
    }
    // Numbering goes on from the pushed values: after :p1 and :p2 the first link is :l3, so no two
    // names in m_values are the same.
    for (const auto& [field, value] : m_links) {
        const QString name = QStringLiteral(":l%1").arg(m_values.size() + 1);
        where << field + QStringLiteral(" = ") + name;
        m_values.append({name, value.toVariant()});
    }
    if (!where.isEmpty())
        sql += QStringLiteral("\nWHERE ") + where.join(QStringLiteral(" AND "));
    if (!m_order.isEmpty())
        sql += QStringLiteral("\nORDER BY ") + m_order.join(QStringLiteral(", "));
    m_sql = sql;
}

// Can be called again: values, count, statement and row start afresh, while links and order stay.
// The connection is only looked up by name and has to be open already, as the false keeps Qt from
// opening it.
void ReportRetrieval::open() {
    m_values.clear();
    m_rowsRead = 0;
    const bool ownQuery = !m_data.sqlQuery.isEmpty();
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        throw EKymError(QStringLiteral("Poročilo ni prijavljeno v bazo (povezava %1).").arg(m_connection));
    if (!ownQuery) {
        // Compiled first, because buildTableSelect() reads the formula's tree to push conditions
        // into the WHERE clause.
        m_selection = std::make_unique<CompiledFormula>(
            CompiledFormula::compile(m_data.selection, QStringLiteral("izbirni formuli"), *this));
        buildTableSelect();
    } else {
        m_sql = m_data.sqlQuery;
    }
    // Comes before the statement is made, so the SQL of a failing one is traced too.
    if (trace)
        trace(m_sql);
    const bool sqlite = db.driverName() == QStringLiteral("QSQLITE");
    QList<QPair<QString, QVariant>> bound;
    for (const auto& [name, value] : m_values)
        bound.append({name, sqlite && value.metaType().id() == QMetaType::QDateTime
                                ? QVariant(StoredDates::dateTimeText(value.toDateTime()))
                                : value});
    QStringList names;  // of the result's columns
    // next() takes the first statement that is set, SQLite before PostgreSQL before QSqlQuery, so
    // one left from an earlier open() would be read in place of the new one.
    m_query.reset();
    m_sqlite.reset();
    m_postgres.reset();
    if (sqlite3* connection = sqlite ? SqliteStatement::connectionOf(db.driver()->handle()) : nullptr) {
        // SQLite's own interface: each value read once, straight into its formula value.
        try {
            m_sqlite = std::make_unique<SqliteStatement>(connection, m_sql);
            m_sqlite->bind(bound);
        } catch (const EDatabaseError& e) {
            // The constructor may have succeeded and bind() failed; dropping the statement keeps
            // next() from stepping it without its values.
            m_sqlite.reset();
            throw EKymError(
                QStringLiteral("Podatkov poročila ni mogoče prebrati: %1\nSQL: %2").arg(e.message(), m_sql));
        }
        for (int i = 0; i < m_sqlite->columnCount(); ++i)
            names << m_sqlite->columnName(i);
    } else if (pg_conn* connection = PostgresStatement::connectionOf(db.driver()->handle())) {
        // libpq: each value parsed once from the server's text, straight into its formula value.
        try {
            m_postgres = std::make_unique<PostgresStatement>(connection, m_sql, bound);
        } catch (const EDatabaseError& e) {
            throw EKymError(
                QStringLiteral("Podatkov poročila ni mogoče prebrati: %1\nSQL: %2").arg(e.message(), m_sql));
        }
        for (int i = 0; i < m_postgres->columnCount(); ++i)
            names << m_postgres->columnName(i);
    } else {
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        bool ok = m_query->prepare(m_sql);
        for (const auto& [name, value] : bound)
            m_query->bindValue(name, value);
        // Runs only after a successful prepare(), so lastError() still tells of the step that
        // failed.
        ok = ok && m_query->exec();
        if (!ok)
            throw EKymError(QStringLiteral("Podatkov poročila ni mogoče prebrati: %1\nSQL: %2")
                                .arg(m_query->lastError().text(), m_sql));
        const QSqlRecord record = m_query->record();
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
    }
    if (ownQuery) {
        // The query's columns: declared by a table, or free under any alias.
        m_columns.clear();
        m_kinds.clear();
        for (const QString& fieldName : names) {
            const QString name = fieldName.toUpper();
            // A name that no table declares stays as .TOTAL with an empty kind, the form
            // fieldIndex() matches under any alias. An empty kind also marks the search as still
            // going, so the first declaration with a kind wins.
            QString column = u'.' + name, kind;
            for (const ReportTable& t : m_data.tables)
                for (const TableField& f : t.fields)
                    if (f.name.toUpper() == name && kind.isEmpty()) {
                        column = upperDotted(t.alias, f.name);
                        kind = f.kind;
                    }
            m_columns << column;
            m_kinds << kind;
        }
        // Only now can the formula's field names be looked up, as the query's columns were unknown
        // before it ran.
        m_selection = std::make_unique<CompiledFormula>(
            CompiledFormula::compile(m_data.selection, QStringLiteral("izbirni formuli"), *this));
    }
    // One null value per column, so that field() has a valid place to refer to before the first
    // next().
    m_row.assign(size_t(m_columns.size()), FormulaValue());
    m_conversions.clear();
    for (const QString& kind : m_kinds)
        m_conversions.push_back(conversionOf(kind));
}

// An empty kind, which undeclared query columns have, keeps the type the driver gives; a kind not
// named here, text and memo among them, becomes text.
ReportRetrieval::Conversion ReportRetrieval::conversionOf(const QString& kind) {
    if (kind == QStringLiteral("integer") || kind == QStringLiteral("number"))
        return Conversion::Number;
    if (kind == QStringLiteral("date"))
        return Conversion::Date;
    if (kind == QStringLiteral("datetime"))
        return Conversion::DateTime;
    if (kind == QStringLiteral("boolean"))
        return Conversion::Boolean;
    return kind.isEmpty() ? Conversion::AsItComes : Conversion::Text;
}

// Nulls stay null whatever the kind, and a date or date-time text that cannot be parsed becomes
// null rather than an error.
FormulaValue ReportRetrieval::convert(const QVariant& value, Conversion conversion) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (conversion) {
        case Conversion::Number:
            switch (value.metaType().id()) {
                case QMetaType::QString:  // a decimal's digits as the server gave them
                    return FormulaValue::numberOf(value.toString().trimmed());
                case QMetaType::Double:
                case QMetaType::Float:
                    return value.toDouble();
                default:
                    return FormulaValue::fromVariant(value).type() == FormulaValue::Type::Number
                               ? FormulaValue::fromVariant(value)
                               : FormulaValue(value.toDouble());
            }
        case Conversion::Date: {
            if (value.metaType().id() == QMetaType::QDate)
                return value.toDate();
            if (value.metaType().id() == QMetaType::QDateTime)
                return value.toDateTime().date();
            const QDate d = StoredDates::parseDate(value.toString());
            return d.isValid() ? FormulaValue(d) : FormulaValue();
        }
        case Conversion::DateTime: {
            if (value.metaType().id() == QMetaType::QDateTime)
                return value.toDateTime();
            // A bare day becomes its midnight: 2024-03-05 gives 2024-03-05 00:00.
            if (value.metaType().id() == QMetaType::QDate)
                return FormulaValue::wallClock(value.toDate(), QTime(0, 0));
            QDate day;
            QTime time;
            if (!StoredDates::parseParts(value.toString(), &day, &time) || !day.isValid() || !time.isValid())
                return {};
            return FormulaValue::wallClock(day, time);
        }
        case Conversion::Boolean:
            return value.toBool();
        case Conversion::AsItComes:
            return FormulaValue::fromVariant(value);
        case Conversion::Text:
            break;
    }
    return value.toString();
}

// An own query's text is run unchanged, so its links are compared here. All of them have to match,
// and a link to a column the result lacks refuses every row.
bool ReportRetrieval::passesLinks() const {
    if (m_data.sqlQuery.isEmpty())
        return true;  // the SELECT took care of them
    for (const auto& [field, value] : m_links) {
        const qsizetype i = m_columns.indexOf(field);
        if (i < 0 || !(m_row[size_t(i)] == value))
            return false;
    }
    return true;
}

// Overwrites m_row in place, so a reference got from field() shows the new row's value after the
// call. Refused rows are skipped but still counted in rowsRead().
bool ReportRetrieval::next() {
    const auto fetched = [this] {
        try {
            return m_sqlite ? m_sqlite->step() : m_postgres ? m_postgres->step() : m_query && m_query->next();
        } catch (const EDatabaseError& e) {
            throw EKymError(
                QStringLiteral("Podatkov poročila ni mogoče prebrati: %1\nSQL: %2").arg(e.message(), m_sql));
        }
    };
    const auto going = [this, &fetched] {
        // Asked between refused rows too, so a long search without a match can still be given up.
        if (cancelled && cancelled())
            throw ELayoutCancelled();
        return fetched();
    };
    while (going()) {
        ++m_rowsRead;
        for (int i = 0; i < m_columns.size(); ++i) {
            const Conversion conversion = m_conversions[size_t(i)];
            m_row[size_t(i)] = m_sqlite     ? sqliteValue(i, conversion)
                               : m_postgres ? postgresValue(i, conversion)
                                            : convert(m_query->value(i), conversion);
        }
        if (passesLinks() && m_selection->selects(*this))
            return true;
    }
    return false;
}

// A column of the current SQLite row as its formula value: the common cases
// made directly, the rest by the rule every driver's values follow.
FormulaValue ReportRetrieval::sqliteValue(int column, Conversion conversion) const {
    // SQLite gives each value its own type whatever the column was declared as, so the type is
    // asked anew for every row.
    const int stored = m_sqlite->storedType(column);
    if (stored == SQLITE_NULL)
        return {};
    switch (conversion) {
        case Conversion::Number:
            if (stored == SQLITE_INTEGER)
                return ExactNumber::integer(m_sqlite->integer(column));
            if (stored == SQLITE_TEXT)  // a decimal kept as its digits
                return FormulaValue::numberOf(m_sqlite->text(column).trimmed());
            if (stored == SQLITE_FLOAT)
                return m_sqlite->real(column);
            break;
        case Conversion::Text:
            if (stored == SQLITE_TEXT)
                return m_sqlite->text(column);
            break;
        case Conversion::Date:
        case Conversion::DateTime:
        case Conversion::Boolean:
        case Conversion::AsItComes:
            break;
    }
    return convert(m_sqlite->value(column), conversion);
}

// A column of the current PostgreSQL row as its formula value: numbers,
// texts and the server's ISO days parsed directly, the rest as Qt's driver
// would hand them over.
FormulaValue ReportRetrieval::postgresValue(int column, Conversion conversion) const {
    using Pg = PostgresStatement;
    if (m_postgres->isNull(column))
        return {};
    const unsigned type = m_postgres->type(column);
    switch (conversion) {
        case Conversion::Number:
            if (Pg::isWhole(type))
                return ExactNumber::integer(Pg::integerOf(m_postgres->text(column)));
            if (type == Pg::Numeric)  // every digit; NaN as the double it is
                return FormulaValue::numberOf(QString::fromLatin1(m_postgres->text(column)));
            if (Pg::isReal(type))
                return Pg::realOf(m_postgres->text(column));
            break;
        case Conversion::Text:
            if (Pg::isText(type))
                return QString::fromUtf8(m_postgres->text(column));
            break;
        case Conversion::Date:
        case Conversion::DateTime:
            if (type == Pg::Date || type == Pg::Timestamp || type == Pg::TimestampTz) {
                const QByteArrayView text = m_postgres->text(column);
                QDate day;
                QTime time;
                bool read = false;
                // The day is taken after the shift to local time: 2024-03-01 23:30 UTC, read in a
                // zone one hour ahead, gives 2 March.
                if (type == Pg::TimestampTz) {  // an instant, shown in the program's zone
                    const QDateTime local = Pg::instantOf(text);
                    day = local.date();
                    time = local.time();
                    read = local.isValid();
                } else {
                    read = StoredDates::parseParts(text, &day, &time) && day.isValid() && time.isValid();
                }
                // A text that gives no valid moment is not made null here but left to convert()
                // below.
                if (read) {
                    return conversion == Conversion::Date ? FormulaValue(day)
                                                          : FormulaValue(FormulaValue::wallClock(day, time));
                }
            }
            break;
        case Conversion::Boolean:
        case Conversion::AsItComes:
            break;
    }
    return convert(m_postgres->value(column), conversion);
}
