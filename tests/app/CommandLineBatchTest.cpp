// The unattended command line on the demo installation: "/AUTO" generates and
// stores the run with no window and no person, "/RPTHST" hands a stored
// report to the desktop, and the exit code tells the caller how it went.
#include "app/ProgramBlock.h"

#include "DemoInstallation.h"
#include "FakeDesktopProgram.h"
#include "ProgramProcess.h"
#include "QtPrinters.h"
#include "SmtpTestServer.h"
#include "TestDataModule.h"

#include "platform/SystemInfo.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh demo installation on SQLite, because GoogleTest builds a new fixture
// object per test. The tests drive the batch in two ways: run() inside this process, and
// runProgram() as a separate process. Both work on the same folder and database held in module, so
// a test reads the results back from there whichever way it started the batch.
class CommandLineBatchTest : public ::testing::Test {
protected:
    CommandLineBatchTest() : module(TestServer::Sqlite) {
        InstallDemo(module);
        QDir().mkpath(module.folder.filePath(QStringLiteral("PDF")));
        // The rows are stored under this machine's computer name, which is the key a run looks its
        // settings up by. A test that changes that name has to move these rows with it.
        for (const auto& [name, value] : QList<QPair<QString, QString>>{
                 {QStringLiteral("PDFFile"), module.folder.filePath(QStringLiteral("PDF/izpis.pdf"))},
                 {QStringLiteral("PDFPath"), module.folder.filePath(QStringLiteral("PDF/Arhiv"))},
                 {QStringLiteral("crystalexport"), QStringLiteral("D")},
                 {QStringLiteral("zunanjetiskanje"), QStringLiteral("D")}})
            module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                            .arg(SystemInfo::computerName(), name, value));
    }
    // Puts the installation's own arguments first and the test's switches after them. A refused
    // start gives -1, a value no test expects, so it cannot be mistaken for the 0, 1 or 2 that
    // dispatch() is checked for. The program object is destroyed on return, before the caller
    // looks at the database.
    int run(const QStringList& more) {
        ProgramBlock program(module.arguments() + more);
        if (!program.start())
            return -1;
        return program.dispatch();
    }
    // Counts just the rows that carry file contents, so a history row without its PDF does not
    // pass as a stored report.
    int stored() {
        return module.select(QStringLiteral("SELECT * FROM RPTHST WHERE FILEDATA IS NOT NULL")).recordCount();
    }

    TestDataModule module;
};

// The order matters: the /RPTHST half needs a row that the /AUTO half has stored.
TEST_F(CommandLineBatchTest, AutoStoresTheRunAndRpthstHandsAStoredReportOn) {
    // The value of /DJV is read letter by letter: UL stands for the two codes U and L, as the IN
    // ('U', 'L') of the query below shows.
    EXPECT_EQ(run({QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("1"), QStringLiteral("/DAN"),
                   QStringLiteral("01.01.2024"), QStringLiteral("/DJV"), QStringLiteral("UL")}),
              0);
    const int contracts =
        module.select(QStringLiteral("SELECT * FROM POG WHERE DAN >= '2024-01-01' AND SFDJV IN ('U', 'L')"))
            .recordCount();
    // Without this guard an empty period would let the next check pass as 0 == 0.
    ASSERT_GT(contracts, 0);
    EXPECT_EQ(stored(), contracts) << "one stored PDF a contract of the period";

    // The key is looked up rather than written down, so the test does not depend on how the keys
    // are numbered.
    const QString key = module.select(QStringLiteral("SELECT MIN(IDRPTHST) FROM RPTHST")).field(0).asString();
    FakeDesktopProgram opener(0, QStringLiteral("xdg-open"));
    EXPECT_EQ(run({QStringLiteral("/RPTHST"), key}), 0);
    // The opener's arguments may turn up after run() has returned, so they are polled for up to
    // 5000 ms instead of being read once.
    EXPECT_TRUE(QTest::qWaitFor([&opener] { return !opener.arguments().isEmpty(); }, 5000));
    EXPECT_TRUE(opener.handedFile(QStringLiteral("izpis.pdf")).startsWith("%PDF"))
        << "the stored PDF, at the PDF setting's file";

    EXPECT_EQ(run({QStringLiteral("/RPTHST"), QStringLiteral("0")}), 1)
        << "no such stored report: not a hang, an error";
    EXPECT_EQ(run({QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("99")}), 1) << "an unknown run";
    // The log is read once, after both failing runs, and must hold both messages. That also shows
    // that the second run adds to the log and does not replace it.
    const QString errors = QString::fromUtf8(module.folder.readFile(QStringLiteral("Crerror.log")));
    EXPECT_TRUE(errors.contains(QStringLiteral("Vrsta izpisa 99 ne obstaja.")) &&
                errors.contains(QStringLiteral("Napaka! Ne najdem shranjenega zapisa.")))
        << errors.toStdString();
}

