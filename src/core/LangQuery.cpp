/*
 * Composes SQL line by line in m_sql from the clause properties, conditions and fields, traces the
 * text and then runs it. Open and CountRows read from FromClause, while Insert, Update and Delete
 * work on Tables, so a query used for both needs both set. No statement clears the fields or
 * conditions itself; a reused query carries them over until ClearFields or ClearConditions is
 * called.
 */
#include "LangQuery.h"

#include "LogRoutines.h"
#include "SqlText.h"
#include "platform/AppPaths.h"
#include "platform/LogFile.h"

#include <QDir>

namespace {

bool isNumericKind(QChar kind) { return kind == u'F' || kind == u'I' || kind == u'N'; }

// An unquoted value goes into the statement as it stands, so it has to be valid SQL already.
QString literal(const QString& value, bool quoted) { return quoted ? SqlString(value) : value; }

}  // namespace

TLangQuery::TLangQuery(Database& database, QObject* parent) : TQuery(database, parent) {}

// Trims the value and turns an empty one into the bare word NULL whatever `quoted` says, so a
// blank entry is stored as null and not as an empty string.
void TLangQuery::AddField(const QString& name, const QString& value, bool quoted) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        m_fields.append({name, QStringLiteral("NULL"), false});
    else
        m_fields.append({name, trimmed, quoted});
}

void TLangQuery::ClearFields() { m_fields.clear(); }

void TLangQuery::AddCondition(const QString& table, const QString& name, QChar kind, const QString& value) {
    AddConditionOp(table, name, QStringLiteral("="), kind, value);
}

// The operator is joined without blanks, so a word such as "like" must bring its own. Table ORG,
// name SFORG, operator "=", kind T and value A1 give ORG.SFORG='A1'.
void TLangQuery::AddConditionOp(const QString& table, const QString& name, const QString& op, QChar kind,
                                const QString& value) {
    const QString field = table.isEmpty() ? name : table + u'.' + name;
    m_conditions << field + op + literal(value, !isNumericKind(kind));
}

void TLangQuery::ClearConditions() {
    m_conditions.clear();
    WhereClause.clear();
}

// Conditions A=1 and B=2 with the clause C=3 give the lines "Where ", "A=1 and", "B=2 and", "C=3".
// With neither conditions nor clause there is no Where line, and an Update or Delete then covers
// the whole table.
void TLangQuery::addWherePart() {
    const bool hasWhere = !WhereClause.trimmed().isEmpty();
    if (m_conditions.isEmpty()) {
        if (hasWhere)
            m_sql << QStringLiteral("Where (") + WhereClause + u')';
        return;
    }
    m_sql << QStringLiteral("Where ");
    for (qsizetype i = 0; i + 1 < m_conditions.size(); ++i)
        m_sql << m_conditions[i] + QStringLiteral(" and");
    if (hasWhere)
        m_sql << m_conditions.last() + QStringLiteral(" and") << WhereClause;
    else
        m_sql << m_conditions.last();
}

void TLangQuery::requireTable() const {
    if (Tables.isEmpty())
        throw ESQLError(QStringLiteral("Table name missing."));
}

// Called before the statement is executed, so the text of a failing statement is traced too.
void TLangQuery::trace(bool change) const {
    try {
        const QString folder = SqlLogDir();
        QDir().mkpath(folder);
        if (change && !m_sql.isEmpty())
            AppendLines(folder + QStringLiteral("Modify.log"), m_sql + QStringList{QStringLiteral("Go")},
                        AppPaths::programFolder() + QStringLiteral("Datoteka.txt"));
        RewriteLog(folder + QStringLiteral("Query.log"), m_sql.join(u'\n') + u'\n');
    } catch (...) {
        // Tracing never stops a statement.
    }
}

void TLangQuery::Open() {
    m_sql.clear();
    m_sql << QStringLiteral("Select ") + Columns << QStringLiteral("From ") + FromClause;
    addWherePart();
    if (!GroupByClause.trimmed().isEmpty())
        m_sql << QStringLiteral("Group by ") + GroupByClause;
    if (!HavingClause.trimmed().isEmpty())
        m_sql << QStringLiteral("Having ") + HavingClause;
    if (!OrderByClause.trimmed().isEmpty())
        m_sql << QStringLiteral("Order By ") + OrderByClause;
    // RowOffset has an effect only together with a limit.
    if (RowLimit > 0)
        m_sql << database().dialect().rowsLimited(RowLimit, RowOffset).trimmed();
    trace(false);
    openStatement(m_sql.join(u'\n'));
    Empty = IsEmpty();
}

// The limit sits in the inner select, so the outer count cannot pass it: 5000 matching rows with a
// cap of 1000 give 1000. OrderByClause is left out because order does not change a count. SQL()
// shows the counting statement afterwards.
qint64 TLangQuery::CountRows(int cap) {
    m_sql.clear();
    m_sql << QStringLiteral("Select count(*) From (Select 1 As ONE From ") + FromClause;
    addWherePart();
    if (!GroupByClause.trimmed().isEmpty())
        m_sql << QStringLiteral("Group by ") + GroupByClause;
    if (!HavingClause.trimmed().isEmpty())
        m_sql << QStringLiteral("Having ") + HavingClause;
    m_sql << database().dialect().rowsLimited(cap).trimmed() + QStringLiteral(") COUNTED");
    trace(false);
    return database().select(m_sql.join(u'\n')).field(0).asInteger();
}

void TLangQuery::Insert() {
    requireTable();
    // Emitted before the field list is read, so a directly connected handler can still add fields;
    // Tables has to be set earlier, as it is already checked.
    Q_EMIT OnInsert(this);
    if (m_fields.isEmpty())
        throw ESQLError(QStringLiteral("List index out of bounds (0)"));
    m_sql.clear();
    QStringList names, values;
    for (const TFd& f : m_fields) {
        names << f.Name;
        values << literal(f.Value, f.Quoted);
    }
    m_sql << QStringLiteral("Insert into ") + Tables + u' '
          << QStringLiteral("   (") + names.join(QStringLiteral(", ")) + u')' << QStringLiteral("values ");
    QString valueLine = QStringLiteral("(");
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const bool last = i + 1 == m_fields.size();
        valueLine += values[i] +
                     (last ? (m_fields[i].Quoted ? QStringLiteral(")") : QStringLiteral(") ")) : QStringLiteral(", "));
    }
    m_sql << valueLine;
    trace(true);
    executeStatement(m_sql.join(u'\n'));
    Empty = true;
}

void TLangQuery::Update() {
    requireTable();
    Q_EMIT OnUpdate(this);
    if (m_fields.isEmpty())
        throw ESQLError(QStringLiteral("List index out of bounds (0)"));
    m_sql.clear();
    m_sql << QStringLiteral("Update ") + Tables + u' ' << QStringLiteral("Set ");
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        const TFd& f = m_fields[i];
        const bool last = i + 1 == m_fields.size();
        QString line = QStringLiteral("    ") + f.Name + u'=' + literal(f.Value, f.Quoted);
        line += last ? (f.Quoted ? QString() : QStringLiteral(" ")) : QStringLiteral(", ");
        m_sql << line;
    }
    addWherePart();
    trace(true);
    executeStatement(m_sql.join(u'\n'));
    Empty = true;
}

void TLangQuery::Delete() {
    requireTable();
    Q_EMIT OnDelete(this);
    m_sql.clear();
    m_sql << QStringLiteral("Delete from ") + Tables;
    addWherePart();
    trace(true);
    executeStatement(m_sql.join(u'\n'));
    Empty = true;
}
