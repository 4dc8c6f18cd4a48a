#pragma once

#include "ScriptedDialogPresenter.h"
#include "TempProgramFolder.h"
#include "TestDatabases.h"

#include "core/Data.h"

#include <gtest/gtest.h>

#include <memory>

// A program folder, a database built from the schema, scripted dialogs and
// the data module D started on them with a command line that reaches the
// database (user "ana").
class TestDataModule {
public:
    explicit TestDataModule(TestServer server);

    TempProgramFolder folder;
    TestDatabase database;
    ScriptedDialogPresenter dialogs;

    QStringList arguments() const;
    // Creates D; the fixture rows a test needs go in before.
    TD& start();
    TD& data() { return *m_data; }
    void exec(const QString& sql) { database.db().execute(sql); }
    DataSet select(const QString& sql) { return database.db().select(sql); }

private:
    std::unique_ptr<TD> m_data;
};

// A test body run with a data module on SQLite and on PostgreSQL.
class OnBothDataModules : public ::testing::TestWithParam<TestServer> {
protected:
    void SetUp() override { m_module = std::make_unique<TestDataModule>(GetParam()); }
    void TearDown() override { m_module.reset(); }
    TestDataModule& module() { return *m_module; }
    TD& start() { return m_module->start(); }

private:
    std::unique_ptr<TestDataModule> m_module;
};

#define CRPRINT_ON_BOTH_DATA_MODULES(Suite)                                                                 \
    INSTANTIATE_TEST_SUITE_P(Servers, Suite, ::testing::Values(TestServer::Sqlite, TestServer::PostgreSql), \
                             [](const auto& info) { return testServerName(info.param).toStdString(); })
