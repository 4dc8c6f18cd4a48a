// The nightly batch as an operator breaks it, each road as its own process
// with no display, a real SMTP server on loopback, on SQLite and PostgreSQL:
// two batches of one run at once, the mail server down and then up, refused
// and unusable addresses, the process killed while its mail was held, the
// database gone mid-run, a read-only program folder. After each no row is
// wrong, the exit code tells, and a rerun makes up what is missing once.
#include "DemoInstallation.h"
#include "ProgramProcess.h"
#include "SmtpTestServer.h"
#include "Statements.h"
#include "TestDataModule.h"

#include "platform/SystemInfo.h"

#include <QDir>
#include <QJsonArray>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the program's nightly batch as a child process against a demo database and judges it from
// outside. The fixture writes the settings and mail instructions; a test then sets smtp, which the
// constructor does not write itself, breaks something, and starts the program with kRun, in places
// extended by further switches. The outcome is read from the exit code (0 when the work is done, 2
// when a retry has something left to do), the error text, the tables RPTHST, RPT_DELIVERY and
// RPT_LOCK, and the mails a test server received. Most scenarios end with a rerun that has to
// complete the work.
const QStringList kRun{QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"),  QStringLiteral("1"),
                       QStringLiteral("/DAN"),  QStringLiteral("01.01.2024"), QStringLiteral("/DJV"),
                       QStringLiteral("UL")};