TEST_F(CommandLineBatchTest, TheExitCodeSaysWhetherARetryCanMendIt) {
    // Gives a start date but no /DANDO. The first check below adds an end date one day before the
    // start, 31.12.2023 against 01.01.2024.
    const QStringList demoRun{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"),  QStringLiteral("1"),
                              QStringLiteral("/DAN"),  QStringLiteral("01.01.2024"), QStringLiteral("/DJV"),
                              QStringLiteral("UL")};
    // Nothing a retry mends: 1, and nothing done.
    EXPECT_EQ(run(demoRun + QStringList{QStringLiteral("/DANDO"), QStringLiteral("31.12.2023")}), 1)
        << "a period that ends before it starts";
    // U is a valid code and Q is not. One bad letter refuses the whole run: nothing is stored for
    // U either, and the message names Q alone.
    EXPECT_EQ(run({QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("1"), QStringLiteral("/DAN"),
                   QStringLiteral("01.01.2024"), QStringLiteral("/DJV"), QStringLiteral("UQ")}),
              1)
        << "a line of business that does not exist";
    EXPECT_EQ(stored(), 0);
    const QString errors = QString::fromUtf8(module.folder.readFile(QStringLiteral("Crerror.log")));
    EXPECT_TRUE(errors.contains(QStringLiteral("/DANDO 31.12.2023 je pred /DAN 01.01.2024.")) &&
                errors.contains(QStringLiteral("Dejavnosti \"Q\" iz /DJV ne obstajajo.")))
        << errors.toStdString();

    // The computer held by a live batch (a terminal server's other session): 2, a later retry goes on.
    module.exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                               "VALUES ('COMPUTER %1', 'DRUGI', 1, 't', 'DRUGI, proces 1', datetime('now'), "
                               "datetime('now'))")
                    .arg(SystemInfo::computerName()));
    // The inserted lock carries this computer's name in LOCKNAME, another holder and a heartbeat
    // of this moment, so it counts as live. The arguments are the same ones that succeed
    // elsewhere, which leaves the lock as the reason for the 2.
    EXPECT_EQ(run(demoRun), 2);
    EXPECT_EQ(stored(), 0);
    // Clearing the lock leaves the computer name as the one thing that differs in the next run.
    module.exec(QStringLiteral("DELETE FROM RPT_LOCK"));

    // A container names its computer: its settings and locks are found under that name, not the host's.
    module.exec(QStringLiteral("UPDATE RPT_SETTINGS SET COMPUTER = 'POD-STALNI'"));
    // The UPDATE has no WHERE clause, so no setting is left under the host's own name and the run
    // can find them only through /COMPUTER.
    EXPECT_EQ(run(demoRun + QStringList{QStringLiteral("/COMPUTER"), QStringLiteral("POD-STALNI")}), 0);
    EXPECT_GT(stored(), 0);
}

TEST_F(CommandLineBatchTest, TheBatchMailsItsLogToTheNotificationAddressAfterTheRun) {
    // The server has to exist before the settings are written, because its address goes into the
    // smtp row, and it has to live until the mail has been read.
    SmtpTestServer server;
    for (const auto& [name, value] :
         QList<QPair<QString, QString>>{{QStringLiteral("smtp"), server.hostSetting()},
                                        {QStringLiteral("email"), QStringLiteral("izpisi@kym.example")},
                                        {QStringLiteral("porocilo_sendemail"), QStringLiteral("D")},
                                        {QStringLiteral("porocilo_email"), QStringLiteral("nadzor@kym.example")}})
        module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                        .arg(SystemInfo::computerName(), name, value));
    EXPECT_EQ(run({QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("1"), QStringLiteral("/DAN"),
                   QStringLiteral("01.01.2024"), QStringLiteral("/DJV"), QStringLiteral("UL")}),
              0);
    // An ASSERT, because first() below must not be called on an empty list.
    ASSERT_TRUE(server.waitForMessages(1));
    const QJsonObject mail = server.messages().first();
    EXPECT_EQ(mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Subject")).toString(),
              QStringLiteral("KYM auto printing system"));
    // The HTML part is decoded as ANSI text and not as UTF-8. The expected line contains letters
    // such as š, which would not match after the wrong decoding.
    const QByteArray page = SmtpTestServer::bytes(SmtpTestServer::part(mail, QStringLiteral("text/html")));
    const QString text = TextCodec::fromAnsi(page);
    // The summary says 0 mails sent although this very mail arrived: the notification is not
    // counted among the deliveries it reports on.
    EXPECT_TRUE(text.contains(QStringLiteral("END GENRPT<br>")) &&
                text.contains(QStringLiteral("neuspelih: 0; pošte poslane: 0, neuspele: 0, še dolgovane: 0<br>")))
        << text.toStdString();
}

