/*
 * Checks how named parameters in SQL text become PostgreSQL's numbered ones. The first test needs
 * no database and compares the rewritten text and the collected names with a table of examples.
 * The second creates its table through the Qt connection, then runs the statement on the native
 * handle taken from that same connection, so both work in one session.
 */
#include "reportengine/PostgresStatement.h"

#include "QtPrinters.h"
#include "TestDatabases.h"

#include <QSqlDriver>

#include <gtest/gtest.h>

namespace {

// Named parameters become numbered ones only where they stand in the SQL
// itself: never inside a literal, a quoted name, a comment or a cast.
TEST(PostgresPositional, NamedParametersOutsideEveryKindOfQuote) {
    // The names list holds a name once, at its first use and with its colon, so its place gives
    // the number: :A, :B, :A becomes $1, $2, $1 with two names.
    const struct {
        const char* sql;
        const char* positional;
        QStringList names;
    } cases[] = {
        {"SELECT :A, :B, :A", "SELECT $1, $2, $1", {":A", ":B"}},
        {"SELECT 'it''s :X' || :Y, 'open :Z", "SELECT 'it''s :X' || $1, 'open :Z", {":Y"}},
        {"SELECT E'\\'' || :A || E'\\\\' || :B", "SELECT E'\\'' || $1 || E'\\\\' || $2", {":A", ":B"}},
        {"SELECT e'a\\' :X ''' || :A", "SELECT e'a\\' :X ''' || $1", {":A"}},
        {"SELECT '\\' || :A", "SELECT '\\' || $1", {":A"}},
        {"SELECT $$ :X 'y $$ || :A", "SELECT $$ :X 'y $$ || $1", {":A"}},
        {"SELECT $f$ $$ :X $g$ $f$, :A", "SELECT $f$ $$ :X $g$ $f$, $1", {":A"}},
        {"SELECT $1, $a1$:X$a1$, :A", "SELECT $1, $a1$:X$a1$, $1", {":A"}},
        {"SELECT x$y$z, :A, $$ open :X", "SELECT x$y$z, $1, $$ open :X", {":A"}},
        {"SELECT \":X\"\":Y\" FROM t WHERE a = :A", "SELECT \":X\"\":Y\" FROM t WHERE a = $1", {":A"}},
        {"SELECT :A -- :X '\n, :B", "SELECT $1 -- :X '\n, $2", {":A", ":B"}},
        {"SELECT /* :X /* :Y */ ' */ :A /* open", "SELECT /* :X /* :Y */ ' */ $1 /* open", {":A"}},
        {"SELECT x::int, :A::text, '1'::date", "SELECT x::int, $1::text, '1'::date", {":A"}},
        {"SELECT WHERE'x' || :A || abcE'' || :B", "SELECT WHERE'x' || $1 || abcE'' || $2", {":A", ":B"}},
        {"SELECT :Čas, :_1, :1", "SELECT $1, $2, :1", {":Čas", ":_1"}},
        {"SELECT E'", "SELECT E'", {}},
        {"SELECT E'\\", "SELECT E'\\", {}},
    };
    for (const auto& c : cases) {
        QStringList names;
        // Both texts are decoded from UTF-8, since the letter Č in :Čas takes two bytes there.
        EXPECT_EQ(PostgresStatement::positional(QString::fromUtf8(c.sql), &names), QString::fromUtf8(c.positional))
            << c.sql;
        EXPECT_EQ(names, c.names) << c.sql;
    }
}

// On the server: the quoted texts stay texts and the one parameter finds its row.
TEST(PostgresPositional, TheServerReadsTheRewrittenStatement) {
    TestDatabase server(TestServer::PostgreSql);
    Database& db = server.db();
    db.execute(QStringLiteral("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))"));
    db.execute(QStringLiteral("INSERT INTO T VALUES (1, 'prva'), (2, 'druga')"));
    // The assertion below ends the test on a null handle, before a statement is built on it.
    pg_conn* connection = PostgresStatement::connectionOf(db.connection().driver()->handle());
    ASSERT_NE(connection, nullptr);
    // The first column joins a single quote, " :ID's " and ":NAME". The value is bound under ID,
    // without the colon.
    PostgresStatement statement(connection,
                                QStringLiteral("SELECT NAME, E'\\'' || $$ :ID's $$ || $q$:NAME$q$ AS QUOTED, "
                                               "ID::text \":ID\" FROM T /* :ID */ WHERE ID = :ID -- :NAME"),
                                {{QStringLiteral("ID"), 2}});
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.value(0), QVariant(QStringLiteral("druga")));
    EXPECT_EQ(statement.value(1), QVariant(QStringLiteral("' :ID's :NAME")));
    EXPECT_EQ(statement.columnName(2), QStringLiteral(":ID"));
    // The cast to text makes the number 2 arrive as a string.
    EXPECT_EQ(statement.value(2), QVariant(QStringLiteral("2")));
    EXPECT_FALSE(statement.step());
}

}  // namespace
