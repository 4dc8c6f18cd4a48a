/*
 * Checks the SQL text that TLangQuery builds from its clauses, conditions and fields, and what
 * running it leaves in the tables and log files. start() gives the TD whose DB the queries run on,
 * while module() reaches the same database and folder without going through TLangQuery. A query
 * object keeps its clauses, conditions and fields from one statement to the next, so the steps of
 * a test build on each other and clear or overwrite what must not carry over. Expected texts are
 * compared line by line, trailing blanks included.
 */
#include "core/LangQuery.h"
#include "core/LogRoutines.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class LangQueryTest : public OnBothDataModules {
protected:
    QString traced(const QString& name) {
        return QString::fromUtf8(module().folder.readFile(QStringLiteral("Log/") + name));
    }
};

TEST_P(LangQueryTest, ComposesTheStatementsLineByLine) {
    TD& d = start();
    TLangQuery q(d.DB);
    q.FromClause = QStringLiteral("Porocila");
    q.OrderByClause = QStringLiteral("Stevilka_por, naslov_por");
    q.AddCondition(QString(), QStringLiteral("id_Kategorija"), u'I', QStringLiteral("5"));
    q.Open();
    EXPECT_EQ(q.SQL(),
              (QStringList{QStringLiteral("Select *"), QStringLiteral("From Porocila"), QStringLiteral("Where "),
                           QStringLiteral("id_Kategorija=5"), QStringLiteral("Order By Stevilka_por, naslov_por")}));
    EXPECT_TRUE(q.Empty);

    q.ClearConditions();
    q.OrderByClause.clear();
    // The alias is put before the column with a dot, and the date text goes between quotes
    // unchanged: P.naslov_por='05.03.2024'.
    q.AddCondition(QStringLiteral("P"), QStringLiteral("naslov_por"), u'D', QStringLiteral("05.03.2024"));
    q.AddCondition(QString(), QStringLiteral("stevilka_por"), u'N', QStringLiteral("3"));
    // WhereClause comes after the added conditions whatever the order of the calls. Each condition
    // with something after it ends in " and", so both do here and the WhereClause line does not.
    q.WhereClause = QStringLiteral("naslov_por is not null");
    q.FromClause = QStringLiteral("Porocila P");
    q.GroupByClause = QStringLiteral("naslov_por");
    q.HavingClause = QStringLiteral("count(*) > 1");
    q.Columns = QStringLiteral("naslov_por");
    q.Open();
    EXPECT_EQ(q.SQL(), (QStringList{QStringLiteral("Select naslov_por"), QStringLiteral("From Porocila P"),
                                    QStringLiteral("Where "), QStringLiteral("P.naslov_por='05.03.2024' and"),
                                    QStringLiteral("stevilka_por=3 and"), QStringLiteral("naslov_por is not null"),
                                    QStringLiteral("Group by naslov_por"), QStringLiteral("Having count(*) > 1")}));

    q.ClearConditions();
    EXPECT_TRUE(q.WhereClause.isEmpty()) << "ClearConditions also clears WhereClause";
    // With no conditions left, WhereClause stands in brackets on the Where line itself instead of
    // on a line of its own. That line has index 2, after Select and From.
    q.WhereClause = QStringLiteral("1=1");
    q.GroupByClause.clear();
    q.HavingClause.clear();
    q.Columns = QStringLiteral("*");
    q.FromClause = QStringLiteral("Porocila");
    q.Open();
    EXPECT_EQ(q.SQL().value(2), QStringLiteral("Where (1=1)"));

    TLangQuery w(d.DB);
    w.Tables = QStringLiteral("KATEGORIJE");
    // The last argument says whether the value is text. Text is trimmed and quoted, so " Pogodbe "
    // becomes 'Pogodbe' and a blank value becomes NULL; with false, 7 is written as it stands.
    w.AddField(QStringLiteral("ID_KATEGORIJA"), QStringLiteral("7"), false);
    w.AddField(QStringLiteral("OPIS_KATEGORIJE"), QStringLiteral(" Pogodbe "), true);
    w.AddField(QStringLiteral("PROGRAM"), QStringLiteral("   "), true);
    w.Insert();
    EXPECT_EQ(w.SQL(), (QStringList{QStringLiteral("Insert into KATEGORIJE "),
                                    QStringLiteral("   (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM)"),
                                    QStringLiteral("values "), QStringLiteral("(7, 'Pogodbe', NULL) ")}));
    w.ClearFields();
    w.AddField(QStringLiteral("ID_KATEGORIJA"), QStringLiteral("8"), false);
    w.AddField(QStringLiteral("OPIS_KATEGORIJE"), QStringLiteral("x"), true);
    w.Insert();
    EXPECT_EQ(w.SQL().last(), QStringLiteral("(8, 'x')"));
}