// Runs the batch as a caller outside the program sees it, with nothing but an exit code and
// standard error to go by. The steps share one database, so RPTHST is emptied wherever a later
// count must cover a single run.
TEST_F(CommandLineBatchTest, AsItsOwnProcessTheBatchTellsItsCallerByStandardErrorAndExitCode) {
    const QStringList demoRun{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"),  QStringLiteral("1"),
                              QStringLiteral("/DAN"),  QStringLiteral("01.01.2024"), QStringLiteral("/DJV"),
                              QStringLiteral("UL")};
    const int contracts =
        module.select(QStringLiteral("SELECT * FROM POG WHERE DAN >= '2024-01-01' AND SFDJV IN ('U', 'L')"))
            .recordCount();
    ASSERT_GT(contracts, 0);

    const Finished done = runProgram(module, demoRun);
    EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
    EXPECT_TRUE(module.folder.readFile(QStringLiteral("Report.ini")).contains("POGODBA=2001"))
        << "the catalogue's hand-over values stay for it";
    EXPECT_TRUE(done.errors.contains(QStringLiteral("Start obdelave")) &&
                done.errors.contains(QStringLiteral("END GENRPT")));
    // One arg() call fills both places marked %1, since QString replaces each occurrence of the
    // lowest marker. With 12 contracts the text sought is "Vrstic: 12, generiranih: 12, že
    // shranjenih: 0, neuspelih: 0".
    EXPECT_TRUE(done.errors.contains(
        QStringLiteral("Vrstic: %1, generiranih: %1, že shranjenih: 0, neuspelih: 0").arg(contracts)))
        << done.errors.toStdString();
    EXPECT_EQ(stored(), contracts);

    const QString key = module.select(QStringLiteral("SELECT MIN(IDRPTHST) FROM RPTHST")).field(0).asString();
    FakeDesktopProgram opener(0, QStringLiteral("xdg-open"));
    const Finished opened = runProgram(module, {QStringLiteral("/RPTHST"), key}, opener.folder.path());
    EXPECT_EQ(opened.exitCode, 0) << opened.errors.toStdString();
    EXPECT_TRUE(module.folder.readFile(QStringLiteral("PDF/izpis.pdf")).startsWith("%PDF"))
        << "the stored PDF written to the PDF setting's file";

    // A scheduler's retry pins the period of the period run it retries.
    module.exec(QStringLiteral("DELETE FROM RPTHST"));
    const Finished pinned =
        runProgram(module, demoRun + QStringList{QStringLiteral("/DANDO"), QStringLiteral("31.03.2024")});
    EXPECT_EQ(pinned.exitCode, 0) << pinned.errors.toStdString();
    // BETWEEN includes both ends, so a contract dated 31.03.2024 must be stored too: /DANDO names
    // the last day of the period, not the day after it.
    EXPECT_EQ(stored(),
              module
                  .select(QStringLiteral(
                      "SELECT * FROM POG WHERE DAN BETWEEN '2024-01-01' AND '2024-03-31' AND SFDJV IN ('U', 'L')"))
                  .recordCount());

    // Rows that fail: the run goes to its end and says so.
    module.exec(QStringLiteral("UPDATE RPT_OBDELAVE SET SQL_FILE = 'Manjka.sql' WHERE IDREPORT = 1"));
    // With the history emptied, none of the contracts is already stored, so each one is attempted
    // and the number of failures must equal contracts.
    module.exec(QStringLiteral("DELETE FROM RPTHST"));
    const Finished failed = runProgram(module, demoRun);
    // Failed rows give 2, the same code as a computer held by another batch, and not the 1 of a
    // run refused for its arguments.
    EXPECT_EQ(failed.exitCode, 2) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("neuspelih: %1").arg(contracts))) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("Manjka.sql")));

    // Pairs arguments that must end in 1 with the text expected on standard error. demoRun already
    // holds /DAN 01.01.2024, yet the message quotes the appended 31.02.2024, so the later of two
    // equal switches counts. That date has the right form but does not exist, as February 2024 has
    // 29 days.
    const QList<std::pair<QStringList, QString>> errors = {
        {{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("99")},
         QStringLiteral("Vrsta izpisa 99 ne obstaja.")},
        {{QStringLiteral("/AUTO")}, QStringLiteral("Vrsta izpisa ni podana")},
        {{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral(" ")},
         QStringLiteral("Vrsta izpisa ni podana")},
        {{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("9")},
         QStringLiteral("Internal error: RPT_SQL record not found.")},
        {demoRun + QStringList{QStringLiteral("/DAN"), QStringLiteral("31.02.2024")},
         QStringLiteral("/DAN \"31.02.2024\" ni datum")},
        {demoRun + QStringList{QStringLiteral("/DANDO"), QStringLiteral("jutri")},
         QStringLiteral("/DANDO \"jutri\" ni datum")},
        {{QStringLiteral("/RPTHST"), QStringLiteral("0")}, QStringLiteral("Napaka! Ne najdem shranjenega zapisa.")},
        {{QStringLiteral("/RPTHST"), QStringLiteral("987654")},
         QStringLiteral("Internal error: Saved report does not exists.")},
    };
    // Report 9 needs this row before the loop starts. It is a known report without a query record,
    // so it fails later, and with another message, than report 99, which is not known at all.
    module.exec(
        QStringLiteral("INSERT INTO RPT_OBDELAVE (IDREPORT, OPIS, RPT_FILE, SQL_FILE, GENRPT, SAVEPDF, VRSTA) "
                       "VALUES (9, 'Brez poizvedbe', 'Izpisek.rpt', 'ObdelavaIzpisek.sql', 'D', 'D', 'IZPISEK')"));
    for (const auto& [arguments, message] : errors) {
        const Finished error = runProgram(module, arguments);
        EXPECT_EQ(error.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(error.errors.contains(message)) << error.errors.toStdString();
    }
}