// GoogleTest builds a new fixture for each test and each server, so settings, instructions and the
// contract count are set up again and no test can lean on what another one left.
class BatchFaultsTest : public ::testing::TestWithParam<TestServer> {
protected:
    BatchFaultsTest() : module(GetParam()) {
        // The demo installation goes first: the statements below need its tables, and the count at
        // the end reads its contracts.
        InstallDemo(module);
        // The PDFs live outside the program folder, as a site keeps them.
        setting(QStringLiteral("PDFFile"), output.filePath(QStringLiteral("izpis.pdf")));
        setting(QStringLiteral("PDFPath"), output.filePath(QStringLiteral("Arhiv")));
        setting(QStringLiteral("crystalexport"), QStringLiteral("D"));
        setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));
        setting(QStringLiteral("title"), QStringLiteral("Kym d.d."));
        setting(QStringLiteral("email"), QStringLiteral("izpisi@kym.example"));
        // Mail for three contracts of the run, none for the others.
        module.exec(QStringLiteral("DELETE FROM RPT_POG"));
        // These three contract numbers and addresses are repeated in everyone() and in the
        // expected mail counts of 3, so a fourth instruction would have to be carried into both.
        instruction(1001, QStringLiteral("ana@example.com"));
        instruction(1002, QStringLiteral("marko@example.com"));
        instruction(1003, QStringLiteral("spela@example.com"));
        // The SQL form of kRun's arguments: /DAN 01.01.2024 becomes the lower bound of DAN, and
        // /DJV UL becomes the two values U and L. If kRun changes, this filter must change with
        // it, because expectOneStoredReportAContract() compares against this count.
        contracts = module.select(QStringLiteral("SELECT * FROM POG WHERE DAN >= '2024-01-01' AND SFDJV IN ('U', 'L')"))
                        .recordCount();
    }
    // Replaces a setting, so a test can point smtp first at a dead port and later at a live
    // server. The delete goes by NAME alone and clears the rows of other computers too, while the
    // insert writes one row for this computer. Tests that copy or rename settings for another
    // computer therefore call this first.
    void setting(const QString& name, const QString& value) {
        module.exec(QStringLiteral("DELETE FROM RPT_SETTINGS WHERE NAME = '%1'").arg(name));
        module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                        .arg(SystemInfo::computerName(), name, value));
    }
    // The contract number fills both places of %1, so 1001 gives the values (1001, 1, 1001, ...).
    // It serves as the row's own key as well as the contract's, so a contract can be given one
    // instruction only. The literal 1 is the report number kRun asks for.
    void instruction(int contract, const QString& email) {
        module.exec(QStringLiteral("INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, NAVODILO, EMAIL, AKT) VALUES (%1, "
                                   "1, %1, 'EMAIL_DA', '%2', 'D')")
                        .arg(contract)
                        .arg(email));
    }
    // Every contract of the run stored exactly once, each with its file; every
    // stored and mailed statement its own contract's.
    void expectOneStoredReportAContract(const SmtpTestServer* server = nullptr) {
        ExpectEachStatementIsItsContracts(module, server);
        // COUNT(*) counts rows while COUNT(FILEDATA) skips nulls, so the pair tells the cases
        // apart: 1 and 1 is a stored report, 1 and 0 a row without its file, 2 and 2 a contract
        // stored twice.
        const DataSet rows = module.select(
            QStringLiteral("SELECT IDPOG, COUNT(*) AS N, COUNT(FILEDATA) AS F FROM RPTHST GROUP BY IDPOG"));
        // The loop below sees only contracts that have a row; this comparison is what notices one
        // that has none.
        EXPECT_EQ(rows.recordCount(), contracts);
        for (int r = 0; r < rows.recordCount(); ++r) {
            EXPECT_EQ(rows.fieldAt(r, 1).asInteger(), 1)
                << "contract " << rows.textAt(r, QStringLiteral("IDPOG")).toStdString();
            EXPECT_EQ(rows.fieldAt(r, 2).asInteger(), 1)
                << "contract " << rows.textAt(r, QStringLiteral("IDPOG")).toStdString();
        }
    }
    // Maps a contract to the state of its delivery. Contracts without a delivery are absent, so
    // comparing the whole map also shows that nobody else was mailed. Two deliveries of one
    // contract would collapse into the one read last, so this suits runs that make one delivery a
    // contract.
    QMap<QString, QString> mailStates() {
        QMap<QString, QString> states;
        const DataSet rows = module.select(
            QStringLiteral("SELECT h.IDPOG, d.STATE FROM RPT_DELIVERY d JOIN RPTHST h ON h.IDRPTHST = d.IDRPTHST"));
        for (int r = 0; r < rows.recordCount(); ++r)
            states[rows.textAt(r, QStringLiteral("IDPOG"))] = rows.textAt(r, QStringLiteral("STATE")).trimmed();
        return states;
    }
    // Sorted because the order of arrival is not part of what is tested. Duplicates stay in, so a
    // client mailed twice makes the list differ from everyone().
    static QStringList recipients(const SmtpTestServer& server) {
        QStringList all = server.recipients();
        all.sort();
        return all;
    }
    // Kept in alphabetical order, since it is compared with the sorted recipients() and with the
    // keys of a QMap.
    static const QStringList& everyone() {
        static const QStringList all{QStringLiteral("ana@example.com"), QStringLiteral("marko@example.com"),
                                     QStringLiteral("spela@example.com")};
        return all;
    }

    TestDataModule module;
    // The folder is removed with the fixture, so the PDFs last only as long as the test.
    QTemporaryDir output;
    // How many contracts kRun has to store, counted once from the demo data in the constructor.
    int contracts = 0;
};

