#pragma once

#include "DataSet.h"
#include "Database.h"

#include <QObject>
#include <QStringList>

#include <optional>

// What every query of the system has: a database, the rows of its last
// SELECT walked the Delphi way, and the rows its last change touched.
class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(Database& database, QObject* parent = nullptr);

    Database& database() const { return *m_database; }
    bool Active() const { return m_active; }
    void Close();

    DataSet& data() { return m_data; }
    const DataSet& data() const { return m_data; }
    void First() { m_data.first(); }
    void Next() { m_data.next(); }
    void Prior() { m_data.prior(); }
    void Last() { m_data.last(); }
    bool Eof() const { return m_data.eof(); }
    bool Bof() const { return m_data.bof(); }
    int RecordCount() const { return m_data.recordCount(); }
    bool IsEmpty() const { return m_data.isEmpty(); }
    Field FieldByName(const QString& name) const { return m_data.fieldByName(name); }
    std::optional<Field> FindField(const QString& name) const { return m_data.findField(name); }
    int RowsAffected() const { return m_rowsAffected; }

protected:
    void openStatement(const QString& sql, const SqlParams& params = {});
    void executeStatement(const QString& sql, const SqlParams& params = {});
    virtual void fieldsOpened(DataSet& data) { Q_UNUSED(data); }

private:
    Database* m_database;
    DataSet m_data;
    bool m_active = false;
    int m_rowsAffected = 0;
};

// A query with a written SQL text and named parameters (":NAME").
class TUniQuery : public TQuery {
    Q_OBJECT
public:
    using TQuery::TQuery;

    QStringList SQL;
    void setParam(const QString& name, const QVariant& value);
    const SqlParams& params() const { return m_params; }
    void clearParams() { m_params.clear(); }

    void Open();
    void ExecSQL();

private:
    SqlParams m_params;
};

// A designed query: its persistent fields keep their label, width, format,
// visibility and order whatever kind the server gives the column (an integer
// one server returns as a floating-point number keeps its design).
class TDMQuery : public TUniQuery {
    Q_OBJECT
public:
    using TUniQuery::TUniQuery;

    QList<FieldDef> PersistentFields;

protected:
    void fieldsOpened(DataSet& data) override;
};

// A designed query with a free description.
class TFQuery : public TDMQuery {
    Q_OBJECT
public:
    using TDMQuery::TDMQuery;
    QString caption;
};
