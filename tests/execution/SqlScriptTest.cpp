#include "FakeDesktopProgram.h"
#include "core/LogRoutines.h"
#include "execution/PrintReport.h"
#include "execution/PrintSql.h"
#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportFile.h"

#include "QtPrinters.h"
#include "TestDataModule.h"
#include "WhenModal.h"

#include "uikit/DateEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records the texts a label is painted with.
class PaintedTexts : public QObject {
public:
    // In order of painting, with consecutive repeats stored once.
    QStringList texts;
    // The filter sees the paint event before the label handles it, so the text read is the one
    // about to be drawn. The cast is unchecked: install this on a QLabel only. Returning false
    // lets the painting go on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            const QString text = static_cast<QLabel*>(watched)->text();
            // A label may be repainted without a new text. Painting "33 %" twice in a row must
            // leave one entry, or the exact lists compared below would depend on the window
            // system.
            if (texts.isEmpty() || texts.last() != text)
                texts << text;
        }
        return false;
    }
};

// Gives each test a prepared report with five parameters: a date and a text already filled in, a
// date and a number left empty, and a hidden date whose default is no date.
class SqlScriptTest : public OnBothDataModules {
protected:
    // The report and its parameters have to be in the database before PrepareReport(1) reads them,
    // and the fields exist only after that call.
    void SetUp() override {
        OnBothDataModules::SetUp();
        start();
        module().exec(QStringLiteral(
            "INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR, DATOTEKA_POR) VALUES (1, 'Skripta', 'Skripta.rpt')"));
        // The blanks around {?DATUM} in the first row are deliberate: scripts must still find it
        // as {?DATUM}. Parameters 3 and 5 get no value here, so {?OD} and {?STEVILO} stand for
        // empty input. Parameter 4 is not visible and gets 'ni datum' as its default.
        for (const char* sql : {"INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, "
                                "PREVERI, TIP_PODATKA, VIDNO, SORTIRANJE) "
                                "VALUES (1, 1, 'F', ' {?DATUM} ', 'Datum', 0, 'D', 1, 1)",
                                "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, "
                                "PREVERI, TIP_PODATKA, VIDNO, SORTIRANJE) "
                                "VALUES (2, 1, 'F', '{?IME}', 'Ime', 0, 'S', 1, 2)",
                                "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, "
                                "PREVERI, TIP_PODATKA, VIDNO, SORTIRANJE) "
                                "VALUES (3, 1, 'F', '{?OD}', 'Od', 0, 'D', 1, 3)",
                                "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, "
                                "PREVERI, TIP_PODATKA, VIDNO, PRIVZETO, SORTIRANJE) "
                                "VALUES (4, 1, 'F', '{?SLAB}', 'Slab', 0, 'D', 0, 'ni datum', 4)",
                                "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, "
                                "PREVERI, TIP_PODATKA, VIDNO, SORTIRANJE) "
                                "VALUES (5, 1, 'F', '{?STEVILO}', 'Stevilo', 0, 'N', 1, 5)"})
            module().exec(QString::fromLatin1(sql));
        m_window = std::make_unique<TFPrintReport>();
        ASSERT_TRUE(window().PrepareReport(1));
        // An entry field is found by the name S_ and the parameter's number, so S_1 is DATUM and
        // S_2 is IME.
        qobject_cast<TDateEdit*>(window().PFields->findChild<QWidget*>(QStringLiteral("S_1")))
            ->setDateValue(QDate(2024, 1, 5));
        // The apostrophe shows whether texts are quoted for SQL: it has to arrive as 'O''Neil'.
        qobject_cast<QLineEdit*>(window().PFields->findChild<QWidget*>(QStringLiteral("S_2")))
            ->setText(QStringLiteral("O'Neil"));
    }
    // Returns the path of the written script, which the tests pass to RunSqlScript and extend with
    // ".log".
    QString script(const char* name, const char* text) {
        return module().folder.writeFile(QString::fromLatin1(name), QByteArray(text));
    }
    // The condition is pasted into the SELECT as it stands, so a caller doubles the apostrophes in
    // its own texts.
    int count(const char* where) {
        return module()
            .select(QStringLiteral("SELECT * FROM REPORT_SQL WHERE ") + QLatin1StringView(where))
            .recordCount();
    }