TEST_P(BatchFaultsTest, TwoBatchesOfOneRunStartedTogetherMailNobodyTwiceAndStoreEachContractOnce) {
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    Finished first, second;
    {
        // Both processes are started before either is waited for. With a wait in between they
        // would run one after the other and never meet.
        ProgramProcess one(module, kRun), two(module, kRun);
        first = one.wait();
        second = two.wait();
    }
    EXPECT_FALSE(first.crashed || second.crashed);
    QList<Finished> both{first, second};
    // Which process gets the run is chance, so the results are ordered by exit code: 2 and 0
    // become 0 and 2. After that both[0] is the one that did the work, and requiring 0 of it means
    // at least one batch succeeded.
    std::sort(both.begin(), both.end(), [](const Finished& a, const Finished& b) { return a.exitCode < b.exitCode; });
    EXPECT_EQ(both[0].exitCode, 0) << both[0].errors.toStdString();
    if (both[1].exitCode != 0) {  // the usual case: the second found the run held, and a retry will go on
        EXPECT_EQ(both[1].exitCode, 2) << both[1].errors.toStdString();
        EXPECT_TRUE(both[1].errors.contains(QStringLiteral("je že v obdelavi"))) << both[1].errors.toStdString();
    }
    expectOneStoredReportAContract(&server);
    ASSERT_TRUE(server.waitForMessages(3));
    // The fourth message must not come: the call gets half a second to see a stray one and has to
    // return false. The same pair of waits, n messages and then n + 1, proves an exact count in
    // the tests below.
    EXPECT_FALSE(server.waitForMessages(4, 500)) << "nobody mailed twice";
    EXPECT_EQ(recipients(server), everyone());
    EXPECT_TRUE(module.select(QStringLiteral("SELECT * FROM RPT_LOCK")).isEmpty()) << "no lock left behind";

    // If the second batch was turned away with 2, this is its retry. It finds the work done, so it
    // ends with 0 and sends nothing.
    const Finished again = runProgram(module, kRun);
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_FALSE(server.waitForMessages(4, 500));
}

TEST_P(BatchFaultsTest, AMailServerDownThenUpGetsExactlyTheOwedMailsOnce) {
    // No mail server is expected on port 1 of loopback, so connecting fails. The same text is then
    // looked for in the error output.
    setting(QStringLiteral("smtp"), QStringLiteral("127.0.0.1:1"));
    const Finished down = runProgram(module, kRun);
    EXPECT_EQ(down.exitCode, 2) << down.errors.toStdString();
    EXPECT_TRUE(down.errors.contains(QStringLiteral("127.0.0.1:1"))) << "the server named";
    EXPECT_TRUE(down.errors.contains(QStringLiteral("še dolgovane: 3"))) << down.errors.toStdString();
    // The mails failed, yet each report has to be stored already: storing does not wait for
    // delivery. No server is passed, as none has received anything.
    expectOneStoredReportAContract();

    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    const Finished up = runProgram(module, kRun);
    EXPECT_EQ(up.exitCode, 0) << up.errors.toStdString();
    // The three counts, sent, failed and still owed, must add up to the three mails the first run
    // left owed.
    EXPECT_TRUE(up.errors.contains(QStringLiteral("pošte poslane: 3, neuspele: 0, še dolgovane: 0")))
        << up.errors.toStdString();
    ASSERT_TRUE(server.waitForMessages(3));
    EXPECT_EQ(recipients(server), everyone());
    const Finished third = runProgram(module, kRun);
    EXPECT_EQ(third.exitCode, 0) << third.errors.toStdString();
    EXPECT_FALSE(server.waitForMessages(4, 500)) << "a third run sends nothing";
    expectOneStoredReportAContract(&server);
}

