#pragma once

#include "DataColumn.h"
#include "Field.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QSqlQuery;
class Dialect;
class SqliteStatement;
class PostgresStatement;

// The rows of a SELECT held in memory with typed fields, walked the Delphi
// way: a current row, First/Next/Eof, fields by name in any letter case.
// Kinds are the same on every server: a date column reads as a QDate on
// SQLite, PostgreSQL and ODBC alike.
class DataSet {
public:
    DataSet() = default;
    explicit DataSet(QList<FieldDef> fields);

    // Told the rows read so far every kProgressRows rows of a long read.
    using RowsRead = std::function<void(int rows)>;
    static constexpr int kProgressRows = 2000;

    // Reads every row of an executed query. `qtDriver` tells how the server
    // describes its column kinds.
    static DataSet read(QSqlQuery& query, const QString& qtDriver, const RowsRead& progress = {});
    // The same for a bound SQLite statement, read through SQLite's own
    // interface: each value straight in its kind's form. Throws
    // EDatabaseError with SQLite's message when a step fails.
    static DataSet readSqlite(SqliteStatement& statement, const RowsRead& progress = {});
    // The same for a PostgreSQL statement run through libpq: each value
    // parsed once from the server's text.
    static DataSet readPostgres(PostgresStatement& statement, const RowsRead& progress = {});

    const QList<FieldDef>& fields() const { return m_fields; }
    FieldDef& fieldDef(int index) { return m_fields[index]; }
    int fieldCount() const { return int(m_fields.size()); }
    int indexOf(const QString& name) const;  // -1 when there is no such field

    int recordCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }

    void first() { m_row = 0; }
    void last() { m_row = m_rowCount > 0 ? m_rowCount - 1 : 0; }
    void next();
    void prior();
    void moveTo(int row);
    bool eof() const { return m_row >= m_rowCount; }
    bool bof() const { return m_row == 0; }
    int recNo() const { return m_row; }

    // Throws EDatabaseError naming the field when there is none.
    Field fieldByName(const QString& name) const;
    std::optional<Field> findField(const QString& name) const;
    Field field(int index) const { return Field(*this, index); }
    Field fieldAt(int row, int index) const { return Field(*this, index, row); }
    // The text of a row's field by name; empty when there is no such field.
    QString textAt(int row, const QString& name) const;

    QVariant value(int row, int column) const { return m_columns[column].value(size_t(row)); }
    bool isNull(int row, int column) const { return m_columns[column].isNull(size_t(row)); }
    QVariant currentValue(int column) const;

    void appendRow(const QList<QVariant>& values);
    // Puts the fields (and their values) in the order of the given indexes.
    void reorderFields(const QList<int>& order);

private:
    void indexNames();
    // Kinds the server did not declare (expressions on SQLite) follow the
    // values, which then take their kind's form.
    void settleKinds();
    // A row more, and the progress told at its steps.
    void rowRead(const RowsRead& progress) {
        if (++m_rowCount % kProgressRows == 0 && progress)
            progress(m_rowCount);
    }

    QList<FieldDef> m_fields;
    QHash<QString, int> m_byName;  // upper-cased name to index
    std::vector<DataColumn> m_columns;
    int m_rowCount = 0;
    int m_row = 0;
};
