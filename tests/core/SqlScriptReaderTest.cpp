#include "core/SqlScriptReader.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

QList<QStringList> statementsOf(const QStringList& lines, SqlScriptReader::LinePreparer prepare = {}) {
    SqlScriptReader reader(lines, std::move(prepare));
    QList<QStringList> all;
    QStringList statement;
    while (reader.next(&statement))
        all << statement;
    return all;
}

TEST(SqlScriptReader, SplitsStatementsAtLinesEndingInASemicolon) {
    const QStringList script = {QStringLiteral("delete from report_sql;"), QStringLiteral("  insert into t"),
                                QStringLiteral("-- a comment"), QStringLiteral(""),
                                QStringLiteral("select * from x;  "), QStringLiteral("update t set a = 1")};
    EXPECT_EQ(SqlScriptReader::countStatements(script), 2);
    const QList<QStringList> expected = {
        {QStringLiteral("delete from report_sql")},
        {QStringLiteral("insert into t"), QStringLiteral("select * from x")},
        {QStringLiteral("update t set a = 1")},
    };
    EXPECT_EQ(statementsOf(script), expected);
}

TEST(SqlScriptReader, PreparesEachLineBeforeDecidingWhatItIs) {
    const QStringList script = {QStringLiteral("?optional {?X};"), QStringLiteral("kept;"), QStringLiteral(";")};
    const auto dropOptional = [](const QString& line) { return line.startsWith(u'?') ? QString() : line; };
    EXPECT_EQ(statementsOf(script, dropOptional), (QList<QStringList>{{QStringLiteral("kept")}, {}}));
    EXPECT_TRUE(statementsOf({}).isEmpty());
    EXPECT_EQ(statementsOf({QStringLiteral("a"), QStringLiteral("-- end")}), (QList<QStringList>{{QStringLiteral("a")}}));
}

}  // namespace