TEST_P(BatchFaultsTest, AFailedNightIsMadeUpByTheNextNightsRunOnce) {
    // /DANDO sets the end of the period. Both nights begin on 01.01.2024 and the second ends one
    // day later, so its period takes in the first one.
    const QStringList night1 = kRun + QStringList{QStringLiteral("/DANDO"), QStringLiteral("31.01.2024")};
    const QStringList night2 = kRun + QStringList{QStringLiteral("/DANDO"), QStringLiteral("01.02.2024")};
    setting(QStringLiteral("smtp"), QStringLiteral("127.0.0.1:1"));  // the mail server down all night
    const Finished first = runProgram(module, night1);
    EXPECT_EQ(first.exitCode, 2) << first.errors.toStdString();
    const int owedAfterNight1 =
        module.select(QStringLiteral("SELECT * FROM RPT_DELIVERY WHERE STATE = 'FAILED'")).recordCount();
    // Without an owed mail from the first night the rest of the test would pass while proving
    // nothing.
    ASSERT_GT(owedAfterNight1, 0);

    // The next night, as the scheduler starts it: the earlier night's mails go once, then its own.
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    const Finished second = runProgram(module, night2);
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    // The day named is the end of the first night's period, which shows that the second run took
    // up the earlier run and not just its own.
    EXPECT_TRUE(second.errors.contains(QStringLiteral("Dolgovano iz obdelave za dan 31.01.2024.")))
        << second.errors.toStdString();
    // Every delivery of both nights once: as many mails as journal rows, each recipient once a night.
    const int deliveries = module.select(QStringLiteral("SELECT * FROM RPT_DELIVERY")).recordCount();
    // The second night has to add a delivery of its own, so the journal must now hold more rows
    // than were owed before.
    ASSERT_GT(deliveries, owedAfterNight1);
    ASSERT_TRUE(server.waitForMessages(deliveries));
    EXPECT_FALSE(server.waitForMessages(deliveries + 1, 500));
    const DataSet states = module.select(QStringLiteral("SELECT DISTINCT STATE FROM RPT_DELIVERY"));
    // One distinct state over the whole journal, being SENT, means that no row of either night is
    // still failed or owed.
    ASSERT_EQ(states.recordCount(), 1);
    EXPECT_EQ(states.textAt(0, QStringLiteral("STATE")).trimmed(), QStringLiteral("SENT"));

    const Finished third = runProgram(module, night2);
    EXPECT_EQ(third.exitCode, 0) << third.errors.toStdString();
    // The search respects case, so the summary's "še dolgovane: 0" does not match; only the line
    // announcing debts of an earlier run would.
    EXPECT_FALSE(third.errors.contains(QStringLiteral("Dolgovano"))) << "nothing owed any more";
    ExpectEachStatementIsItsContracts(module, &server);
    EXPECT_FALSE(server.waitForMessages(deliveries + 1, 500));
}

TEST_P(BatchFaultsTest, TwoComputersOnOnePeriodFromDifferentFirstDaysMailEachClientOnce) {
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    // Two workstations with settings of their own, the period's end the same, its first day not.
    for (const char* computer : {"PISARNA-A", "PISARNA-B"})
        module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) SELECT '%1', NAME, VALUE "
                                   "FROM RPT_SETTINGS WHERE COMPUTER = '%2'")
                        .arg(QString::fromLatin1(computer), SystemInfo::computerName()));
    // Builds the whole list instead of extending kRun, because the first day differs between the
    // two computers and kRun already fixes it.
    const auto on = [](const char* computer, const char* firstDay) {
        return QStringList{QStringLiteral("/AUTO"),      QStringLiteral("/IDREPORT"),   QStringLiteral("1"),
                           QStringLiteral("/DAN"),       QString::fromLatin1(firstDay), QStringLiteral("/DANDO"),
                           QStringLiteral("31.03.2024"), QStringLiteral("/DJV"),        QStringLiteral("UL"),
                           QStringLiteral("/COMPUTER"),  QString::fromLatin1(computer)};
    };
    // The first pass has the two compete for unfinished work; the second has them meet again when
    // it is already stored and mailed, which must add nothing.
    for (int night = 0; night < 2; ++night) {  // together, then both again
        ProgramProcess a(module, on("PISARNA-A", "01.01.2024")), b(module, on("PISARNA-B", "02.01.2024"));
        const Finished first = a.wait(), second = b.wait();
        // One must end with 0 and the other with 0 or 2. The pairs 0/0, 0/2 and 2/0 pass, while
        // 2/2, where nobody did the work, and 0/1 fail.
        EXPECT_TRUE((first.exitCode == 0 && (second.exitCode == 0 || second.exitCode == 2)) ||
                    (second.exitCode == 0 && first.exitCode == 2))
            << first.exitCode << ' ' << second.exitCode << first.errors.toStdString() << second.errors.toStdString();
    }
    // The query returns only contracts stored more than once, so an empty result is the good one.
    const DataSet stored =
        module.select(QStringLiteral("SELECT IDPOG, COUNT(*) AS N FROM RPTHST GROUP BY IDPOG HAVING COUNT(*) > 1"));
    EXPECT_TRUE(stored.isEmpty()) << "one history row a contract";
    // The number of mails comes from the journal, so the check does not depend on how many clients
    // fall into this period.
    const int mails = module.select(QStringLiteral("SELECT * FROM RPT_DELIVERY")).recordCount();
    ASSERT_GT(mails, 0);
    ASSERT_TRUE(server.waitForMessages(mails));
    EXPECT_FALSE(server.waitForMessages(mails + 1, 500)) << "each client mailed once";
    QStringList got = recipients(server);
    // removeDuplicates() returns how many entries it dropped, so 0 means no address occurred
    // twice.
    EXPECT_EQ(got.removeDuplicates(), 0);
    ExpectEachStatementIsItsContracts(module, &server);
}

