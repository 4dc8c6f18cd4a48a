// Report definitions moved between databases: the SQL script (a round trip
// from SQLite to PostgreSQL and back, a re-import that clashes, the script's
// line rules) and the ".por" line format (reports into another category with
// new ids, values that must stay values), through the catalogue's menu.
#include "catalogue/DefinitionTransfer.h"
#include "catalogue/Porocila.h"

#include "CatalogueFixture.h"
#include "QtPrinters.h"
#include "WhenModal.h"

#include "platform/TextCodec.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace DefinitionTransfer;

// Rows that test the formats: Slovenian letters, both quotes, NULLs.
const char* const kAwkward[] = {
    "INSERT INTO KATEGORIJE (ID_KATEGORIJA, OPIS_KATEGORIJE, PROGRAM) VALUES (4, 'Čiščenje ''starih'' \"računov\"', "
    "NULL)",
    "INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, "
    "FILTER_POROCILA) "
    "VALUES (7, 4, 3, 'Žiro ''računi'' \"A\"', 'Ziro.rpt', NULL, '{POG.SFDJV} = ''U''')",
    "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, POLJE, NASLOV_PAR, PREVERI, PRIVZETO, VIDNO, TIP_PAR, "
    "TIP_PODATKA, SORTIRANJE, KLJUC, TABELA) "
    "VALUES (8, 7, '{POG.DAN}', 'Datum ''od''', NULL, 'danes', 1, 'S', 'D', 2, 'N', NULL)",
    // texts over several lines with what a script's line reader would read as its own
    "INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA, "
    "FILTER_POROCILA) "
    "VALUES (9, 4, 4, 'Več vrstic; -- // € Жук', 'Vec.rpt', 'Opis;\r\n-- v dveh vrsticah', "
    "'{POG.SFDJV} = ''U'' and // opomba;\r\n-- vrstica;\r\n\r\n{OSB.NZV} <> ''Čuk € Жук'';\nkonec')",
    "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, POLJE, NASLOV_PAR, PREVERI, PRIVZETO, VIDNO, TIP_PAR, "
    "TIP_PODATKA, SORTIRANJE, KLJUC, TABELA) "
    "VALUES (10, 9, '{POG.NZV}', 'Naziv\r\n''pogodbe''', 0, 'a;\nb', 1, 'S', 'S', 1, 'N', NULL)",
};

// Each test gets the seeded catalogue plus the kAwkward rows. Those add category 4, report 7 with
// field 8, and report 9 with field 10; the tests rely on these ids and on the row counts that
// follow from them.
class DefinitionTransferTest : public CatalogueFixture {
protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        // Adjacent string literals join, so the array has five statements, not one per source
        // line; a missing comma would merge two. The categories come before their reports and the
        // reports before their fields, so that each row's parent is there first.
        for (const char* sql : kAwkward)
            module().exec(QString::fromUtf8(sql));
    }
    // The three tables, row by row, each value as text ("<NULL>" for NULL).
    static QStringList tables(TestDataModule& module) {
        // Sorting by key makes lists from two databases comparable with ==. Marking NULL as
        // "<NULL>" keeps it apart from an empty text, so an export that turned one into the other
        // would show as a difference. SELECT * also makes the column order part of the comparison.
        QStringList rows;
        for (const char* sql :
             {"SELECT * FROM KATEGORIJE ORDER BY ID_KATEGORIJA", "SELECT * FROM POROCILA ORDER BY ID_POROCILA",
              "SELECT * FROM POROCILA_PAR ORDER BY ID_PARAMETRA"}) {
            const DataSet data = module.select(QString::fromLatin1(sql));
            for (int r = 0; r < data.recordCount(); ++r) {
                QStringList values;
                for (int c = 0; c < data.fields().size(); ++c)
                    values << (data.fieldAt(r, c).isNull() ? QStringLiteral("<NULL>") : data.fieldAt(r, c).asString());
                rows << values.join(u'|');
            }
        }
        return rows;
    }
    // The folder goes with the fixture object, so scripts, logs and archive copies written beside
    // them don't reach the next test.
    QTemporaryDir files;
};

