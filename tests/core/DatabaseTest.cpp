/*
 * Runs the database layer against real servers, checking that SQL text built by a dialect behaves
 * the same wherever it is executed. The parameterised tests share a fixture that inserts rows into
 * ACT and counts them, so a literal or statement is judged by the rows it matches and not by its
 * wording. The tests at the end leave the fixture and build their own connection: a temporary
 * folder, settings resolved from driver name, server argument and an optional Aliases.ini, then
 * open. Settings have to be resolved before opening, and failures at either step are expected as
 * exceptions.
 */
#include "core/Database.h"
#include "core/SqlDates.h"
#include "platform/Errors.h"

#include "QtPrinters.h"
#include "TempProgramFolder.h"
#include "TestDatabases.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class DatabaseOnBothServers : public OnBothServers {
protected:
    // SFACT is fixed to 'P', and USR is left out of the insert so tests can tell later whether an
    // UPDATE touched the row. Passing {} as cas binds an invalid QDateTime.
    void insertActivity(int id, const QDate& dan, const QDateTime& cas, const QVariant& sfOrg = {}) {
        db().execute(
            QStringLiteral("INSERT INTO ACT (IDACT, SFACT, DAN, CAS, SFORG) VALUES (:ID, 'P', :DAN, :CAS, :SFORG)"),
            {{QStringLiteral("ID"), id},
             {QStringLiteral("DAN"), dan},
             {QStringLiteral("CAS"), cas},
             {QStringLiteral("SFORG"), sfOrg.isValid() ? sfOrg : QVariant(QMetaType(QMetaType::Int))}});
    }
    // The condition is appended to the SQL as it stands, because the literals under test must
    // reach the server as text and not as bound values. The alias N is read back as "n", so each
    // count also relies on field names ignoring case.
    qint64 count(const QString& where) {
        DataSet rows = db().select(QStringLiteral("SELECT COUNT(*) AS N FROM ACT WHERE ") + where);
        return rows.fieldByName(QStringLiteral("n")).asInteger();
    }
};

TEST_P(DatabaseOnBothServers, DateLiteralsCompareWithStoredDates) {
    // Gives one row per day: 4 March at 14:30, 5 March at 15:30 and 6 March at 16:30. The middle
    // row sits exactly on the boundary used below, so a strict comparison and an inclusive one
    // give different counts.
    for (int day = 4; day <= 6; ++day)
        insertActivity(day, QDate(2024, 3, day), QDateTime(QDate(2024, 3, day), QTime(10 + day, 30)));
    const Dialect& dialect = db().dialect();
    const QDate march5(2024, 3, 5);
    EXPECT_EQ(count(QStringLiteral("DAN = ") + SqlDate(dialect, march5)), 1);
    EXPECT_EQ(count(QStringLiteral("DAN < ") + SqlDate(dialect, march5)), 1);
    EXPECT_EQ(count(QStringLiteral("DAN >= ") + SqlDateFromText(dialect, QStringLiteral("05.03.2024"))), 2);
    EXPECT_EQ(count(QStringLiteral("CAS > ") + SqlDateTime(dialect, QDateTime(march5, QTime(15, 30)))), 1);
    EXPECT_EQ(count(QStringLiteral("CAS >= ") + SqlDateTime(dialect, QDateTime(march5, QTime(15, 30)))), 2);
    // A date literal compared with a date and time column has to mean midnight. 5 March 15:30 is
    // then after it, which gives 2 rows; comparing whole days with > would give 1.
    EXPECT_EQ(count(QStringLiteral("CAS >= ") + SqlDate(dialect, march5)), 2);
    // The Oracle spelling is written out by hand here, without the dialect, so TO_DATE itself must
    // work on each server the suite runs on.
    EXPECT_EQ(count(QStringLiteral("DAN = TO_DATE('03/05/2024','mm/dd/yyyy')")), 1);
}