TEST_P(BatchFaultsTest, AContainersFirstProcessKilledIsTakenOverByTheNextOneOnTheServersClock) {
    // Finding the tool is not enough, since the system may still refuse new namespaces. A harmless
    // command is therefore run through it, and any failure skips the test.
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
        QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-p"), QStringLiteral("-f"),
                                                      QStringLiteral("--mount-proc"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no process namespaces here";
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    // Moves the settings to the name that /COMPUTER POD asks for. It has to follow setting(),
    // which writes them under this computer's own name.
    module.exec(QStringLiteral("UPDATE RPT_SETTINGS SET COMPUTER = 'POD'"));
    const QStringList inPod = kRun + QStringList{QStringLiteral("/COMPUTER"), QStringLiteral("POD")};
    // With -p and -f the program is forked as process 1 of a new process namespace, and
    // --mount-proc gives it a matching /proc. --kill-child passes the end of unshare on to the
    // program, so killing the outer process really stops the batch.
    const QStringList pod{QStringLiteral("unshare"), QStringLiteral("-p"), QStringLiteral("-f"),
                          QStringLiteral("--kill-child"), QStringLiteral("--mount-proc")};
    {
        ProgramProcess first(module, ProgramStart{module.arguments() + inPod, {}, {}, pod});
        // Two rows in the history show that the batch is well under way, so the kill falls in the
        // middle of its work and leaves a lock to be found.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return module.select(QStringLiteral("SELECT * FROM RPTHST")).recordCount() >= 2; }, 60000));
        first.kill();  // the pod is killed: its process 1 leaves its locks behind
    }
    const DataSet left = module.select(QStringLiteral("SELECT PID FROM RPT_LOCK"));
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(left.fieldAt(0, 0).asInteger(), 1) << "the batch was its container's first process";

    // The next pod's first process is 1 as well, in a namespace of its own: the dead pod's id says
    // nothing there, its silence on the server's clock does (five minutes, aged here).
    {
        ProgramProcess early(module, ProgramStart{module.arguments() + inPod, {}, {}, pod});
        // The lock's heartbeat is still fresh, so this start must be refused with 2 even though
        // the process that held it is dead.
        const Finished refused = early.wait();
        EXPECT_EQ(refused.exitCode, 2) << "a retry will find the lock free: " << refused.errors.toStdString();
    }
    // Ages the lock by 600 seconds, twice the 300 after which it counts as abandoned. Both
    // branches write UTC: SQLite's datetime('now') already is, and PostgreSQL's timestamp is
    // converted to it. Local time would shift the age by the zone's offset.
    module.exec(QStringLiteral("UPDATE RPT_LOCK SET HEARTBEAT = ") +
                QString(GetParam() == TestServer::Sqlite
                            ? "datetime('now', '-600 seconds')"
                            : "(CURRENT_TIMESTAMP(0) AT TIME ZONE 'UTC' - INTERVAL '600 seconds')"));
    ProgramProcess second(module, ProgramStart{module.arguments() + inPod, {}, {}, pod});
    const Finished done = second.wait();
    EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
    EXPECT_TRUE(done.errors.contains(QStringLiteral("Prevzemam zaklep"))) << done.errors.toStdString();
    expectOneStoredReportAContract(&server);
    // The journal gives the least number of mails to expect; the short wait below lets a possible
    // repeat arrive before the recipients are read.
    const int mails = module.select(QStringLiteral("SELECT * FROM RPT_DELIVERY")).recordCount();
    ASSERT_TRUE(server.waitForMessages(mails));
    QTest::qWait(300);
    QStringList got = recipients(server);
    got.removeDuplicates();
    EXPECT_EQ(got, everyone()) << "each client mailed (a mail the killed pod had on the wire may go twice)";
}

TEST_P(BatchFaultsTest, RefusedAndUnusableAddressesFailByNameAndAreMadeUpWhenCorrected) {
    // The address in the last list is the one this server refuses; the others are accepted.
    SmtpTestServer server{{{}, {}, false, {QStringLiteral("marko@example.com")}}};
    setting(QStringLiteral("smtp"), server.hostSetting());
    // Without an @ this is no usable address, so the run meets two kinds of failure at once: one
    // address the server turns down and one that is malformed.
    module.exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'spela.example.com' WHERE IDPOG = 1003"));
    const Finished failed = runProgram(module, kRun);
    EXPECT_EQ(failed.exitCode, 2) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.contains(QStringLiteral("marko@example.com")) &&
                failed.errors.contains(QStringLiteral("spela.example.com")))
        << failed.errors.toStdString();
    // One accepted mail does not hide two failures: the run ends with 2, yet contract 1001 is
    // settled as SENT and needs no repeat.
    EXPECT_EQ(mailStates(), (QMap<QString, QString>{{QStringLiteral("1001"), QStringLiteral("SENT")},
                                                    {QStringLiteral("1002"), QStringLiteral("FAILED")},
                                                    {QStringLiteral("1003"), QStringLiteral("FAILED")}}));

    // The server goes on refusing the old address, so the correction has to be a different one.
    // The other contract only gets its @ back.
    module.exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'marko.kovac@example.com' WHERE IDPOG = 1002"));
    module.exec(QStringLiteral("UPDATE RPT_POG SET EMAIL = 'spela@example.com' WHERE IDPOG = 1003"));
    const Finished corrected = runProgram(module, kRun);
    EXPECT_EQ(corrected.exitCode, 0) << corrected.errors.toStdString();
    // Three is the total over both runs: one mail from the first and two from the second. A fourth
    // would mean that contract 1001 was mailed again.
    ASSERT_TRUE(server.waitForMessages(3));
    EXPECT_FALSE(server.waitForMessages(4, 500));
    EXPECT_EQ(recipients(server),
              (QStringList{QStringLiteral("ana@example.com"), QStringLiteral("marko.kovac@example.com"),
                           QStringLiteral("spela@example.com")}));
    expectOneStoredReportAContract(&server);
}

