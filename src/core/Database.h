#pragma once

#include "DataSet.h"
#include "Dialect.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>

struct sqlite3;
struct pg_conn;

// Named parameters of a statement (":NAME" in the text), bound on every driver.
using SqlParams = QList<QPair<QString, QVariant>>;

// Where the alias "LB" leads: a Qt driver and what it needs.
struct ConnectionSettings {
    QString qtDriver;  // QSQLITE, QPSQL, QODBC, QOCI, QDB2
    QString host;
    int port = -1;
    QString databaseName;  // file, database or data-source name
    QString options;
    QString driverName;  // as the command line gave it; decides the dialect on ODBC

    // Aliases.ini of the program folder with a section [LB] wins; otherwise
    // the command line's driver and server. Throws EDatabaseError for a driver
    // that is not known.
    static ConnectionSettings resolve(const QString& programFolder, const QString& driverName,
                                      const QString& serverName);
};

// The one connection of the program, a QSqlDatabase under a connection name.
class Database {
public:
    explicit Database(QString connectionName = QStringLiteral("LB"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Throws EDatabaseError naming what failed; nothing is created on the way
    // (a missing SQLite file stays missing).
    void open(const ConnectionSettings& settings, const QString& user, const QString& password);
    void close();
    bool isOpen() const;
    // The server answers a statement now (false when the connection is lost).
    bool answers() const noexcept;

    const QString& connectionName() const { return m_connectionName; }
    QSqlDatabase connection() const;
    const Dialect& dialect() const { return m_dialect; }
    QString qtDriver() const { return m_settings.qtDriver; }
    const ConnectionSettings& settings() const { return m_settings; }

    DataSet select(const QString& sql, const SqlParams& params = {}, const DataSet::RowsRead& progress = {}) const;
    // Runs a statement without a result; returns the rows it changed.
    int execute(const QString& sql, const SqlParams& params = {}) const;

    // Begins a transaction and, when a fence is set, runs it first inside it:
    // what the fence raises rolls the transaction back and goes to the caller.
    void startTransaction();
    // Every transaction's first step from now on (a batch proves it still holds
    // its lock); an empty function takes the fence away.
    void setTransactionFence(std::function<void()> fence) { m_fence = std::move(fence); }
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // Statements sent to the server since the connection was made.
    quint64 statementCount() const { return m_statements; }
    // Sees every statement before it is sent, with its parameters (what a run asks, listed).
    using StatementObserver = std::function<void(const QString& sql, const SqlParams& params)>;
    void setStatementObserver(StatementObserver observer) { m_observer = std::move(observer); }

private:
    QSqlQuery run(const QString& sql, const SqlParams& params) const;
    [[noreturn]] static void refuse(const QString& reason, const QString& sql);
    void observe(const QString& sql, const SqlParams& params) const;

    QString m_connectionName;
    ConnectionSettings m_settings;
    Dialect m_dialect;
    bool m_inTransaction = false;
    std::function<void()> m_fence;
    mutable quint64 m_statements = 0;
    StatementObserver m_observer;
    sqlite3* m_sqlite = nullptr;    // SQLite's own connection under Qt's, for reading
    pg_conn* m_postgres = nullptr;  // libpq's connection under Qt's, for reading
};