    // The window is destroyed before the base class tears down what the window was prepared on.
    void TearDown() override {
        m_window.reset();
        OnBothDataModules::TearDown();
    }

    // Held by pointer because the window is created late in SetUp, after the rows it needs, and
    // must go early in TearDown.
    std::unique_ptr<TFPrintReport> m_window;
    TFPrintReport& window() { return *m_window; }
};

// Follows one script from its placeholders to its rows, its log and its returned SELECT, then a
// second one for the progress texts.
TEST_P(SqlScriptTest, StatementsLinesProgressAndTheLastSelect) {
    // Labels of a hidden window get no paint events, and the recorders would stay empty.
    window().show();
    PaintedTexts percent, done;
    // Panel 2 shows the percentage and panel 3 the number of statements done.
    window().SBPanels[2]->installEventFilter(&percent);
    window().SBPanels[3]->installEventFilter(&done);
    // {?ime} is written in small letters to show that letter case does not matter. {?OD} is empty,
    // so the line starting with "?" drops out whole. The last SELECT has no semicolon and must be
    // recognised all the same.
    const QString file = script("Priprava.sql",
                                "-- work rows of this computer\n"
                                "delete from report_sql;\n"
                                "insert into report_sql (computer, txt1, dan)\n"
                                "select 'X', {?ime}, {?DATUM} from porocila where id_porocila = 1;\n"
                                "\n"
                                "?insert into report_sql (computer, txt1) values ('Y', {?OD});\n"
                                "select 1 from report_sql;\n"
                                "select txt1 from report_sql");
    EXPECT_EQ(window().RunSqlScript(file), QStringLiteral("select txt1 from report_sql"))
        << "the last SELECT, not executed";
    // The row proves that the INSERT ran with both values filled in, and that the doubled
    // apostrophe was stored as a single one.
    EXPECT_EQ(count("computer = 'X' AND txt1 = 'O''Neil'"), 1);
    EXPECT_EQ(count("computer = 'Y'"), 0) << "an optional line without its date takes no part";
    // The status bar is shown for the run only and is hidden again afterwards.
    EXPECT_FALSE(window().SB->isVisible());
    // The run log lies beside the script under its full name plus ".txt". Each check of a time
    // allows for slow machines: "00:00:0" accepts anything under ten seconds.
    const QString runLog = QString::fromUtf8(module().folder.readFile(QStringLiteral("Priprava.sql.txt")));
    EXPECT_TRUE(runLog.contains(QStringLiteral("delete from report_sql\r\n00:00:0"))) << runLog.toStdString();

    // Three statements: the progress after each.
    percent.texts.clear();
    // The recorders still hold the first run's texts, which would otherwise be found by the
    // searches below.
    done.texts.clear();
    // The final SELECT counts as a statement in the progress although it is returned and not
    // executed, which makes three.
    window().RunSqlScript(script(
        "Tri.sql",
        "delete from report_sql;\ninsert into report_sql (computer) values ('Z');\nselect * from report_sql;\n"));
    // Anything painted before "0 %" is cut off. One of three statements gives 33 %, two give
    // 66.67, rounded to 67 %.
    EXPECT_EQ(
        percent.texts.mid(percent.texts.indexOf(QStringLiteral("0 %"))),
        (QStringList{QStringLiteral("0 %"), QStringLiteral("33 %"), QStringLiteral("67 %"), QStringLiteral("100 %")}));
    // The count starts at 1/3: there is no text for zero statements done.
    EXPECT_EQ(done.texts.mid(done.texts.indexOf(QStringLiteral("1/3"))),
              (QStringList{QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")}));
}

// A failure in the middle must neither undo the first statement nor keep the third from running;
// the error comes out when the script has ended.
TEST_P(SqlScriptTest, AFailingStatementIsLoggedTheOthersStayAndTheRunStops) {
    // The table ni_tabele does not exist, so the second of the three statements fails on the
    // server.
    const QString file = script("Napaka.sql",
                                "insert into report_sql (computer, txt1) values ('A', 'prvi');\n"
                                "insert into ni_tabele (x) values (1);\n"
                                "insert into report_sql (computer, txt1) values ('B', 'tretji');\n");
    // Turns the exception into its message. Without an exception the result is empty, so the
    // checks for the table name fail.
    const auto failure = [&] {
        try {
            window().RunSqlScript(file);
        } catch (const EKymError& e) {
            return e.message();
        }
        return QString();
    };
    // Servers differ in how they write identifiers in their messages, hence the comparison without
    // letter case.
    EXPECT_TRUE(failure().contains(QStringLiteral("ni_tabele"), Qt::CaseInsensitive))
        << "the errors raised once, at the end";
    // 'A' stands before the failing statement and 'B' after it, so two rows mean that both sides
    // took effect.
    EXPECT_EQ(count("computer IN ('A', 'B')"), 2);
    // The failed statement is the first line of the script's ".log", without its semicolon.
    const QStringList log = QString::fromUtf8(module().folder.readFile(QStringLiteral("Napaka.sql.log"))).split(u'\n');
    EXPECT_EQ(log.value(0), QStringLiteral("insert into ni_tabele (x) values (1)"));
    EXPECT_TRUE(module().dialogs.shown.isEmpty()) << "shown by the caller's error box";

    // A log that cannot be written: the database's message is raised all the same, and the rest runs.
    module().exec(QStringLiteral("DELETE FROM REPORT_SQL"));
    // The file of the first run has to go first, since a folder cannot be created under a name
    // that a file holds. With a folder there, opening the log for writing fails.
    QFile::remove(file + QStringLiteral(".log"));
    QDir().mkpath(file + QStringLiteral(".log"));
    const QString message = failure();
    EXPECT_TRUE(message.contains(QStringLiteral("ni_tabele"), Qt::CaseInsensitive)) << message.toStdString();
    // The table was emptied before this run, so both rows come from it.
    EXPECT_EQ(count("computer IN ('A', 'B')"), 2);
}

// The check covers the whole script before its first statement; otherwise the DELETE at the top
// would already have emptied the table when the missing date is noticed.
TEST_P(SqlScriptTest, AnEmptyDateOrNumberOnARequiredLineIsAskedForBeforeTheScriptRuns) {
    // This row is the witness: the script's first statement would delete it.
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER, TXT1) VALUES ('DRUGI', 'ostane')"));
    // Three uses of empty fields: in a comment, which is ignored, on an optional line, which drops
    // out, and on a required line, which stops the run.
    const QString file = script("Zahteva.sql",
                                "delete from report_sql;\n"
                                "-- {?OD} in a comment asks for nothing\n"
                                "?insert into report_sql (computer) values ({?STEVILO});\n"
                                "insert into report_sql (computer, dan) values ('X', {?OD});\n");
    try {
        window().RunSqlScript(file);
        // Reached only if no exception came.
        ADD_FAILURE() << "the date is asked for";
    } catch (const EKymError& e) {
        // The message names the field by its title 'Od' from NASLOV_PAR, not by the placeholder
        // {?OD}.
        EXPECT_EQ(e.message(), QStringLiteral("Vnesite vrednost za Od."));
    }
    EXPECT_EQ(count("computer = 'DRUGI'"), 1) << "nothing ran";
    qobject_cast<TDateEdit*>(window().PFields->findChild<QWidget*>(QStringLiteral("S_3")))
        ->setDateValue(QDate(2024, 1, 5));
    // {?STEVILO} is still empty, but its line is optional, so filling in the date alone is enough
    // for the run.
    window().RunSqlScript(file);
    EXPECT_EQ(count("computer = 'X'"), 1);
}

// Dropping an optional line can change what a statement means, so a statement that loses its last
// line is skipped as a whole.
TEST_P(SqlScriptTest, AStatementWhoseLastLineFellOutNeverRuns) {
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER, TXT1) VALUES ('DRUGI', 'ostane')"));
    // With {?OD} empty the "?where" line drops out and "delete from report_sql" would remain,
    // which deletes every row. {?NI_VRSTICE} is no parameter of this report and does no harm
    // inside a comment.
    window().RunSqlScript(script("Brisi.sql",
                                 "-- {?NI_VRSTICE} in a comment fails nothing\n"
                                 "delete from report_sql\n"
                                 "?where computer = {?OD}\n"));
    EXPECT_EQ(count("computer = 'DRUGI'"), 1) << "the delete without its condition did not run";
    EXPECT_TRUE(module().dialogs.shown.isEmpty()) << module().dialogs.texts().join(u'|').toStdString();
}

// Checks the replaced text directly, without running it, so the date forms of servers that are not
// connected can be compared too.
TEST_P(SqlScriptTest, PlaceholdersOnEveryServerAndWhatIsRefused) {
    // The expected date is taken from the dialect in use, because its form differs between the
    // data modules. The letter case of {?Datum} differs from the stored {?DATUM} on purpose.
    EXPECT_EQ(
        window().ReplaceSqlParameters(QStringLiteral("dan = {?Datum} and ime = {?IME}")),
        QStringLiteral("dan = ") + D->dialect().dateLiteral(QDate(2024, 1, 5)) + QStringLiteral(" and ime = 'O''Neil'"))
        << "our own servers read their own date literal";
    // From here on only the driver's name decides the date form: 5 January 2024 becomes a TO_DATE
    // call with its mask for ORACLE and a plain quoted text for DB2.
    D->DriverName = QStringLiteral("ORACLE");
    EXPECT_EQ(window().ReplaceSqlParameters(QStringLiteral("{?datum}")),
              QStringLiteral("TO_DATE('05.01.2024','dd.mm.yyyy')"));
    D->DriverName = QStringLiteral("DB2");
    EXPECT_EQ(window().ReplaceSqlParameters(QStringLiteral("{?datum}")), QStringLiteral("'05.01.2024'"));
    // The hidden field holds 'ni datum'. It has to raise a conversion error and must not reach the
    // SQL as text.
    EXPECT_THROW(window().ReplaceSqlParameters(QStringLiteral("dan = {?SLAB}")), EConvertError)
        << "a date that is no date";
    // Numbers go in bare; a list from a look-up as the list; a code that is no number as a text.
    const struct {
        // What is put into the number field S_5, followed by the condition expected from it.
        const char* typed;
        const char* sql;
    } numbers[] = {{"1 or 1=1", "id = '1 or 1=1'"},
                   {"7, 9", "id = 7, 9"},
                   {"75,5", "id = 75.5"},
                   {"'A', 'B'", "id = 'A', 'B'"},
                   {"12", "id = 12"},
                   {"inf", "id = 'inf'"},
                   {"7, nan", "id = 7, 'nan'"},
                   {"-Infinity, 1e3", "id = '-Infinity', 1e3"}};
    // Items of a list are judged one by one: "7, nan" gives 7 bare and 'nan' quoted. "75,5" is one
    // number with a decimal comma and becomes 75.5, while "7, 9" stays a list. Words such as inf
    // are quoted although number parsers commonly accept them, and 1e3 goes in bare. "1 or 1=1" is
    // no number, so it ends up inside one quoted text and cannot extend the condition.
    for (const auto& n : numbers) {
        qobject_cast<QLineEdit*>(window().PFields->findChild<QWidget*>(QStringLiteral("S_5")))
            ->setText(QString::fromLatin1(n.typed));
        EXPECT_EQ(window().ReplaceSqlParameters(QStringLiteral("id = {?STEVILO}")), QString::fromLatin1(n.sql))
            << n.typed;
    }
    // The macros lose their braces and the @ sign, and the text around them is left as it is.
    EXPECT_EQ(window().ReplaceSqlMacros(QStringLiteral("{@NVL}(a, 0) {@ZNAK}")), QStringLiteral("NVL(a, 0) ZNAK"));
    // This internal function is refused with an error.
    EXPECT_THROW(window().RunInternalFunction(QStringLiteral("INTERNAL_FUNCTION KljucDPKPoModulu11(A,B)")), EKymError);
}

// Without an instantiation, gtest would not run the TEST_P bodies above.
CRPRINT_ON_BOTH_DATA_MODULES(SqlScriptTest);

}  // namespace