TEST_P(BatchFaultsTest, AProcessKilledWhileTheServerHeldItsMailLeavesItOwedAndTheRerunSendsIt) {
    // A server that takes the connection and never answers.
    QTcpServer silent;
    // The system picks a free port, so the port can only be read for the setting after listen()
    // has succeeded.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    setting(QStringLiteral("smtp"), QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    {
        ProgramProcess batch(module, kRun);
        // The test reads through a connection of its own, so a row it can see has been committed.
        // The debt is thus on record before the mail is settled, which is what lets a rerun find
        // it after a kill.
        const bool held = QTest::qWaitFor(
            [this] {
                return !module.select(QStringLiteral("SELECT * FROM RPT_DELIVERY WHERE STATE = 'OWED'")).isEmpty();
            },
            60000);
        ASSERT_TRUE(held) << "the first mail is owed while the server holds it";
        batch.kill();
    }
    // Exactly one delivery exists, since the batch was still held by its first mail and had not
    // come to the next.
    EXPECT_EQ(mailStates().values(), QStringList{QStringLiteral("OWED")}) << "stored, owed, never settled";

    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    const Finished rerun = runProgram(module, kRun);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.errors.toStdString();
    EXPECT_TRUE(rerun.errors.contains(QStringLiteral("Prevzemam zaklep")))
        << "the killed batch's locks taken over: " << rerun.errors.toStdString();
    // The silent server completed no mail, so the new one has to receive the full three, the
    // interrupted one among them.
    ASSERT_TRUE(server.waitForMessages(3));
    EXPECT_FALSE(server.waitForMessages(4, 500));
    EXPECT_EQ(recipients(server), everyone());
    expectOneStoredReportAContract(&server);
}