// The rows are read before the database is torn down, and both later databases are compared with
// that one list. A loss on either leg therefore shows up, even if the way back would hide it.
TEST_P(DefinitionTransferTest, TheSqlExportReimportsIntoAnEmptyDatabaseOfTheOtherServerRowForRow) {
    module().start();
    const QStringList before = tables(module());
    const QString there = files.filePath(QStringLiteral("tja.sql")), back = files.filePath(QStringLiteral("nazaj.sql"));
    ExportAllAsSql(there);
    // From here on module() must not be used. GoogleTest calls TearDown once more after the body,
    // so the fixture has to cope with the database already being gone.
    OnBothDataModules::TearDown();  // this database goes; a fresh one of the other server takes it
    const TestServer other = GetParam() == TestServer::Sqlite ? TestServer::PostgreSql : TestServer::Sqlite;
    // With SQLite as the parameter, the first pass loads tja.sql into PostgreSQL and writes
    // nazaj.sql, and the second loads nazaj.sql into SQLite. The empty last path ends the chain.
    // Each module is destroyed at the end of its pass, before the next one is created.
    for (const auto& [server, script, next] :
         {std::tuple{other, there, back}, std::tuple{GetParam(), back, QString()}}) {
        TestDataModule fresh(server);
        fresh.start();
        // ImportSqlScript returns the statements that failed, so an empty list means that every
        // one was accepted.
        EXPECT_TRUE(ImportSqlScript(script).isEmpty()) << testServerName(server).toStdString();
        EXPECT_EQ(tables(fresh), before) << testServerName(server).toStdString();
        if (!next.isEmpty())
            ExportAllAsSql(next);  // and from there back again
    }
}

// Deleting the fields leaves one table empty, which shows that the blank lines are written for a
// table without rows as well.
TEST_P(DefinitionTransferTest, TheScriptAppendsTwoEmptyLinesATableAndAReimportFailsOnEveryKeyInOneBox) {
    module().exec(QStringLiteral("DELETE FROM POROCILA_PAR"));
    module().start();
    const QString script = files.filePath(QStringLiteral("dvakrat.sql"));
    ExportAllAsSql(script);
    ExportAllAsSql(script);  // appended, never emptied
    const QStringList lines = ReadAnsiLines(script);
    // Two equal exports make the file's halves equal, so the layout needs checking in the first
    // half only.
    const QStringList once = lines.mid(0, lines.size() / 2);
    EXPECT_EQ(lines.mid(lines.size() / 2), once) << "both exports in the file";
    // Four categories, two blank lines, five reports, two blank lines, no fields, two blank lines:
    // 15 lines. Reports with line breaks in their texts, such as 9, still count as one line each.
    ASSERT_EQ(once.size(), 4 + 2 + 5 + 2 + 0 + 2)
        << "a text over several lines stays on its statement's line: " << once.join(u'\n').toStdString();
    EXPECT_TRUE(once[0].startsWith(QStringLiteral("Insert into Kategorije (")) &&
                once[0].endsWith(QStringLiteral(");")));
    EXPECT_EQ(once.mid(4, 2), (QStringList{QString(), QString()}));
    EXPECT_EQ(once.mid(13), (QStringList{QString(), QString()}))
        << "the empty Porocila_par still has its two empty lines";
    // Line breaks inside a text are written as CHR(13) and CHR(10) joined with ||. Left raw, "--
    // vrstica;" would start a line of its own and be skipped as a comment, and the semicolon
    // before the break would end the statement early.
    EXPECT_TRUE(once.join(u'\n').contains(
        QStringLiteral("'{POG.SFDJV} = ''U'' and // opomba;' || CHR(13) || CHR(10) || '-- vrstica;' || CHR(13)")));
    EXPECT_TRUE(ReadAnsiLines(script).join(u'\n').contains(QStringLiteral("'Čiščenje ''starih'' \"računov\"',NULL")));

    // Boxes shown earlier are dropped, so that the count below covers the import alone.
    module().dialogs.shown.clear();
    const QStringList failed = ImportSqlScript(script);
    // Four categories and five reports, twice over, make 18. The import has to go on after a
    // failed statement to reach that number; stopping at the first would give 1.
    EXPECT_EQ(failed.size(), 18) << "every row of both exports clashes with its key";
    ASSERT_EQ(module().dialogs.texts().size(), 1) << "one box";
    // The text in the box has one blank line for each failed statement, so counting them counts
    // the messages.
    EXPECT_EQ(module().dialogs.texts().first().count(QStringLiteral("\n\n")), 18);
    EXPECT_TRUE(QFile::exists(script + QStringLiteral(".log")));
}