namespace {

// Adds nothing to its base, so the test calls start() itself and inserts its own report.
class DataReportTest : public OnBothDataModules {};

// The preparation script fills the work table, the data report's SELECT reads it, and the result
// window saves the rows.
TEST_P(DataReportTest, ADataReportShowsItsLastSelectAndSavesItTabDelimited) {
    start();
    // The names in the row and those of the files written below differ in letter case (Podatki.SQL
    // and podatki.sql), so the lookup must not depend on it.
    module().exec(
        QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA) VALUES (2, "
                       "'Podatki', 'Podatki.SQL', 'priprava.sql')"));
    module().folder.writeFile(
        QStringLiteral("Report/Priprava.sql"),
        "delete from report_sql;\ninsert into report_sql (computer, txt1) values ('P', 'ena\tdva');\n");
    module().folder.writeFile(QStringLiteral("Report/podatki.sql"),
                              "select computer, txt1 from report_sql where computer = 'P';\n");
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(2));
    EXPECT_TRUE(window.IsSqlReport());
    QString saved;
    // A value no result can have: if the handler is never called, the later comparison with 1
    // fails.
    int rows = -1;
    // Set up before ExecuteSql because that call returns only after the modal result window is
    // closed, which the handler does at its end.
    const WhenModal<TfPrintSql> answer([&](TfPrintSql& result) {
        rows = result.qResult->model()->rowCount();
        const QString file = module().folder.filePath(QStringLiteral("izvoz.xls"));
        ASSERT_TRUE(result.SaveTabDelimited(file));
        // Kept as text for the comparison further down, where the result window is already gone.
        saved = QString::fromUtf8(module().folder.readFile(QStringLiteral("izvoz.xls")));
        result.close();
    });
    window.ExecuteSql();
    EXPECT_EQ(rows, 1);

    // "Excel": the chosen file, opened with the associated program.
    FakeDesktopProgram opener(0, QStringLiteral("xdg-open"));
    const QString chosen = module().folder.filePath(QStringLiteral("preglednica.xls"));
    // Answers the file dialog that ExcelClick opens, and likewise has to exist before the click.
    const WhenModal<QFileDialog> save([&chosen](QFileDialog& dialog) {
        dialog.selectFile(chosen);
        // QFileDialog::accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");  // as the Save button does
    });
    TfPrintSql excel;
    // Opens the result directly, without a report and without a modal loop, so the click can
    // follow at once.
    excel.OpenResult(QStringLiteral("Podatki"), QStringLiteral("select computer, txt1 from report_sql"));
    excel.ExcelClick();
    EXPECT_TRUE(QFile::exists(chosen));
    // The program runs on its own and may report its arguments after ExcelClick has returned, so
    // the test waits up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&opener] { return !opener.arguments().isEmpty(); }, 5000))
        << "the saved file is opened";
    EXPECT_EQ(opener.arguments().value(0), chosen);
    // The value 'ena' tab 'dva' is written without quoting: the heading has two cells and the row
    // three.
    EXPECT_EQ(saved, QStringLiteral("COMPUTER\tTXT1\r\nP\tena\tdva\r\n")) << "a tab in a value splits its cell";

    // "Excel" on a result without rows says so.
    TfPrintSql empty;
    // A condition that is never true gives a result with its column but no rows.
    empty.OpenResult(QStringLiteral("Podatki"), QStringLiteral("select computer from report_sql where 1 = 0"));
    empty.ExcelClick();
    // Asserted first, because last() must not be called on an empty list.
    ASSERT_FALSE(module().dialogs.texts().isEmpty());
    EXPECT_TRUE(module().dialogs.texts().last().startsWith(QStringLiteral("Poizvedba ni vrnila nobene vrstice")));

    // PrepareReport still succeeds with a file name that does not exist; the error appears only
    // when the report is executed.
    module().exec(QStringLiteral("UPDATE POROCILA SET DATOTEKA_POR = 'Ni.SQL' WHERE ID_POROCILA = 2"));
    TFPrintReport missing;
    ASSERT_TRUE(missing.PrepareReport(2));
    try {
        missing.ExecuteSql();
        ADD_FAILURE() << "a missing data report is an error";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Unknown SQL skript "))) << e.message().toStdString();
    }
}