// A night killed between its rows, its mails all delivered: the rows its
// scripts had reserved tell the next night's run that the day is not done,
// and it makes the day up, every contract's statement stored once.
TEST_P(BatchFaultsTest, ANightKilledBetweenItsRowsIsMadeUpByTheNextNightsRun) {
    QTcpServer silent;  // holds the first mail, so the night is killed with its next row begun
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    setting(QStringLiteral("smtp"), QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    const QStringList night1 = kRun + QStringList{QStringLiteral("/DANDO"), QStringLiteral("31.01.2024")};
    const QStringList night2 = kRun + QStringList{QStringLiteral("/DANDO"), QStringLiteral("01.02.2024")};
    {
        ProgramProcess night(module, night1);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return !module.select(QStringLiteral("SELECT * FROM RPT_DELIVERY WHERE STATE = 'OWED'")).isEmpty();
            },
            60000));
        night.kill();
    }
    // With the held mail marked as sent, no owed delivery points to the unfinished night any more.
    // Only the reserved row without a file is left to tell of it.
    module.exec(QStringLiteral("UPDATE RPT_DELIVERY SET STATE = 'SENT', DELIVERED = RECIPIENTS"));  // it reached them
    // A row counts as not stored while its FILENAME is null or empty. The same query first proves
    // that the kill left such a row and at the end that the next night filled it.
    const QString unstored = QStringLiteral("SELECT * FROM RPTHST WHERE FILENAME IS NULL OR FILENAME = ''");
    ASSERT_GT(module.select(unstored).recordCount(), 0) << "the row the night was on, reserved by its script";

    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    const Finished next = runProgram(module, night2);
    EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
    EXPECT_TRUE(next.errors.contains(QStringLiteral("Dolgovano iz obdelave za dan 31.01.2024.")))
        << next.errors.toStdString();
    // Limited to January, the first night's days, so contracts of 1 February, which only the
    // second night covers, do not enter the count.
    const DataSet day =
        module.select(QStringLiteral("SELECT IDPOG, COUNT(*) AS N, COUNT(FILEDATA) AS F FROM RPTHST "
                                     "WHERE DAN < '2024-02-01' GROUP BY IDPOG"));
    EXPECT_GE(day.recordCount(), 2) << "the row stored before the kill and those after it";
    for (int r = 0; r < day.recordCount(); ++r)
        EXPECT_TRUE(day.fieldAt(r, 1).asInteger() == 1 && day.fieldAt(r, 2).asInteger() == 1)
            << "contract " << day.textAt(r, QStringLiteral("IDPOG")).toStdString();
    EXPECT_TRUE(module.select(unstored).isEmpty());
    ExpectEachStatementIsItsContracts(module, &server);
}