TEST_P(DefinitionTransferTest, AScriptStatementSpansLinesSkipsCommentsAndEndsOnTheLastLine) {
    module().start();
    const QString script = files.filePath(QStringLiteral("rocno.sql"));
    // The first statement runs over three lines with a comment in the middle, which must drop out
    // without ending it. The second has no semicolon and is complete only because the file ends.
    WriteAnsiLines(script, {QStringLiteral("-- nove kategorije"),
                            QStringLiteral("insert into kategorije (id_kategorija, opis_kategorije, program)"),
                            QStringLiteral("-- vmesna opomba"),
                            QStringLiteral("  values (20, 'Večvrstična', 'POROCILA');"), QString(),
                            QStringLiteral("insert into kategorije (id_kategorija, opis_kategorije, program) values "
                                           "(21, 'Brez podpičja', 'POROCILA')")});
    EXPECT_TRUE(ImportSqlScript(script).isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT OPIS_KATEGORIJE FROM KATEGORIJE WHERE ID_KATEGORIJA = 20")),
              QStringLiteral("Večvrstična"));
    EXPECT_EQ(value(QStringLiteral("SELECT OPIS_KATEGORIJE FROM KATEGORIJE WHERE ID_KATEGORIJA = 21")),
              QStringLiteral("Brez podpičja"));
}

TEST_P(DefinitionTransferTest, PorFilesCarryReportsIntoAnotherCategoryWithNewIdsAndValuesStayValues) {
    module().start();
    QStringList lines{kPorHeader};
    // Report 9 is left out because its Cyrillic letters can't be written to this format.
    lines << ExportReportLines(7) << ExportReportLines(1);
    // One header, then an M line and a D line for report 7, which leaves two lines for report 1.
    ASSERT_EQ(lines.size(), 5);
    // An M line holds a report and a D line one of its fields, as NAME=value pairs split by ",,".
    // The comparison ignores case because PostgreSQL gives unquoted column names in lower case.
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("MID_POROCILA=7,,ID_KATEGORIJA=4,,STEVILKA_POR=3,,"), Qt::CaseInsensitive))
        << lines[1].toStdString();
    // Both kinds of quotes are doubled in the file; the import must halve them again, as the check
    // on NASLOV_POR below shows.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("=Žiro ''računi'' \"\"A\"\",,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("DID_PARAMETRA=8,,"), Qt::CaseInsensitive));
    const QString file = files.filePath(QStringLiteral("Export.por"));
    WriteAnsiLines(file, lines);
    const int reports = value(QStringLiteral("SELECT COUNT(*) FROM POROCILA")).toInt();
    ASSERT_TRUE(ImportPorLines(ReadAnsiLines(file), 2));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA")).toInt(), reports + 2);
    // Category 2 must have no reports beforehand, since exactly two are expected. New ids rise in
    // file order, so sorting by id puts the copy of report 7 in row 0.
    const DataSet copied =
        module().select(QStringLiteral("SELECT ID_POROCILA, NASLOV_POR, OPIS_POROCILA, FILTER_POROCILA FROM POROCILA "
                                       "WHERE ID_KATEGORIJA = 2 ORDER BY ID_POROCILA"));
    ASSERT_EQ(copied.recordCount(), 2);
    EXPECT_GT(copied.textAt(0, QStringLiteral("ID_POROCILA")).toLongLong(), 10000000)
        << "a new id of the site's own range";
    EXPECT_EQ(copied.textAt(0, QStringLiteral("NASLOV_POR")), QStringLiteral("Žiro 'računi' \"A\""))
        << "quotes as they were";
    // A NULL must come back as NULL and not as an empty text.
    EXPECT_TRUE(copied.fieldAt(0, copied.indexOf(QStringLiteral("OPIS_POROCILA"))).isNull());
    EXPECT_EQ(copied.textAt(0, QStringLiteral("FILTER_POROCILA")), QStringLiteral("{POG.SFDJV} = 'U'"));
    // The field is looked up by the report's new id: a D line belongs to the M line before it,
    // whatever id it had in the old database.
    const DataSet field = module().select(
        QStringLiteral("SELECT NASLOV_PAR, PREVERI, SORTIRANJE FROM POROCILA_PAR WHERE ID_POROCILA = %1")
            .arg(copied.textAt(0, QStringLiteral("ID_POROCILA"))));
    ASSERT_EQ(field.recordCount(), 1);
    EXPECT_EQ(field.textAt(0, QStringLiteral("NASLOV_PAR")), QStringLiteral("Datum 'od'"));
    EXPECT_TRUE(field.fieldAt(0, field.indexOf(QStringLiteral("PREVERI"))).isNull());
    EXPECT_EQ(field.textAt(0, QStringLiteral("SORTIRANJE")), QStringLiteral("2"));

    // A file made by hand: SQL in a value is stored as text; in a number it is refused.
    const int before = value(QStringLiteral("SELECT COUNT(*) FROM POROCILA")).toInt();
    ASSERT_TRUE(ImportPorLines(
        {kPorHeader, QStringLiteral("DPOLJE=nikogar,,NASLOV_PAR=x"),
         QStringLiteral("MSTEVILKA_POR=9,,NASLOV_POR=x'); delete from porocila; --,,DATOTEKA_POR=a;b.rpt")},
        2));
    // Exactly one more row proves two things: the M line was stored, and the "delete from
    // porocila" inside its title did not run.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA")).toInt(), before + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT NASLOV_POR FROM POROCILA WHERE DATOTEKA_POR = 'a;b.rpt'")),
              QStringLiteral("x'); delete from porocila; --"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM POROCILA_PAR WHERE POLJE = 'nikogar'")), QStringLiteral("0"))
        << "a D line before any M";
    // STEVILKA_POR is a number, so "1 or 1=1" is refused with an exception and not stored as text.
    EXPECT_THROW(ImportPorLines({kPorHeader, QStringLiteral("MSTEVILKA_POR=1 or 1=1,,NASLOV_POR=y")}, 2), EKymError);

    // lines[1] is a good M line, so only the wrong first line can cause the refusal. This case
    // returns false and shows a box, while a bad value throws.
    EXPECT_FALSE(ImportPorLines({QStringLiteral("NEKAJ DRUGEGA"), lines[1]}, 2));
    EXPECT_EQ(module().dialogs.texts().last(), QStringLiteral("Neprepoznavna import datoteka."));
}