TEST_P(DatabaseOnBothServers, SequencesCountUpAndNvlWorks) {
    const Dialect& dialect = db().dialect();
    // activityIdSql and the named ACT_IDACT_SEQ draw from the same counter: the first call takes
    // 1, the next takes 2. The report sequence below still starts at 1, so the counters are
    // independent. This order matters, since every select consumes a value.
    EXPECT_EQ(db().select(dialect.activityIdSql()).field(0).asInteger(), 1);
    EXPECT_EQ(db().select(dialect.nextSequenceValueSql(QStringLiteral("ACT_IDACT_SEQ")))
                  .fieldByName(QStringLiteral("NEWID"))
                  .asInteger(),
              2);
    EXPECT_EQ(db().select(dialect.nextSequenceValueSql(QStringLiteral("REPORT_SQL_RPTSEQ_SEQ")))
                  .fieldByName(QStringLiteral("NewId"))
                  .asInteger(),
              1);

    insertActivity(1, QDate(2024, 1, 1), QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
    insertActivity(2, QDate(2024, 1, 1), QDateTime(QDate(2024, 1, 1), QTime(8, 0)), 9);
    // The first row has no organisation and falls back to 7 and 0.5; the second keeps its 9. HALF
    // mixes an integer column with a fractional default, so the result must not be forced to the
    // column's type, which would lose the 0.5.
    DataSet rows = db().select(QStringLiteral(
        "SELECT NVL(SFORG, 7) AS ORG, NVL(SFACT, 'x') AS S, NVL(SFORG, 0.5) AS HALF FROM ACT ORDER BY IDACT"));
    ASSERT_EQ(rows.recordCount(), 2);
    EXPECT_EQ(rows.fieldByName(QStringLiteral("ORG")).asInteger(), 7);
    EXPECT_EQ(rows.fieldByName(QStringLiteral("HALF")).asFloat(), 0.5);
    rows.next();
    EXPECT_EQ(rows.fieldByName(QStringLiteral("org")).asInteger(), 9);
    EXPECT_EQ(rows.fieldByName(QStringLiteral("S")).asString(), QStringLiteral("P"));
    // DAN is filled, so the stored 1 January must come back and not the default of 2 January. It
    // must also still convert to a date after passing through NVL.
    EXPECT_EQ(
        db().select(QStringLiteral("SELECT NVL(DAN, TO_DATE('02.01.2024','dd.mm.yyyy')) AS D FROM ACT WHERE IDACT = 1"))
            .field(0)
            .asDate(),
        QDate(2024, 1, 1));
}

TEST_P(DatabaseOnBothServers, StatementsReportRowsAffectedAndTransactionsRollBack) {
    insertActivity(1, QDate(2024, 1, 1), {});
    insertActivity(2, QDate(2024, 1, 2), {});
    // The parameter name is given with its colon here, while insertActivity passes names without
    // one; both forms have to bind. With no WHERE clause the result is the full 2 rows.
    EXPECT_EQ(db().execute(QStringLiteral("UPDATE ACT SET USR = :U"), {{QStringLiteral(":U"), QStringLiteral("ana")}}),
              2);
    EXPECT_EQ(db().execute(QStringLiteral("UPDATE ACT SET USR = 'x' WHERE IDACT = 99")), 0);

    // The same DELETE runs twice, first undone and then kept. The count of 2 after the rollback
    // shows the row came back, and the count of 1 after the commit shows the second transaction
    // started cleanly.
    db().startTransaction();
    EXPECT_TRUE(db().inTransaction());
    db().execute(QStringLiteral("DELETE FROM ACT WHERE IDACT = 1"));
    db().rollback();
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 2);
    db().startTransaction();
    db().execute(QStringLiteral("DELETE FROM ACT WHERE IDACT = 1"));
    db().commit();
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 1);
}

// One statement a call on every server: a second is refused, nothing of either runs.
TEST_P(DatabaseOnBothServers, TwoStatementsInOneCallAreRefused) {
    insertActivity(1, QDate(2024, 1, 1), {});
    EXPECT_THROW(db().execute(QStringLiteral("UPDATE ACT SET USR = 'x'; DELETE FROM ACT")), EDatabaseError);
    EXPECT_THROW(db().select(QStringLiteral("SELECT 1 FROM ACT; DELETE FROM ACT")), EDatabaseError);
    // One count covers both refused calls: a run UPDATE would have filled USR, and a run DELETE
    // would have removed the row. Either way the result would be 0.
    EXPECT_EQ(count(QStringLiteral("USR IS NULL")), 1);
    EXPECT_EQ(db().execute(QStringLiteral("UPDATE ACT SET USR = 'x'; \n")), 1) << "a closing semicolon is no second";
}

