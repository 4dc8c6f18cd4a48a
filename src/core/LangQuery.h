#pragma once

#include "Query.h"

#include "platform/Errors.h"

#include <QList>
#include <QStringList>

// The builder's own errors.
CRPRINT_ERROR_CLASS(ESQLError, EKymError);

enum class TDBType { dtStandardSQL, dtMSSql7, dtInformix, dtMsAccess };

// One field value of an INSERT or UPDATE.
struct TFd {
    QString Name;
    QString Value;
    bool Quoted = true;
};

// The query that composes its own SELECT, INSERT, UPDATE and DELETE from
// clause properties, a condition list and a field list, and traces every
// statement to "Query.log" (and changes to "Modify.log").
//
// Quoting rule: every quoted value, of a field or of a condition, is written
// as an SQL string literal with its single quotes doubled, so that the text
// is stored or compared exactly as given. Free SQL text (WhereClause and the
// clause properties) is the caller's, who quotes values in it with SqlString.
class TLangQuery : public TQuery {
    Q_OBJECT
public:
    explicit TLangQuery(Database& database, QObject* parent = nullptr);

    QString Columns = QStringLiteral("*");
    TDBType DataType = TDBType::dtStandardSQL;
    QString MasterTable;
    QString FromClause;
    QString HavingClause;
    QString GroupByClause;
    QString OrderByClause;
    QString Tables;
    QString WhereClause;
    QString KontoLength;
    bool Empty = true;
    // Open reads `RowLimit` rows at most (0: all) from row `RowOffset` of the ordered result.
    int RowLimit = 0;
    int RowOffset = 0;

    const QList<TFd>& Fields() const { return m_fields; }
    const QStringList& Conditions() const { return m_conditions; }
    // The text of the last composed statement, one entry a line.
    const QStringList& SQL() const { return m_sql; }

    void AddField(const QString& name, const QString& value, bool quoted);
    void ClearFields();
    void AddCondition(const QString& table, const QString& name, QChar kind, const QString& value);
    void AddConditionOp(const QString& table, const QString& name, const QString& op, QChar kind, const QString& value);
    void ClearConditions();

    void Open();
    // The rows Open would read without its limit, counted up to `cap` (more are `cap`).
    qint64 CountRows(int cap);
    void Insert();
    void Update();
    void Delete();

Q_SIGNALS:
    void OnInsert(QObject* sender);
    void OnUpdate(QObject* sender);
    void OnDelete(QObject* sender);

private:
    void addWherePart();
    void requireTable() const;
    void trace(bool change) const;

    QList<TFd> m_fields;
    QStringList m_conditions;
    QStringList m_sql;
};
