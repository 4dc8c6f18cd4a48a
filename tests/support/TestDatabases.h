#pragma once

#include "core/Database.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

enum class TestServer { Sqlite, PostgreSql };

// The PostgreSQL test server that scripts/test starts, from the environment
// (CRPRINT_TEST_PGHOST, _PGPORT, _PGUSER, _PGPASSWORD, _PGDATABASE).
struct PostgresServer {
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString adminDatabase;

    // Throws std::runtime_error when the environment does not name a server.
    static PostgresServer fromEnvironment();
    QString serverArgument(const QString& database) const;  // "host:port/database"
};

// A database built from the schema for one test. SQLite: a new file in a
// temporary folder. PostgreSQL: a new database cloned from a template that
// holds the schema, dropped again when the object goes.
class TestDatabase {
public:
    TestDatabase(TestServer server, const QString& connectionName = QStringLiteral("LB"));
    ~TestDatabase();

    Database& db() { return *m_db; }
    TestServer server() const { return m_server; }
    // What the command line would give to reach this database.
    QString driverName() const;
    QString serverName() const;
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }

    static QString schemaPath(TestServer server);

private:
    TestServer m_server;
    QTemporaryDir m_folder;
    QString m_file;          // SQLite
    QString m_databaseName;  // PostgreSQL
    QString m_user, m_password;
    std::unique_ptr<Database> m_db;
};

QString testServerName(TestServer server);

// A test body that runs once on SQLite and once on PostgreSQL:
//   class MyTest : public OnBothServers {};
//   TEST_P(MyTest, Works) { db().select(...); }
//   CRPRINT_ON_BOTH_SERVERS(MyTest);
class OnBothServers : public ::testing::TestWithParam<TestServer> {
protected:
    void SetUp() override { m_database = std::make_unique<TestDatabase>(GetParam()); }
    void TearDown() override { m_database.reset(); }
    Database& db() { return m_database->db(); }
    TestDatabase& testDatabase() { return *m_database; }

private:
    std::unique_ptr<TestDatabase> m_database;
};

#define CRPRINT_ON_BOTH_SERVERS(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(Servers, Suite, ::testing::Values(TestServer::Sqlite, TestServer::PostgreSql), \
                             [](const auto& info) { return testServerName(info.param).toStdString(); })
