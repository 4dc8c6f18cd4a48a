#pragma once

#include "platform/Errors.h"

#include "Formula.h"
#include "ReportDefinition.h"
#include "ReportRows.h"

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class SqliteStatement;
class PostgresStatement;

// Reads the rows of a report (or subreport) from the database: one SELECT
// built from the tables and links, or the report's own SQL query, with the
// part of the selection formula that SQL can say pushed down; the whole
// selection formula then judges every row read. Rows come one at a time.
//
// It is also the formulas' scope: {alias.field} by column, {@name} from the
// report's formulas, {?name} from the parameter values.
// A layout given up before its end (a newer one is wanted).
class ELayoutCancelled : public EKymError {
public:
    ELayoutCancelled() : EKymError(QStringLiteral("Priprava strani je bila prekinjena.")) {}
    const char* className() const noexcept override { return "ELayoutCancelled"; }
};

class ReportRetrieval : public NamedReportRows {
public:
    ReportRetrieval(ReportData data, QList<NamedFormula> formulas, QHash<QString, FormulaValue> parameters,
                    QString connectionName);
    ~ReportRetrieval() override;

    // Every SQL statement run goes here first.
    std::function<void(const QString& sql)> trace;
    // Asked before each row is read: true ends the rows with ELayoutCancelled.
    std::function<bool()> cancelled;
    bool pushDown = true;

    // Only rows whose `subField` (alias.field) equals the value: a subreport's link.
    void addLink(const QString& subField, const FormulaValue& value);
    // Rows in the order of these fields (alias.field, descending when asked):
    // a report's groups. Other group expressions keep the server's order.
    void orderBy(const QString& field, bool descending);

    // Runs the SELECT. Throws EKymError for a database error and EFormulaError
    // for a selection formula that does not compile.
    void open() override;
    // Moves to the next selected row; false after the last.
    bool next() override;
    int columnCount() const override { return int(m_columns.size()); }

    const QString& sql() const { return m_sql; }
    const QStringList& columns() const { return m_columns; }  // ALIAS.FIELD, upper case
    const QStringList& kinds() const { return m_kinds; }      // declared kinds; empty where none
    int rowsRead() const { return m_rowsRead; }

    int fieldIndex(const QString& alias, const QString& field) const override;
    const FormulaValue& field(int index) const override { return m_row[size_t(index)]; }

private:
    void buildTableSelect();
    // How a column's values become formula values, decided once a query.
    enum class Conversion { Number, Date, DateTime, Boolean, AsItComes, Text };
    static Conversion conversionOf(const QString& kind);
    static FormulaValue convert(const QVariant& value, Conversion conversion);
    FormulaValue sqliteValue(int column, Conversion conversion) const;
    FormulaValue postgresValue(int column, Conversion conversion) const;
    bool passesLinks() const;

    ReportData m_data;
    QString m_connection;
    QList<QPair<QString, FormulaValue>> m_links;
    QStringList m_order;

    QStringList m_columns;
    QStringList m_kinds;
    std::vector<Conversion> m_conversions;  // of m_kinds
    QString m_sql;
    QList<QPair<QString, QVariant>> m_values;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<SqliteStatement> m_sqlite;      // on SQLite, in place of m_query
    std::unique_ptr<PostgresStatement> m_postgres;  // on PostgreSQL, in place of m_query
    std::unique_ptr<CompiledFormula> m_selection;
    std::vector<FormulaValue> m_row;
    int m_rowsRead = 0;
};