TEST_P(DefinitionTransferTest, AValueThePorFormatCannotCarryIsRefusedAtExport) {
    // ",," separates the pairs, so "a,,b" would be cut after "a" on reading. The export has to
    // stop here, as the import could not tell the difference.
    module().exec(QStringLiteral("UPDATE POROCILA SET OPIS_POROCILA = 'a,,b' WHERE ID_POROCILA = 7"));
    module().start();
    try {
        ExportReportLines(7);
        ADD_FAILURE() << "\",,\" cannot be carried";
    } catch (const EKymError& e) {
        // The message must name the report and the column, so that the user can find the value to
        // change.
        EXPECT_TRUE(e.message().contains(QStringLiteral("7")) &&
                    e.message().contains(QStringLiteral("OPIS_POROCILA"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // A letter windows-1250 has no code for would come back as "?".
    module().exec(QStringLiteral("UPDATE POROCILA SET OPIS_POROCILA = 'Жук' WHERE ID_POROCILA = 7"));
    try {
        ExportReportLines(7);
        ADD_FAILURE() << "Cyrillic cannot be carried";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("windows-1250")) &&
                    e.message().contains(QStringLiteral("OPIS_POROCILA"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
}

// The clerk's road: "Datoteka" → "Sql Izvoz vseh poročil", then the same file
// back with "Sql Uvoz vseh poročil" (its copy kept in "Sql_arhiv").
TEST_P(DefinitionTransferTest, TheCatalogueMenuExportsAndImportsTheScript) {
    module().start();
    TFPorocila window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString script = files.filePath(QStringLiteral("katalog.sql"));
    QStringList titles, filters, labels;
    // Answers both the save and the open dialog, and notes their texts for the checks further
    // down. It finds the controls by the object names inside Qt's own file dialog, so it can't
    // work with a native one.
    const auto answer = [&](QFileDialog& dialog) {
        titles << dialog.windowTitle();
        filters << dialog.nameFilters().value(0);
        labels << dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text();
        // Only the save dialog may skip the overwrite question, because exporting to an existing
        // script adds to it.
        EXPECT_EQ(dialog.testOption(QFileDialog::DontConfirmOverwrite), dialog.acceptMode() == QFileDialog::AcceptSave)
            << "the script is appended to";
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(script);
        QTest::keyClick(name, Qt::Key_Return);
    };
    // Goes through real mouse clicks, so the menu item must be visible and enabled. An ASSERT in
    // here leaves only the lambda, and the test itself carries on after it.
    const auto choose = [&window](const char* name) {
        auto* bar = window.findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
        QMenu* file = window.findChild<QMenu*>(QStringLiteral("Datoteka1"));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        QAction* action = window.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(action && action->isVisible() && action->isEnabled());
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(action).center());
    };
    {
        // The answer has to be in place before the click, because a modal dialog can hold up the
        // call that opens it until it is closed.
        WhenModal<QFileDialog> save(answer);
        choose("SqlIzvoz1");
    }
    EXPECT_TRUE(ReadAnsiLines(script).first().startsWith(QStringLiteral("Insert into Kategorije")));
    {
        WhenModal<QFileDialog> open(answer);
        choose("SqlUvoz1");
    }
    // The script goes back into the database it came from, so its rows clash. A count of one also
    // means that the export showed no box.
    EXPECT_EQ(module().dialogs.texts().size(), 1) << "the clashes in one box";
    EXPECT_TRUE(QFile::exists(files.filePath(QStringLiteral("Sql_arhiv/katalog.sql"))));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Sql izvoz vseh poročil"), QStringLiteral("Sql uvoz vseh poročil")}));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("SQL skripta (*.sql)"), QStringLiteral("SQL skripta (*.sql)")}));
    for (const QString& label : labels)
        EXPECT_NE(label, QStringLiteral("Look in:")) << "Qt's own texts in Slovenian";

    // The hidden ".por" commands: the current report out, and back into the category.
    const QString por = files.filePath(QStringLiteral("en.por"));
    // Separate from the first answer, so that titles and filters keep just the two entries
    // compared above.
    const auto answerPor = [&por](QFileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(por);
        QTest::keyClick(name, Qt::Key_Return);
    };
    QAction* exportReport = window.findChild<QAction*>(QStringLiteral("Izvozporocila1"));
    QAction* importReports = window.findChild<QAction*>(QStringLiteral("Uvozporocil1"));
    ASSERT_FALSE(exportReport->isVisible() || importReports->isVisible()) << "hidden, as delivered";
    {
        // A hidden item has no place in the menu to click, so the action is triggered directly.
        WhenModal<QFileDialog> save(answerPor);
        exportReport->trigger();
    }
    const QStringList lines = ReadAnsiLines(por);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), kPorHeader);
    // The file holds the one current report, so the category must grow by exactly one.
    // CurrentCategoryId() is read again after the import, so the comparison relies on the window
    // staying on the same category.
    const int reports =
        value(QStringLiteral("SELECT COUNT(*) FROM POROCILA WHERE ID_KATEGORIJA = %1").arg(window.CurrentCategoryId()))
            .toInt();
    {
        WhenModal<QFileDialog> open(answerPor);
        importReports->trigger();
    }
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM POROCILA WHERE ID_KATEGORIJA = %1").arg(window.CurrentCategoryId()))
            .toInt(),
        reports + 1);
}

// TEST_P bodies run only for the parameters given to their suite; here these are the servers that
// GetParam() returns.
CRPRINT_ON_BOTH_DATA_MODULES(DefinitionTransferTest);

// "ČŠ" in windows-1250 (C8 8A) is also valid UTF-8; the file must still read back as written.
TEST(PorFile, ReadsBackAsWrittenWhateverItsLetters) {
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("Export.por"));
    // Read as UTF-8, the bytes C8 8A would give the single letter U+020A, so guessing the encoding
    // by validity fails on the first text. In the second, "Ča" is C8 61, which is not valid UTF-8,
    // so such a guess would get it right.
    for (const QStringList& lines : {QStringList{kPorHeader, QStringLiteral("MNASLOV_POR=ČŠ")},
                                     QStringList{kPorHeader, QStringLiteral("MNASLOV_POR=Čaj ČŠ")}}) {
        // The second pass writes to the same path, so WriteAnsiLines has to replace the content;
        // appending would give four lines on reading.
        WriteAnsiLines(file, lines);
        EXPECT_EQ(ReadAnsiLines(file), lines);
    }
}

}  // namespace