// A site's test-to-production deployment of its report definitions, with no window.
TEST_F(CommandLineBatchTest, DefinitionsTravelByCommandLineAndTheExitCodeTellsWhatRan) {
    const QString script = module.folder.filePath(QStringLiteral("definicije.sql"));
    // The exported script is also the input of the next step, so its export has to come first.
    const Finished exported = runProgram(module, {QStringLiteral("/SQLIZVOZ"), script});
    EXPECT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
    EXPECT_TRUE(module.folder.readFile(QStringLiteral("definicije.sql")).startsWith("Insert into Kategorije ("));

    // Into the same database every row clashes with its key: all listed, exit 2.
    const Finished clashing = runProgram(module, {QStringLiteral("/SQLUVOZ"), script});
    EXPECT_EQ(clashing.exitCode, 2) << clashing.errors.toStdString();
    // The number of failures is left open because it depends on how many definitions the demo
    // holds. The number executed must be 0.
    EXPECT_TRUE(clashing.errors.contains(QStringLiteral(", izvedenih: 0, neuspelih: ")))
        << clashing.errors.toStdString();
    // The log beside the script and the copy in Sql_arhiv are written even when not one statement
    // succeeded.
    EXPECT_TRUE(QFile::exists(script + QStringLiteral(".log")));
    EXPECT_TRUE(QFile::exists(module.folder.filePath(QStringLiteral("Sql_arhiv/definicije.sql"))));

    // The statement spans two lines and ends at its semicolon, so the summary below must count 1
    // and not 2.
    module.folder.writeFile(
        QStringLiteral("nova.sql"),
        "insert into kategorije (id_kategorija, opis_kategorije, program)\n  values (10000099, 'Nova', 'POROCILA');\n");
    const Finished added =
        runProgram(module, {QStringLiteral("/SQLUVOZ"), module.folder.filePath(QStringLiteral("nova.sql"))});
    EXPECT_EQ(added.exitCode, 0) << added.errors.toStdString();
    EXPECT_TRUE(added.errors.contains(QStringLiteral("Stavkov: 1, izvedenih: 1, neuspelih: 0")))
        << added.errors.toStdString();
    // The row was inserted by another process, so finding it here shows that the import committed
    // its work.
    EXPECT_EQ(module.select(QStringLiteral("SELECT OPIS_KATEGORIJE FROM KATEGORIJE WHERE ID_KATEGORIJA = 10000099"))
                  .field(0)
                  .asString(),
              QStringLiteral("Nova"));

    // ni.sql is never created. A script that cannot be read gives 1, while one that was read but
    // had failing statements gives 2.
    const Finished missing =
        runProgram(module, {QStringLiteral("/SQLUVOZ"), module.folder.filePath(QStringLiteral("ni.sql"))});
    EXPECT_EQ(missing.exitCode, 1) << missing.errors.toStdString();
    EXPECT_TRUE(missing.errors.contains(QStringLiteral("ni.sql")));
}

}  // namespace