TEST_P(DatabaseOnBothServers, AFailingStatementNamesItsSql) {
    try {
        db().select(QStringLiteral("SELECT NOSUCHCOLUMN FROM ACT"));
        // FAIL records the failure and returns from the test, so the handler below is reached only
        // through a thrown EDatabaseError.
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("SELECT NOSUCHCOLUMN FROM ACT"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuchcolumn"), Qt::CaseInsensitive));
    }
}

// Tests written with TEST_P run only when their suite is instantiated with parameters, so the
// fixture needs this line.
CRPRINT_ON_BOTH_SERVERS(DatabaseOnBothServers);

TEST(DatabaseOpen, AMissingSqliteFileIsAnErrorAndIsNotCreated) {
    TempProgramFolder folder;
    Database db(QStringLiteral("missing"));
    const ConnectionSettings settings =
        ConnectionSettings::resolve(folder.path(), QStringLiteral("SQLITE"), QStringLiteral("nothere.db"));
    // The file name is joined straight onto the folder path, so path() has to end with a
    // separator.
    EXPECT_EQ(settings.databaseName, folder.path() + QStringLiteral("nothere.db"));
    try {
        db.open(settings, {}, {});
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nothere.db")));
    }
    // SQLite by default creates a missing file when opening it, which would turn a mistyped name
    // into an empty database.
    EXPECT_FALSE(QFile::exists(settings.databaseName));
    EXPECT_FALSE(db.isOpen());
}

TEST(DatabaseOpen, AnUnknownDriverNameIsAnError) {
    TempProgramFolder folder;
    try {
        // The name is rejected while resolving, before any Database object exists.
        ConnectionSettings::resolve(folder.path(), QStringLiteral("PARADOX"), QStringLiteral("x"));
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Neznan gonilnik baze: PARADOX"));
    }
}

TEST(DatabaseOpen, AWrongPasswordOnPostgresqlIsAnErrorAndLeavesNoConnection) {
    TempProgramFolder folder;
    const PostgresServer pg = PostgresServer::fromEnvironment();
    Database db(QStringLiteral("wrong"));
    const ConnectionSettings settings =
        ConnectionSettings::resolve(folder.path(), QStringLiteral("POSTGRESQL"), pg.serverArgument(pg.adminDatabase));
    EXPECT_EQ(settings.qtDriver, QStringLiteral("QPSQL"));
    EXPECT_EQ(settings.port, pg.port);
    try {
        db.open(settings, pg.user, QStringLiteral("not the password"));
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("password"), Qt::CaseInsensitive)) << e.message().toStdString();
        // The server's complaint must get through, but the password that was tried must not appear
        // in the message.
        EXPECT_FALSE(e.message().contains(QStringLiteral("not the password")));
    }
    EXPECT_FALSE(db.isOpen());
    // Qt keeps connections in a process-wide registry by name, so a failed open must also remove
    // its entry there.
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("wrong")));
}

TEST(DatabaseOpen, AliasesIniDecidesWhereLbLeads) {
    TempProgramFolder folder;
    TestDatabase sqlite(TestServer::Sqlite, QStringLiteral("source"));
    folder.writeFile(QStringLiteral("Aliases.ini"),
                     QStringLiteral("[LB]\nQtDriver=QSQLITE\nDatabase=%1\n").arg(sqlite.serverName()).toUtf8());
    // The driver and server passed in are ORACLE and PROD, yet the [LB] section wins over both.
    const ConnectionSettings settings =
        ConnectionSettings::resolve(folder.path(), QStringLiteral("ORACLE"), QStringLiteral("PROD"));
    EXPECT_EQ(settings.qtDriver, QStringLiteral("QSQLITE"));
    Database db(QStringLiteral("aliased"));
    db.open(settings, {}, {});
    EXPECT_EQ(db.dialect().name(), QStringLiteral("SQLITE"));
    EXPECT_EQ(db.select(QStringLiteral("SELECT ID FROM ID")).field(0).asInteger(), 1);
}

// The production road: a full ODBC connection string and the dialect in
// Aliases.ini, so no data source has to carry the server's name.
TEST(DatabaseOpen, AliasesIniGivesAnOdbcConnectionStringAndTheDialect) {
    TempProgramFolder folder;
    TestDatabase server(TestServer::PostgreSql, QStringLiteral("odbc"));
    // Takes the server name apart: "db1:5433/test1" gives "db1:5433" before the slash, then host
    // "db1" and port "5433", and "test1" as the database.
    const QString hostPort = server.serverName().section(u'/', 0, 0);
    const QString connection =
        QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;DATABASE=%3")
            .arg(hostPort.section(u':', 0, 0), hostPort.section(u':', 1), server.serverName().section(u'/', -1));
    // Both passes talk to the same PostgreSQL server, so the reported dialect can only come from
    // the Dialect key. The query therefore has to be plain SQL that does not depend on the
    // dialect.
    for (const char* dialect : {"DB2", "ORACLE"}) {
        SCOPED_TRACE(dialect);
        folder.writeFile(QStringLiteral("Aliases.ini"),
                         QStringLiteral("[LB]\nQtDriver=QODBC\nDatabase=%1\nDialect=%2\n")
                             .arg(connection, QLatin1StringView(dialect))
                             .toUtf8());
        Database db(QStringLiteral("production"));
        db.open(ConnectionSettings::resolve(folder.path(), QStringLiteral("POSTGRESQL"), QStringLiteral("ignored")),
                server.user(), server.password());
        EXPECT_EQ(db.dialect().name(), QLatin1StringView(dialect));
        EXPECT_EQ(db.select(QStringLiteral("SELECT ID FROM ID")).field(0).asInteger(), 1);
    }
}

TEST(DatabaseOpen, AnUnreadableAliasesIniIsAnError) {
    TempProgramFolder folder;
    // A directory takes the place of the file: the path exists but cannot be read as a file. This
    // must raise an error instead of being treated as an absent Aliases.ini.
    QDir().mkpath(folder.filePath(QStringLiteral("Aliases.ini")));
    EXPECT_THROW(ConnectionSettings::resolve(folder.path(), QStringLiteral("SQLITE"), QStringLiteral("x.db")),
                 EInOutError);
}

}  // namespace