TEST_P(LangQueryTest, UpdatesDeletesAndTracesEveryChange) {
    TD& d = start();
    // Inserted past TLangQuery, so the row does not show up in Modify.log, which is compared whole
    // below.
    module().exec(
        QStringLiteral("INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (1, 'A', 'P')"));
    TLangQuery q(d.DB);
    q.Tables = QStringLiteral("KATEGORIJE");
    QSignalSpy updates(&q, &TLangQuery::OnUpdate);
    q.AddField(QStringLiteral("OPIS_KATEGORIJE"), QStringLiteral("B"), true);
    // Passed as no text, since quoting would store the word 'NULL' instead of a null.
    q.AddField(QStringLiteral("PROGRAM"), QStringLiteral("NULL"), false);
    q.AddCondition(QString(), QStringLiteral("ID_KATEGORIJA"), u'I', QStringLiteral("1"));
    q.Update();
    EXPECT_EQ(q.SQL(), (QStringList{QStringLiteral("Update KATEGORIJE "), QStringLiteral("Set "),
                                    QStringLiteral("    OPIS_KATEGORIJE='B', "), QStringLiteral("    PROGRAM=NULL "),
                                    QStringLiteral("Where "), QStringLiteral("ID_KATEGORIJA=1")}));
    EXPECT_EQ(q.RowsAffected(), 1);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_TRUE(q.Empty);

    // Delete reuses the table and the condition set for Update; the fields still in the list have
    // no part in it.
    q.Delete();
    EXPECT_EQ(q.SQL(), (QStringList{QStringLiteral("Delete from KATEGORIJE"), QStringLiteral("Where "),
                                    QStringLiteral("ID_KATEGORIJA=1")}));
    // Modify.log grows with every change, each statement closed by "Go" and an empty line, while
    // Query.log holds just the latest statement.
    EXPECT_EQ(
        traced(QStringLiteral("Modify.log")),
        QStringLiteral(
            "Update KATEGORIJE \nSet \n    OPIS_KATEGORIJE='B', \n    PROGRAM=NULL \nWhere \nID_KATEGORIJA=1\nGo\n\n"
            "Delete from KATEGORIJE\nWhere \nID_KATEGORIJA=1\nGo\n\n"));
    EXPECT_EQ(traced(QStringLiteral("Query.log")), QStringLiteral("Delete from KATEGORIJE\nWhere \nID_KATEGORIJA=1\n"));

    TLangQuery noTable(d.DB);
    noTable.AddField(QStringLiteral("A"), QStringLiteral("1"), false);
    try {
        noTable.Insert();
        // FAIL() returns from the test and throws nothing, so the handler below cannot mistake it
        // for the expected error.
        FAIL() << "expected ESQLError";
    } catch (const ESQLError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table name missing."));
    }
}

TEST_P(LangQueryTest, ATracingFailureDoesNotStopTheStatement) {
    TD& d = start();
    // A plain file stands where the log path needs a folder, so blocker/Log/ cannot be created and
    // tracing has nowhere to write.
    const QString blocker = module().folder.writeFile(QStringLiteral("blocker"), "a file, not a folder");
    module().folder.writeFile(QStringLiteral("Login.ini"),
                              QStringLiteral("[SQL_LOG]\nPATH=%1/Log/\n").arg(blocker).toUtf8());
    TLangQuery q(d.DB);
    q.Tables = QStringLiteral("KATEGORIJE");
    q.AddField(QStringLiteral("ID_KATEGORIJA"), QStringLiteral("9"), false);
    q.Insert();
    EXPECT_EQ(module().select(QStringLiteral("SELECT COUNT(*) FROM KATEGORIJE")).field(0).asInteger(), 1);
}

TEST_P(LangQueryTest, OutsideTextIsStoredAndComparedAsLiteralText) {
    TD& d = start();
    // Unless its apostrophe is doubled, this value would end the literal early and the rest would
    // be read as SQL.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE ACT;--");
    TLangQuery q(d.DB);
    q.Tables = QStringLiteral("KATEGORIJE");
    q.AddField(QStringLiteral("ID_KATEGORIJA"), QStringLiteral("3"), false);
    q.AddField(QStringLiteral("OPIS_KATEGORIJE"), hostile, true);
    q.AddField(QStringLiteral("PROGRAM"), QStringLiteral("POROCILA"), true);
    q.Insert();
    // Insert takes its table from Tables and Open from FromClause, so one object can serve both.
    q.FromClause = QStringLiteral("KATEGORIJE");
    q.AddCondition(QString(), QStringLiteral("OPIS_KATEGORIJE"), u'S', hostile);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("OPIS_KATEGORIJE")).asString(), hostile);
    q.ClearConditions();
    // The operator brings its own blanks. The apostrophe is doubled here too, but % stays a
    // wildcard, so the pattern matches the whole stored text.
    q.AddConditionOp(QString(), QStringLiteral("OPIS_KATEGORIJE"), QStringLiteral(" LIKE "), u'S',
                     QStringLiteral("O'Brien%"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_NO_THROW(module().select(QStringLiteral("SELECT COUNT(*) FROM ACT"))) << "ACT is still there";
}

// TEST_P bodies run only once they are instantiated with parameters, which this line does for the
// suite.
CRPRINT_ON_BOTH_DATA_MODULES(LangQueryTest);

}  // namespace