TEST_P(BatchFaultsTest, TheDatabaseGoneMidRunEndsWithAnExitCodeAndTheRerunMakesUpTheRest) {
    if (GetParam() != TestServer::PostgreSql)
        GTEST_SKIP() << "an embedded database cannot be stopped under its process";
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    Finished cut;
    // The batch's connections are those opened after it starts; the test's own stay.
    const QString started = module.select(QStringLiteral("SELECT CAST(clock_timestamp() AS TEXT)")).field(0).asString();
    {
        ProgramProcess batch(module, kRun);
        // Three stored rows mean that the batch is connected and at work, so cutting the
        // connection hits it mid-run.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return module.select(QStringLiteral("SELECT * FROM RPTHST")).recordCount() >= 3; }, 60000));
        // The server ends the batch's connection, as a restart of the server does.
        module.exec(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                           "AND pid <> pg_backend_pid() AND backend_start >= CAST('%1' AS TIMESTAMPTZ)")
                .arg(started));
        cut = batch.wait();
    }
    EXPECT_FALSE(cut.crashed) << cut.errors.toStdString();
    EXPECT_EQ(cut.exitCode, 2) << "a retry mends a lost connection: " << cut.errors.toStdString();
    // The C++ runtime prints these words when an exception is caught by nobody; their absence
    // shows that the lost connection was handled and turned into an exit code.
    EXPECT_FALSE(cut.errors.contains(QStringLiteral("terminate called")));

    const Finished rerun = runProgram(module, kRun);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.errors.toStdString();
    expectOneStoredReportAContract(&server);
    ASSERT_TRUE(server.waitForMessages(3));
    QTest::qWait(500);
    // At least once: a mail the server took just before the connection went
    // is sent again by the rerun, under the same Message-ID.
    QMap<QString, QSet<QString>> ids;
    // Collects the Message-IDs each recipient received. A mail repeated under its old ID leaves
    // one entry in the set, while a newly made mail to the same client would make it two.
    for (const QJsonObject& mail : server.messages())
        for (const QJsonValue& to : mail.value(QStringLiteral("rcpt_tos")).toArray())
            ids[to.toString()]
                << mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")).toString();
    EXPECT_EQ(ids.keys(), everyone());
    for (auto it = ids.begin(); it != ids.end(); ++it)
        EXPECT_EQ(it.value().size(), 1) << "one Message-ID for " << it.key().toStdString();
    const QStringList states = mailStates().values();
    // As a set, any number of SENT rows comes down to one element; a single row in another state,
    // or no row at all, makes the comparison fail.
    EXPECT_EQ(QSet<QString>(states.begin(), states.end()), QSet<QString>{QStringLiteral("SENT")});
}

TEST_P(BatchFaultsTest, AReadOnlyProgramFolderStillGetsTheWorkDoneAndExitsZero) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv (util-linux) is not installed";
    SmtpTestServer server;
    setting(QStringLiteral("smtp"), server.hostSetting());
    // A fresh folder without "Log", its files and folders read-only, and a
    // process that the permissions hold even when it runs as root.
    QDir(module.folder.filePath(QStringLiteral("Log"))).removeRecursively();
    module.folder.writeFile(QStringLiteral("KymTranslation.ini"),
                            "[DELETE]\r\nALL=1\r\n");  // a command it cannot mark done
    // Waits for chmod to finish, so the permissions are in place before the caller goes on.
    const auto setReadOnly = [this](bool readOnly) {
        QProcess chmod;
        chmod.start(
            QStringLiteral("chmod"),
            {QStringLiteral("-R"), readOnly ? QStringLiteral("a-w") : QStringLiteral("u+w"), module.folder.path()});
        chmod.waitForFinished();
    };
    // Comes after the folder has been prepared, since writing the ini file or removing "Log" would
    // no longer work.
    setReadOnly(true);
    Finished done;
    {
        // Root passes over file permissions by means of these capabilities. Taking them out of the
        // bounding set keeps the started program from gaining them again.
        ProgramProcess batch(
            module, kRun, {},
            {setpriv, QStringLiteral("--bounding-set"), QStringLiteral("-dac_override,-dac_read_search,-fowner")});
        done = batch.wait();
    }
    // Write permission is given back before the checks, so the folder can be cleaned up. No ASSERT
    // stands between the two calls, as its early return would leave the folder read-only.
    setReadOnly(false);
    EXPECT_FALSE(done.crashed) << done.errors.toStdString();
    EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
    EXPECT_TRUE(done.errors.contains(QStringLiteral("Ukazi za prevode"))) << "said, and the start went on";
    expectOneStoredReportAContract(&server);
    ASSERT_TRUE(server.waitForMessages(3));
    EXPECT_EQ(recipients(server), everyone());
}

// Runs the suite once for each server; the last argument puts the server's name into the test name
// in place of an index.
INSTANTIATE_TEST_SUITE_P(Servers, BatchFaultsTest, ::testing::Values(TestServer::Sqlite, TestServer::PostgreSql),
                         [](const auto& info) { return testServerName(info.param).toStdString(); });

}  // namespace
