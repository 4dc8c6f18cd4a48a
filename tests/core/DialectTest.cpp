/*
 * Pins the exact SQL text each dialect produces, with no connection involved, so spellings for
 * Oracle and DB2 are checked without those servers. It covers literals and sequence statements,
 * the choice of dialect from driver names, and the rewriting of standard date literals for SQLite.
 * Comparisons are character for character, so even a change of case or spacing fails.
 */
#include "core/Dialect.h"
#include "core/SqlDates.h"
#include "platform/Errors.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

const Dialect oracle(Dialect::Kind::Oracle);
const Dialect db2(Dialect::Kind::Db2);

TEST(Dialect, DateLiteralsOfTheProductionServersToTheLetter) {
    const QDate date(2024, 3, 5);
    // The 45 milliseconds show a difference: Oracle's literal drops them, while DB2's writes them
    // padded to three digits as 045.
    const QDateTime moment(date, QTime(14, 7, 9, 45));
    EXPECT_EQ(SqlDate(oracle, date), QStringLiteral("TO_DATE('03/05/2024','mm/dd/yyyy')"));
    EXPECT_EQ(SqlDate(db2, date), QStringLiteral("'03/05/2024'"));
    EXPECT_EQ(SqlDateTime(oracle, moment), QStringLiteral("TO_DATE('03/05/2024 14:07:09','mm/dd/yyyy hh24:mi:ss')"));
    EXPECT_EQ(SqlDateTime(db2, moment), QStringLiteral("'2024-03-05-14.07.09.045'"));
    // Text dates are read day first and may lack leading zeros: 5.3.2024 becomes 03/05/2024. An
    // impossible day such as 31 February throws instead of rolling into March.
    EXPECT_EQ(SqlDateFromText(oracle, QStringLiteral("5.3.2024")),
              QStringLiteral("TO_DATE('03/05/2024','mm/dd/yyyy')"));
    EXPECT_THROW(SqlDateFromText(db2, QStringLiteral("31.02.2024")), EConvertError);
}

TEST(Dialect, SequenceStatementsOfTheProductionServersToTheLetter) {
    EXPECT_EQ(oracle.nextSequenceValueSql(QStringLiteral("RPTHST_SEQ")),
              QStringLiteral("SELECT RPTHST_SEQ.NEXTVAL AS NewId FROM dual"));
    EXPECT_EQ(db2.nextSequenceValueSql(QStringLiteral("RPTHST_SEQ")),
              QStringLiteral("SELECT NEXTVAL FOR RPTHST_SEQ AS NewId FROM SYSIBM.SYSDUMMY1"));
    // Unlike the general statement, this one gives its column no NewId alias, so callers read it
    // by position.
    EXPECT_EQ(oracle.activityIdSql(), QStringLiteral("SELECT ACT_IDACT_SEQ.NEXTVAL FROM dual"));
    EXPECT_EQ(db2.activityIdSql(), QStringLiteral("SELECT NEXT VALUE FOR ACT_IDACT_SEQ FROM SYSIBM.SYSDUMMY1"));
    EXPECT_EQ(oracle.serverTime(), QStringLiteral("SYSDATE"));
    EXPECT_EQ(db2.serverTime(), QStringLiteral("SYSDATE"));
    EXPECT_EQ(oracle.nvlFunction(), QStringLiteral("NVL"));
    EXPECT_EQ(db2.nvlFunction(), QStringLiteral("COALESCE"));
}

TEST(Dialect, IsDecidedFromTheDriverName) {
    const struct {
        const char* driver;
        const char* dialect;
    } cases[] = {
        {"ORACLE", "ORACLE"}, {"IBM DB2 ODBC DRIVER", "DB2"}, {"db2", "DB2"},     {"Db2 client", "ORACLE"},
        {"SQLITE", "SQLITE"}, {"POSTGRESQL", "POSTGRESQL"},   {"ODBC", "ORACLE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialect::fromDriverName(QString::fromUtf8(c.driver)).name(), QString::fromUtf8(c.dialect))
            << c.driver;
    // QPSQL settles the dialect whatever the name says, whereas QODBC can lead to different
    // servers and leaves the choice to the name.
    EXPECT_EQ(Dialect::forConnection(QStringLiteral("QPSQL"), QStringLiteral("ORACLE")).name(),
              QStringLiteral("POSTGRESQL"));
    EXPECT_EQ(Dialect::forConnection(QStringLiteral("QODBC"), QStringLiteral("IBM DB2 ODBC")).name(),
              QStringLiteral("DB2"));
}

TEST(Dialect, ScriptsBetweenServersCarryTheStandardsDateLiterals) {
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(Dialect::standardDateLiteral(moment.date()), QStringLiteral("DATE '2024-03-05'"));
    EXPECT_EQ(Dialect::standardDateTimeLiteral(moment), QStringLiteral("TIMESTAMP '2024-03-05 14:07:09'"));
    // Holds three cases: an upper-case TIMESTAMP, a lower-case date, and a quoted string that
    // merely contains a date literal. Only SQLite's version changes, losing the two keywords while
    // the string keeps its doubled quotes.
    const QString statement = QStringLiteral(
        "Insert into t (a,b,c) values (TIMESTAMP '2024-03-05 14:07:09',date '2024-03-05','DATE ''2024-03-05'' stays')");
    for (const Dialect& server : {oracle, db2, Dialect(Dialect::Kind::PostgreSql)})
        EXPECT_EQ(server.withNativeDateLiterals(statement), statement) << server.name().toStdString();
    EXPECT_EQ(Dialect(Dialect::Kind::Sqlite).withNativeDateLiterals(statement),
              QStringLiteral(
                  "Insert into t (a,b,c) values ('2024-03-05 14:07:09','2024-03-05','DATE ''2024-03-05'' stays')"));
    // DATE ends a longer identifier here, so the underscore must count as part of the word;
    // otherwise the column name would be cut to UPDATE_.
    EXPECT_EQ(Dialect(Dialect::Kind::Sqlite).withNativeDateLiterals(QStringLiteral("select UPDATE_DATE '2024-03-05'")),
              QStringLiteral("select UPDATE_DATE '2024-03-05'"))
        << "only the word itself";
}

}  // namespace