CRPRINT_ON_BOTH_DATA_MODULES(DataReportTest);

}  // namespace

namespace {

// start() is left to the tests, since one of them writes Printers.ini before calling it.
class ReportOutputTest : public OnBothDataModules {};

// Print, mail and preview each run the preparation script first, and its error must end the run
// before the output begins.
TEST_P(ReportOutputTest, AFailingScriptStopsTheRunBeforeAnyOutput) {
    // Defines the printer "Datoteka", which prints into a PDF in the temporary folder, so a page
    // printed by mistake would show up as a file.
    module().folder.writeFile(
        QStringLiteral("Printers.ini"),
        "[FilePrinters]\r\nDatoteka=" + module().folder.filePath(QStringLiteral("natisnjeno.pdf")).toUtf8() + "\r\n");
    start();
    module().exec(
        QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR, DATOTEKA_POR, OPIS_POROCILA) VALUES (4, "
                       "'Pogodbe', 'Pogodbe.rpt', "
                       "'Priprava.sql')"));
    // Copies the demo report into the temporary folder, so only the script can be the cause of the
    // failure.
    WriteReportFile(ReadReportFile(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt")),
                    module().folder.filePath(QStringLiteral("Report/Pogodbe.rpt")));
    module().folder.writeFile(QStringLiteral("Report/Priprava.sql"), "insert into ni_tabele (x) values (1);\n");
    FakeDesktopProgram mail(0);
    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(4));
    window.ChosenPrinter = QStringLiteral("Datoteka");
    // click() goes through the buttons, where an error ends in a recorded dialog. The next test
    // calls the handlers themselves and gets the exception.
    window.BTiskaj->click();
    window.bEmail->click();
    window.BPregled->click();
    // Three buttons, three runs, one dialog for each.
    EXPECT_EQ(module().dialogs.shown.size(), 3) << "the script's error, once a run";
    EXPECT_FALSE(QFile::exists(module().folder.filePath(QStringLiteral("natisnjeno.pdf")))) << "nothing printed";
    EXPECT_TRUE(mail.arguments().isEmpty()) << "nothing mailed";
    EXPECT_EQ(window.CR.Preview(), nullptr) << "nothing previewed";
}

