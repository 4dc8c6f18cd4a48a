/*
 * Checks how a script held as lines is cut into SQL statements, and that exported text survives
 * being appended to a file and read again. The splitting cases go through statementsOf, which
 * drains a reader, so each expected value is a list of statements and each statement a list of
 * lines. What closes a statement, what is dropped and what reaches the preparer is fixed here by
 * small scripts. The last case leaves the splitter out and pairs SqlExport's writing with
 * readLines.
 */
#include "core/SqlExport.h"
#include "core/SqlScriptReader.h"

#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the reader to its end and gathers what it hands out. With no preparer given, the lines are
// split as they stand.
QList<QStringList> statementsOf(const QStringList& lines, SqlScriptReader::LinePreparer prepare = {}) {
    SqlScriptReader reader(lines, std::move(prepare));
    QList<QStringList> all;
    QStringList statement;
    // One list is passed to each call, so the expected values hold only if next replaces its
    // content instead of adding to it.
    while (reader.next(&statement))
        all << statement;
    return all;
}

TEST(SqlScriptReader, SplitsStatementsAtLinesEndingInASemicolon) {
    const QStringList script = {QStringLiteral("delete from report_sql;"),
                                QStringLiteral("  insert into t"),
                                QStringLiteral("-- a comment"),
                                QStringLiteral(""),
                                QStringLiteral("select * from x;  "),
                                QStringLiteral("update t set a = 1")};
    // Two lines end in a semicolon, blanks after it ignored. The unterminated update on the last
    // line is not counted, though the reader below still returns it as a third statement.
    EXPECT_EQ(SqlScriptReader::countStatements(script), 2);
    const QList<QStringList> expected = {
        {QStringLiteral("delete from report_sql")},
        {QStringLiteral("insert into t"), QStringLiteral("select * from x")},
        {QStringLiteral("update t set a = 1")},
    };
    EXPECT_EQ(statementsOf(script), expected);
}

TEST(SqlScriptReader, PreparesEachLineBeforeDecidingWhatItIs) {
    // The first line ends in a semicolon but is prepared to nothing, so it neither adds text nor
    // closes a statement. A semicolon alone does close one, which gives the second, empty
    // statement.
    const QStringList script = {QStringLiteral("?optional {?X};"), QStringLiteral("kept;"), QStringLiteral(";")};
    const auto dropOptional = [](const QString& line) { return line.startsWith(u'?') ? QString() : line; };
    EXPECT_EQ(statementsOf(script, dropOptional), (QList<QStringList>{{QStringLiteral("kept")}, {}}));
    EXPECT_TRUE(statementsOf({}).isEmpty());
}

TEST(SqlScriptReader, AStatementLeftUnfinishedAtTheEndIsNoStatement) {
    const auto dropOptional = [](const QString& line) { return line.startsWith(u'?') ? QString() : line; };
    // Each script leaves "delete from report_sql" open and ends in a line that counts for nothing.
    // Only a last line with text of its own can close a statement without a semicolon.
    const struct {
        const char* name;
        QStringList script;
    } cases[] = {
        {"its last line an optional line that fell out",
         {QStringLiteral("delete from report_sql"), QStringLiteral("?where computer = {?X}")}},
        {"a comment last", {QStringLiteral("delete from report_sql"), QStringLiteral("-- end")}},
        {"an empty line last", {QStringLiteral("delete from report_sql"), QString()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(statementsOf(c.script, dropOptional).isEmpty());
    }
    EXPECT_EQ(
        statementsOf({QStringLiteral("delete from t;"), QStringLiteral("insert into t"), QStringLiteral("-- end")}),
        (QList<QStringList>{{QStringLiteral("delete from t")}}))
        << "the statements before it still run";
}

TEST(SqlScriptReader, ACommentsPlaceholdersAreNeverReplaced) {
    QStringList prepared;
    // Notes each line the preparer is given and returns it unchanged. The comment line must not
    // show up here, or its {?NI} would be treated as a value to fill in.
    const auto record = [&prepared](const QString& line) {
        prepared << line;
        return line;
    };
    statementsOf({QStringLiteral("-- {?NI} is not asked for"), QStringLiteral("select {?DA};")}, record);
    EXPECT_EQ(prepared, QStringList{QStringLiteral("select {?DA};")});
}

// An export appended to an earlier one reads back whole, whichever encoding
// the earlier one was written in.
TEST(SqlScriptReader, AnAppendedExportReadsBackAsWritten) {
    const QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("izvoz.sql"));
    const QString first = QStringLiteral("Insert into T (A) values ('ČŠ');\r\n");
    const QString second = QStringLiteral("Insert into T (A) values ('Ω č');\r\n");
    SqlExport::AppendToScript(script, first);
    SqlExport::AppendToScript(script, first);
    SqlExport::AppendToScript(script, second);
    // Joining puts a line break only between lines, so the two characters of the final break are
    // cut from the expected text.
    EXPECT_EQ(SqlScriptReader::readLines(script).join(QStringLiteral("\r\n")),
              QString(first + first + second).chopped(2));
}

}  // namespace
