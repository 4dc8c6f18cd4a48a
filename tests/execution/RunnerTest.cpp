// The unattended runner: its SQL files with the parameters it is given, its
// named formulas, and its checks before a report runs.
#include "execution/Runner.h"
#include "execution/ScriptPlaceholders.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include "reportengine/PreviewWindow.h"
#include "reportengine/ReportFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// Fixture for the runner's TEST_P cases. Scripts and reports go into the Report folder below the
// module's own folder, and the tests look there afterwards for the logs the runner leaves.
class RunnerTest : public OnBothDataModules {
protected:
    void SetUp() override {
        OnBothDataModules::SetUp();
        start();
        QDir().mkpath(module().folder.filePath(QStringLiteral("Report")));
    }
    // Writing a second text under the same name replaces the first; the batch row test relies on
    // that to run Vrstica.sql once failing and once good.
    QString script(const char* name, const char* text) {
        return module().folder.writeFile(QStringLiteral("Report/") + QLatin1StringView(name), QByteArray(text));
    }
    // The condition is pasted into the SELECT as it stands, so a quote inside a literal has to be
    // doubled by the caller, as in 'O''Neil'.
    int count(const QString& where) {
        return module().select(QStringLiteral("SELECT * FROM REPORT_SQL WHERE ") + where).recordCount();
    }
    // Runs the action and hands back the message of the EKymError it raised. An empty result means
    // nothing was raised, so comparing with a non-empty text also proves the throw. Other
    // exception types pass through and fail the test.
    static QString raised(const std::function<void()>& action) {
        try {
            action();
        } catch (const EKymError& e) {
            return e.message();
        }
        return {};
    }
    // The demo's contract list with the given named formulas, in the report folder.
    void report(const QStringList& formulas) {
        // The added formulas start out as 'ostane', so a formula the runner leaves alone can be
        // told from one it filled or emptied. An empty list gives the demo report with just its
        // own formulas.
        ReportDefinition definition = ReadReportFile(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Pogodbe.rpt"));
        for (const QString& name : formulas)
            definition.formulas << NamedFormula{name, QStringLiteral("'ostane'")};
        WriteReportFile(definition, module().folder.filePath(QStringLiteral("Report/Test.rpt")));
    }
};

TEST_P(RunnerTest, ASqlFileTakesItsParametersByKindAndRaisesEveryFailureTogether) {
    TDMrpt runner;
    runner.RunnerComputer = QStringLiteral("PC-1");
    // This row must be gone after the run: the script's first statement deletes by {?COMPUTER},
    // for which no parameter is added, so the value has to come from RunnerComputer.
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER, TXT1) VALUES ('PC-1', 'staro')"));
    // The third argument picks how a value is written: S as a quoted text with its inner quote
    // doubled, D as a date read day first (05.03.2024 is 5 March), N as a number whose decimal
    // comma becomes a point (12,5 gives 12.5).
    runner.DMRPT_AddSqlParameter(QStringLiteral("{?IME}"), QStringLiteral("O'Neil"), QStringLiteral("S"));
    runner.DMRPT_AddSqlParameter(QStringLiteral("{?DAN}"), QStringLiteral("05.03.2024"), QStringLiteral("D"));
    runner.DMRPT_AddSqlParameter(QStringLiteral("{?STEVILO}"), QStringLiteral("12,5"), QStringLiteral("N"));
    runner.DMRPT_AddSqlParameter(QStringLiteral("{?KODA}"), QStringLiteral("1 or 1=1"), QStringLiteral("N"));
    // The script mixes the cases on purpose: {?computer} in lower case must find the same value as
    // {?COMPUTER}, the line starting with ? falls out because {?NI} has no parameter, and {@NVL}
    // must become something this server can run, giving 'n' for NULL.
    script("Priprava.sql",
           "delete from report_sql where computer = {?COMPUTER};\n"
           "insert into report_sql (computer, txt1, dan, num1) values ({?computer}, {?IME}, {?DAN}, {?STEVILO});\n"
           "?insert into report_sql (computer, txt1) values ('OPT', {?NI});\n"
           "insert into report_sql (computer, txt1, txt2) values ('X', {@NVL}(NULL, 'n'), {?KODA});\n"
           "insert into ni_tabele values (1);\n"
           "insert into ni_tabele_dve values (1);\n"
           "select count(*) from report_sql;\n");
    // The folder in this path does not matter: the file was written to the Report folder and is
    // found there by its name.
    const QString message = raised([&] { runner.DMRPT_RunSqlFile(QStringLiteral("C:\\Drugje\\Priprava.sql")); });
    EXPECT_TRUE(message.contains(QStringLiteral("ni_tabele"), Qt::CaseInsensitive) &&
                message.contains(QStringLiteral("ni_tabele_dve"), Qt::CaseInsensitive))
        << "both failures, raised after the last statement: " << message.toStdString();
    EXPECT_EQ(count(QStringLiteral("COMPUTER = 'PC-1' AND TXT1 = 'staro'")), 0) << "{?COMPUTER} without a parameter";
    EXPECT_EQ(count(QStringLiteral("COMPUTER = 'PC-1' AND TXT1 = 'O''Neil' AND NUM1 = 12.5")), 1);
    // Compared as a date and not as text, so the way a server formats dates plays no part.
    EXPECT_EQ(module().select(QStringLiteral("SELECT DAN FROM REPORT_SQL WHERE COMPUTER = 'PC-1'")).field(0).asDate(),
              QDate(2024, 3, 5));
    EXPECT_EQ(count(QStringLiteral("COMPUTER = 'OPT'")), 0) << "an optional line without its parameter is left out";
    EXPECT_EQ(count(QStringLiteral("COMPUTER = 'X' AND TXT1 = 'n' AND TXT2 = '1 or 1=1'")), 1)
        << "no number: a text, never SQL";
    // The log is named after the script with .log added and holds the text of the statements that
    // failed.
    const QString log = QString::fromUtf8(module().folder.readFile(QStringLiteral("Report/Priprava.sql.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("insert into ni_tabele values (1)")) &&
                log.contains(QStringLiteral("insert into ni_tabele_dve")));
    // Nothing in this test writes Knjiga.Sql; it has to come from the run.
    EXPECT_TRUE(QFile::exists(module().folder.filePath(QStringLiteral("Report/Knjiga.Sql"))));

    // {?NEMA} stands on a line without a leading ?, so the missing parameter is an error here,
    // where {?NI} above just dropped its line. The message is compared letter for letter.
    script("Manjka.sql", "select {?NEMA} from ID;\n");
    EXPECT_EQ(raised([&] { runner.DMRPT_RunSqlFile(QStringLiteral("Manjka.sql")); }),
              QStringLiteral("Internal error. DMRPT_GetSqlPArameter: Parameter {?NEMA} don't exists."));
    EXPECT_TRUE(raised([&] {
                    runner.DMRPT_RunSqlFile(QStringLiteral("Ni.sql"));
                }).startsWith(QStringLiteral("DMRPT_RunSqlFile error: File ")));
    // {?ime} collides with the {?IME} added at the top: names that differ in case alone count as
    // the same parameter.
    EXPECT_EQ(raised([&] { runner.DMRPT_AddSqlParameter(QStringLiteral("{?ime}"), QString(), QStringLiteral("S")); }),
              QStringLiteral("Internal error. DMRPT_AddSqlPArameter: Parameter already exists."));
}

// A batch row's script is one transaction that first clears the computer's
// key rows: a failing statement leaves everything as it was and fails the row.
TEST_P(RunnerTest, ABatchRowsScriptIsOneTransactionThatClearsTheKeyRowsFirst) {
    TDMrpt runner;
    runner.RunnerComputer = QStringLiteral("PC-1");
    // The row serves both halves of the test: it must survive the failing run and be gone after
    // the good one.
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER, TXT1) VALUES ('PC-1', 'prejsnja vrstica')"));
    // The failing statement sits between two good ones, so the check covers an insert before the
    // failure as well as one after it.
    script("Vrstica.sql",
           "insert into report_sql (computer, txt1) values ({?COMPUTER}, 'nova');\n"
           "insert into ni_tabele values (1);\n"
           "insert into report_sql (computer, txt1) values ({?COMPUTER}, 'druga');\n");
    // The second argument, true, asks for the single transaction. Without it, as in the test
    // above, the statements around a failing one keep their effect.
    const QString message = raised([&] { runner.DMRPT_RunSqlFile(QStringLiteral("Vrstica.sql"), true); });
    EXPECT_TRUE(message.contains(QStringLiteral("ni_tabele"), Qt::CaseInsensitive)) << message.toStdString();
    EXPECT_EQ(count(QStringLiteral("COMPUTER = 'PC-1'")), 1) << "nothing written, nothing cleared";
    EXPECT_EQ(count(QStringLiteral("TXT1 = 'prejsnja vrstica'")), 1);
    // The log is a file and no part of the transaction, so it still names the failing statement
    // after the rollback.
    EXPECT_TRUE(module().folder.readFile(QStringLiteral("Report/Vrstica.sql.log")).contains("ni_tabele"));

    script("Vrstica.sql", "insert into report_sql (computer, txt1) values ({?COMPUTER}, 'nova');\n");
    runner.DMRPT_RunSqlFile(QStringLiteral("Vrstica.sql"), true);
    // One row stood here before; clearing takes it to none and the script's insert back to one.
    EXPECT_EQ(count(QStringLiteral("COMPUTER = 'PC-1'")), 1);
    EXPECT_EQ(count(QStringLiteral("TXT1 = 'nova'")), 1) << "the row before's key rows gone with it";
}

TEST_P(RunnerTest, ItsNamedFormulasAndAnXlsExportWritingAReportFile) {
    // The note is 255 + 255 + 3 = 513 characters long. Cut into pieces of 255, the second is all
    // b, the third is c"d and a fourth has nothing left.
    module().exec(QStringLiteral("INSERT INTO PDB (SFORG, OPOMBA) VALUES (3, '%1')")
                      .arg(QString(255, u'a') + QString(255, u'b') + QStringLiteral("c\"d")));
    // The rate's range from 2007 to 2099 covers the report date of 1 June 2024 set below.
    module().exec(QStringLiteral(
        "INSERT INTO EUROOBD (OZNAKA, DANOD, DANDO, TECAJ) VALUES ('ES', '2007-01-01', '2099-12-31', 1.5)"));
    module().exec(QStringLiteral("INSERT INTO ORG (SFORG, KRT, NZV) VALUES (3, 'LJ', 'Ljubljana')"));
    report({QStringLiteral("F_PDB_OPOMBA2"), QStringLiteral("F_PDB_OPOMBA3"), QStringLiteral("F_PDB_OPOMBA4"),
            QStringLiteral("F_EUROOBD_TECAJ"), QStringLiteral("F_EUROOBD"), QStringLiteral("FILTER"),
            QStringLiteral("F_ORG_NZV"), QStringLiteral("PODJETJE")});
    TDMrpt runner;
    runner.DMRPT_SetReportDate(QStringLiteral("01.06.2024"));
    const QString target = module().folder.filePath(QStringLiteral("izpis.xls"));
    runner.DMRPT_Export(QStringLiteral("Test.rpt"), QStringLiteral("Izpis"), QStringLiteral("{POG.IDPOG} > 0"),
                        QStringLiteral("XLS"), target, QStringLiteral("3"), false);
    const ReportDefinition written = ReadReportFile(target);  // a report file with its data, not a workbook
    EXPECT_TRUE(written.savedData.present);
    QHash<QString, QString> texts;
    for (const NamedFormula& f : written.formulas)
        texts.insert(f.name, f.text);
    EXPECT_EQ(texts[QStringLiteral("F_PDB_OPOMBA2")], u'\'' + QString(255, u'b') + u'\'') << "pieces of 255";
    EXPECT_EQ(texts[QStringLiteral("F_PDB_OPOMBA3")], QStringLiteral("'c\"d'"));
    // A piece past the end of the note becomes an empty literal, two quotes, while FILTER below
    // ends up with no formula text at all.
    EXPECT_EQ(texts[QStringLiteral("F_PDB_OPOMBA4")], QStringLiteral("''"));
    // A number and a truth value go into the formula bare; texts such as F_ORG_NZV get quotes.
    EXPECT_EQ(texts[QStringLiteral("F_EUROOBD_TECAJ")], QStringLiteral("1.5"));
    EXPECT_EQ(texts[QStringLiteral("F_EUROOBD")], QStringLiteral("True"));
    EXPECT_EQ(texts[QStringLiteral("FILTER")], QString()) << "never filled";
    EXPECT_EQ(texts[QStringLiteral("F_ORG_NZV")], QStringLiteral("'Ljubljana'"));
    EXPECT_EQ(texts[QStringLiteral("PODJETJE")], QStringLiteral("'ostane'")) << "no rule of the runner";
    EXPECT_TRUE(runner.PrinterName.isEmpty());
}

TEST_P(RunnerTest, ChecksBeforeARunAndClearingTheKeysAfterAPrint) {
    report({});
    // Defines a printer named Datoteka that prints into a PDF file, so the test can read what was
    // printed.
    module().folder.writeFile(
        QStringLiteral("Printers.ini"),
        "[FilePrinters]\r\nDatoteka=" + module().folder.filePath(QStringLiteral("natisnjeno.pdf")).toUtf8() + "\r\n");
    TDMrpt runner;
    EXPECT_TRUE(raised([&] {
                    runner.DMRPT_Preview(QStringLiteral("Ni.rpt"), QString(), QString(), QString());
                }).startsWith(QStringLiteral("Ne najdem poročila na želenem mestu. Datoteka: ")));
    // While a print runs, nothing else may start.
    QString whilePrinting;
    // The handler runs inside the print that emits the signal, so its preview request arrives
    // while the runner is busy. The refusal is kept in whilePrinting and checked once the print
    // has returned.
    QObject::connect(&runner.Cr, &TCrpe::wOnStartEvent, [&] {
        whilePrinting =
            raised([&] { runner.DMRPT_Preview(QStringLiteral("Test.rpt"), QString(), QString(), QString()); });
    });
    // RunnerComputer is left at its default here, so the row is keyed by whatever name the runner
    // itself uses.
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER) VALUES ('%1')").arg(runner.RunnerComputer));
    runner.SetPrinter(QStringLiteral("Datoteka"));
    runner.DMRPT_Print(QStringLiteral("Test.rpt"), QStringLiteral("Pogodbe"), QString(), QString(), true);
    EXPECT_EQ(whilePrinting, QStringLiteral("Trenutno tiskam report."));
    EXPECT_TRUE(module().folder.readFile(QStringLiteral("natisnjeno.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(runner.PrinterName.isEmpty()) << "cleared after every print";
    EXPECT_EQ(count(QStringLiteral("COMPUTER = '%1'").arg(runner.RunnerComputer)), 0) << "this computer's keys cleared";

    // Closing the runner's preview ends its job and clears the keys again.
    module().exec(QStringLiteral("INSERT INTO REPORT_SQL (COMPUTER) VALUES ('%1')").arg(runner.RunnerComputer));
    runner.DMRPT_Preview(QStringLiteral("Test.rpt"), QStringLiteral("Pogodbe"), QString(), QString());
    ASSERT_NE(runner.Cr.Preview(), nullptr);
    // Had the handler run again and met no refusal, whilePrinting would now be empty.
    EXPECT_TRUE(whilePrinting == QStringLiteral("Trenutno tiskam report."));
    runner.Cr.Preview()->close();
    // A deferred delete waits for an event loop, and none is running here, so it is delivered by
    // hand before the preview is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(runner.Cr.Preview(), nullptr);
    EXPECT_TRUE(runner.Cr.ReportName().isEmpty());
    EXPECT_EQ(count(QStringLiteral("COMPUTER = '%1'").arg(runner.RunnerComputer)), 0);
}

// Instantiates the TEST_P cases above; without it they would not run.
CRPRINT_ON_BOTH_DATA_MODULES(RunnerTest);

}  // namespace

// A placeholder's value holding the start of a macro stays inside its literal.
TEST(ScriptLinePreparation, AValueIsNeverReadAsAMacro) {
    const QString line = QStringLiteral("select * from t where a = {?X} and b = {@TCJ} }");
    // The value 'x{@TCJ' opens a macro without closing it. Scanned again, it would be matched with
    // a later brace and swallow the text between. Expected instead: the value stays whole, the
    // real {@TCJ} becomes / and the lone } at the end is kept.
    const QString ready = ScriptPlaceholders::prepareLine(
        line, [](const QString&, bool) { return std::optional<QString>(QStringLiteral("'x{@TCJ'")); },
        [](const QString&) { return QString(); },
        [](const QString& name) { return name == QStringLiteral("TCJ") ? QStringLiteral("/") : name; });
    EXPECT_EQ(ready, QStringLiteral("select * from t where a = 'x{@TCJ' and b = / }"));
}

// A value holding a placeholder is taken as it is, not read again (it hung).
TEST(ScriptLinePreparation, AValueHoldingAPlaceholderIsNotReadAgain) {
    // Returns the token itself in quotes, so the replacement contains just what was replaced and a
    // scan that started over would find it without end.
    const auto same = [](const QString& token, bool) {
        return std::optional<QString>(QStringLiteral("'") + token + QStringLiteral("'"));
    };
    EXPECT_EQ(ScriptPlaceholders::replacePlaceholders(QStringLiteral("a = {?B} and c = {?b}"), same,
                                                      [](const QString&) { return QString(); }),
              QStringLiteral("a = '{?B}' and c = '{?b}'"));
    // With a value present the optional line stays and loses its leading ?; in the next check the
    // look-up has no value and the whole line becomes empty.
    EXPECT_EQ(ScriptPlaceholders::replaceOptionalLine(QStringLiteral("?and a = {?A}"), same),
              QStringLiteral("and a = '{?A}'"));
    EXPECT_EQ(ScriptPlaceholders::replaceOptionalLine(QStringLiteral("?and a = {?A}"),
                                                      [](const QString&, bool) { return std::optional<QString>(); }),
              QString());
}