// One window goes through mailing, printing and preview in turn; the checks on logs and on the ACT
// table belong to the mailing and stand before the later runs.
TEST_P(ReportOutputTest, ExportAndMailThePreviewAndTheLogs) {
    start();
    module().exec(
        QStringLiteral("INSERT INTO OSB (SFOSB, IME, NZV, EML) VALUES (10, 'Ana', 'Novak', 'ana@example.com')"));
    // Row 7 refers to person 10, which is how the mail finds its address from the number typed in
    // the window.
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN) VALUES (7, 10, 1, '2024-03-05')"));
    module().exec(QStringLiteral(
        "INSERT INTO POROCILA (ID_POROCILA, NASLOV_POR, DATOTEKA_POR) VALUES (3, 'Pogodbe', 'Pogodbe.rpt')"));
    // The parameter is a database field, {POG.IDPOG}, not a {?...} placeholder, so its value goes
    // into the report's selection.
    module().exec(QStringLiteral(
        "INSERT INTO POROCILA_PAR (ID_PARAMETRA, ID_POROCILA, TIP_PAR, POLJE, NASLOV_PAR, PREVERI, TIP_PODATKA, VIDNO, "
        "SORTIRANJE) VALUES (1, 3, 'S', '{POG.IDPOG}', 'Pogodba', 0, 'N', 1, 1)"));
    ReportDefinition report = ReadReportFile(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt"));
    // Both tables get qualified names, with one and with two prefixes. The window has to cut them
    // down to POG and OSB.
    report.data.tables[0].name = QStringLiteral("LB.POG");
    report.data.tables[1].name = QStringLiteral("OWNER.SCHEMA.OSB");
    WriteReportFile(report, module().folder.filePath(QStringLiteral("Report/Pogodbe.rpt")));

    TFPrintReport window;
    ASSERT_TRUE(window.PrepareReport(3));
    QTest::keyClicks(window.PFields->findChild<QWidget*>(QStringLiteral("S_1")), QStringLiteral("7"));
    // An SQL log from before the run, with a known content, is laid down so that the test can tell
    // whether the run overwrote it.
    QDir().mkpath(SqlLogDir());
    QFile earlier(SqlLogDir() + QStringLiteral("Sql.log"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("select 1 from an earlier run");
    earlier.close();
    FakeDesktopProgram mail(0);
    // The chosen format also becomes the extension of the exported file, Report.RTF.
    window.cbExport->setCurrentText(QStringLiteral("RTF"));
    window.bEmailClick();
    const QString exported = SqlLogDir() + QStringLiteral("Report.RTF");
    // The subject is the report's title, and the address comes from the EML column of the person
    // behind POG row 7.
    EXPECT_EQ(mail.arguments(), (QStringList{QStringLiteral("--subject"), QStringLiteral("Pogodbe"),
                                             QStringLiteral("--attach"), exported, QStringLiteral("ana@example.com")}));
    EXPECT_FALSE(QFile::exists(exported)) << "deleted once handed over";
    // Puts NZV before IME.
    EXPECT_EQ(window.GetNazivEmail(), QStringLiteral("Novak Ana"));
    QStringList tables;
    for (const TCrpe::TableItem& t : window.CR.Tables())
        tables << t.Name;
    EXPECT_EQ(tables, (QStringList{QStringLiteral("POG"), QStringLiteral("OSB")}));
    QFile formula(SqlLogDir() + QStringLiteral("Formula.log"));
    ASSERT_TRUE(formula.open(QIODevice::ReadOnly));
    // Each condition stands in its own parentheses, so an "or" within one could not swallow the
    // other.
    EXPECT_EQ(QString::fromUtf8(formula.readAll()), QStringLiteral("({POG.IDPOG} > 0) and (\r\n{POG.IDPOG}=7\r\n)"))
        << "the report's own selection and the window's";
    QFile kept(SqlLogDir() + QStringLiteral("Sql.log"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("select 1 from an earlier run"))
        << "a report without a query keeps the earlier log";
    // The shortened names must also reach the query, not just the table list, so the SQL is read
    // after the rows are opened.
    const std::unique_ptr<ReportRetrieval> rows = window.CR.Retrieve();
    rows->open();
    EXPECT_TRUE(rows->sql().contains(QStringLiteral("POG")) && !rows->sql().contains(QStringLiteral("LB.POG")) &&
                !rows->sql().contains(QStringLiteral("OWNER.SCHEMA")))
        << "the shortened names in the SQL that runs: " << rows->sql().toStdString();
    // Exactly one entry, since the mailing is the only run so far; the check would not hold after
    // the printing and the preview.
    EXPECT_EQ(module().select(QStringLiteral("SELECT * FROM ACT WHERE SFACT = 'P' AND TBL = 'POROCILA'")).recordCount(),
              1);

    // Printing with Duplex unchecked leaves the printer's duplex alone.
    bool sent = false;
    // Starts with a value other than the expected one, so DuplexNone can only have been read from
    // the printer.
    QPrinter::DuplexMode duplex = QPrinter::DuplexAuto;
    // The signal hands over the printer as it is set up for sending, which lets the test look at
    // it without a real device.
    QObject::connect(&window.CR, &TCrpe::OnPrinterSend, [&](QPrinter& printer) {
        sent = true;
        duplex = printer.duplex();
    });
    // No printer of this name exists. The run still gets as far as the signal and only then
    // throws.
    window.ChosenPrinter = QStringLiteral("Ni takega tiskalnika");
    EXPECT_THROW(window.BTiskajClick(), EKymError) << "no such printer here";
    EXPECT_TRUE(sent);
    EXPECT_EQ(duplex, QPrinter::DuplexNone);

    // The failed print must not keep the same window from showing a preview.
    window.BPregledClick();
    ASSERT_NE(window.CR.Preview(), nullptr);
    EXPECT_TRUE(window.CR.Preview()->isVisible());
    // The entry is added first because setCurrentText on a box that is not editable selects only
    // what the list holds. Mailing in this format has to throw.
    window.cbExport->addItem(QStringLiteral("ODS"));
    window.cbExport->setCurrentText(QStringLiteral("ODS"));
    EXPECT_THROW(window.bEmailClick(), EKymError);
}

CRPRINT_ON_BOTH_DATA_MODULES(ReportOutputTest);

}  // namespace
