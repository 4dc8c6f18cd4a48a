// One run over many processes, each a shard of its work list, as a scheduler
// starts them (each its own process, no display, the shard by "/SHARD" or
// the scheduler's variables), on SQLite and PostgreSQL with a real SMTP
// server: every contract stored and mailed once, one print-house file with
// every row once and one notification with the run's totals, made by the
// shard that finds every shard done; a shard refused, killed or started
// with a wrong value changes nothing of the others.
#include "DemoInstallation.h"
#include "ProgramProcess.h"
#include "SmtpTestServer.h"
#include "Statements.h"
#include "TestDataModule.h"

#include "autoprint/BatchShard.h"
#include "core/Database.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A period of the firm's contracts, lines U and L.
const QStringList kRun{QStringLiteral("/AUTO"),      QStringLiteral("/IDREPORT"),  QStringLiteral("1"),
                       QStringLiteral("/DAN"),       QStringLiteral("01.01.2020"), QStringLiteral("/DANDO"),
                       QStringLiteral("30.06.2020"), QStringLiteral("/DJV"),       QStringLiteral("UL")};

// Shards count from 0: shard(2, 3) adds "/SHARD" "2/3" and is the last of three. Nothing is
// checked here, so a test can also build a shard that does not exist, such as 3/3.
QStringList shard(int k, int n) {
    return kRun + QStringList{QStringLiteral("/SHARD"), QStringLiteral("%1/%2").arg(k).arg(n)};
}

// Gives each test its own demo installation, mail server and output folder, and starts the real
// program against them. Tests judge a run from outside: by exit code and messages, by the rows in
// the database, by the mails that arrived and by the files written. `contracts` is the yardstick
// for most counts.
class ShardedBatchTest : public ::testing::TestWithParam<TestServer> {
protected:
    // The members are built before this body runs, so the server's address and the output folder
    // can go straight into the settings. The demo installation comes first because the settings
    // and the count below need its tables.
    ShardedBatchTest() : module(GetParam()) {
        InstallDemo(module);
        InstallFirm(module, 0.01);
        setting(QStringLiteral("PDFFile"), output.filePath(QStringLiteral("izpis.pdf")));
        setting(QStringLiteral("PDFPath"), output.filePath(QStringLiteral("Arhiv")));
        setting(QStringLiteral("crystalexport"), QStringLiteral("D"));
        setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));
        setting(QStringLiteral("vrstatiskanja"), QStringLiteral("XEROX"));
        // The date is left for the program to fill in; printHouseFiles() looks for the fixed parts
        // of this name, so change both together.
        setting(QStringLiteral("datotekatiskanja"), output.filePath(QStringLiteral("tisk_%YYYY%%MM%%DD%.txt")));
        setting(QStringLiteral("title"), QStringLiteral("Kym d.d."));
        setting(QStringLiteral("email"), QStringLiteral("izpisi@kym.example"));
        setting(QStringLiteral("smtp"), server.hostSetting());
        setting(QStringLiteral("porocilo_sendemail"), QStringLiteral("D"));
        setting(QStringLiteral("porocilo_email"), QStringLiteral("nadzor@kym.example"));
        // The period and lines repeat those of kRun, 01.01.2020 to 30.06.2020 and UL. If one
        // changes, the other and the default of periodStart and periodEnd must follow.
        contracts = module
                        .select(QStringLiteral("SELECT * FROM POG WHERE DAN BETWEEN '2020-01-01' AND '2020-06-30' "
                                               "AND SFDJV IN ('U', 'L')"))
                        .recordCount();
    }
    // Stored under this computer's name. The three values go into arg() together and are filled in
    // one pass, so percent signs in a value stay as they are. They stand between quotes in the SQL
    // and must not contain a single quote.
    void setting(const QString& name, const QString& value) {
        module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                        .arg(SystemInfo::computerName(), name, value));
    }
    // For statements that return one row with one number, such as SELECT COUNT(*).
    int count(const QString& sql) { return int(module.select(sql).field(0).asInteger()); }
    // Asks the server anew at each call and picks the mails by their exact subject, so the
    // statements to customers are left out.
    QList<QJsonObject> notifications() const {
        QList<QJsonObject> found;
        for (const QJsonObject& mail : server.messages())
            if (mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Subject")).toString() ==
                QStringLiteral("KYM auto printing system"))
                found << mail;
        return found;
    }
    // Holds shard 1 of 3 on its tenth contract of the period from `from` to `to`: a history row
    // of the same identity written in this test's open transaction (PostgreSQL's row lock keeps
    // the shard waiting in its statement until the test rolls back). The shard's contracts.
    int holdShard1(const QString& from, const QString& to) {
        // Calls for PostgreSQL and leaves a transaction open on purpose: the caller must roll it
        // back, or the shard never gets past its tenth contract. Sorting by IDPOG settles which
        // contract is the tenth.
        const DataSet rows = module.select(QStringLiteral("SELECT IDPOG FROM POG WHERE DAN BETWEEN '%1' AND '%2' AND "
                                                          "SFDJV IN ('U', 'L') ORDER BY IDPOG")
                                               .arg(from, to));
        QStringList mine;
        // Asks the program's own rule which contracts belong to shard 1 of 3, so the test does not
        // carry a second copy of how rows are divided.
        for (int r = 0; r < rows.recordCount(); ++r)
            if (TBatchShard{1, 3}.Takes(rows.textAt(r, QStringLiteral("IDPOG"))))
                mine << rows.textAt(r, QStringLiteral("IDPOG"));
        // Too few contracts to hold one: no transaction is opened, and the small number fails the
        // caller's check.
        if (mine.size() < 10)
            return int(mine.size());
        Database& db = module.database.db();
        db.startTransaction();
        // Report, contract and closing day are those the shard will write itself. Its own insert
        // has to wait until it is known whether this one stays; after the rollback it goes through
        // as if this row had never been there.
        db.execute(QStringLiteral("INSERT INTO RPTHST (IDRPTHST, IDREPORT, IDPOG, DAN, REFSTR) VALUES (999999999, 1, "
                                  "%1, '%2', '%1')")
                       .arg(mine.at(9), to));
        return int(mine.size());
    }
    // A statement of a shard waits for this test's transaction.
    bool shardHeld() {
        // Inside a transaction PostgreSQL keeps the activity it read first. Without clearing that
        // copy, a polling caller would get the first answer again and again.
        module.select(QStringLiteral("SELECT pg_stat_clear_snapshot()"));  // the activity as it is now
        // Counts the sessions that are blocked by this very connection, so it must be the one on
        // which holdShard1 opened its transaction. Other waits in the database do not count.
        return count(QStringLiteral(
                   "SELECT COUNT(*) FROM pg_stat_activity WHERE pg_backend_pid() = ANY(pg_blocking_pids(pid))")) > 0;
    }
    // The Message-IDs of the statements mailed (a notification has none of a history row).
    QSet<QString> statementIds() const {
        // A set, so a mail that arrived twice under one Message-ID counts once. Compared with the
        // number of deliveries it shows that none is missing; repeats show only in the number of
        // messages.
        QSet<QString> ids;
        for (const QJsonObject& mail : server.messages())
            if (const QString id =
                    mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")).toString();
                id.startsWith(QStringLiteral("<rpthst.")))
                ids << id;
        return ids;
    }
    // Looks in the output folder itself, not in its subfolders, and returns names without the
    // path.
    QStringList printHouseFiles() const {
        return QDir(output.path()).entryList({QStringLiteral("tisk_*.txt")}, QDir::Files);
    }
    // Every contract stored once with its own statement, its mail once, every row handed over once.
    void expectTheWholeRunOnce() {
        // Counts whole tables without a period, so it fits a database with one run in it, and
        // `contracts`, periodStart and periodEnd must describe that run. An ASSERT in here ends
        // this helper only; the test that called it goes on.
        ExpectEachStatementIsItsContracts(module, &server);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL")), contracts);
        // Needed beside the count above: with 40 contracts, one missing and another stored twice
        // still make 40 rows, but only 39 different contracts.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT IDPOG) FROM RPTHST")), contracts);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY WHERE STATE <> 'SENT'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_HANDOVER")), contracts);
        const QStringList files = printHouseFiles();
        // Ends the helper if there is no file, since first() below needs one.
        ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        QFile file(output.filePath(files.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file is in the ANSI code page with CRLF line ends, so it is decoded before it is
        // split.
        const QStringList records = TextCodec::fromAnsi(file.readAll()).split(QStringLiteral("\r\n"));
        // Counts the contracts that go by paper: those without an active POSTA_NE instruction for
        // report 1. Mind the placeholders: %2 stands first in the SQL and takes periodStart, %1
        // takes periodEnd.
        const int paper = count(QStringLiteral("SELECT COUNT(*) FROM POG p WHERE p.DAN BETWEEN '%2' AND "
                                               "'%1' AND p.SFDJV IN ('U', 'L') AND NOT EXISTS (SELECT 1 FROM "
                                               "RPT_POG r WHERE r.IDPOG = p.IDPOG AND r.IDREPORT = 1 AND r.NAVODILO = "
                                               "'POSTA_NE' AND r.AKT = 'D')")
                                    .arg(periodEnd, periodStart));
        // Each address block begins with a record "01;", so the number of those records is the
        // number of letters.
        EXPECT_EQ(records.filter(QRegularExpression(QStringLiteral("^01;"))).size(), paper)
            << "an address block a contract that goes by paper";
    }

    // Collects mails for the whole test, so the numbers given to waitForMessages are totals since
    // its start, not mails since the last call.
    SmtpTestServer server;
    TestDataModule module;
    QTemporaryDir output;
    // Set by the constructor for the period of kRun; a test that runs another period must set it
    // again before it uses expectTheWholeRunOnce().
    int contracts = 0;
    // Used for the count of paper letters only; the program gets its period from the command line.
    QString periodStart = QStringLiteral("2020-01-01"), periodEnd = QStringLiteral("2020-06-30");
};

TEST_P(ShardedBatchTest, ThreeShardsTogetherDoTheRunOnceAndTheLastOfThemClosesIt) {
    // Enough rows for the work to be spread over three shards.
    ASSERT_GT(contracts, 30);
    QList<Finished> done;
    {
        // A ProgramProcess starts its program when it is built and cannot be copied, hence the
        // pointers.
        std::vector<std::unique_ptr<ProgramProcess>> shards;
        for (int k = 0; k < 3; ++k)
            shards.push_back(std::make_unique<ProgramProcess>(module, shard(k, 3)));
        // Waiting has a loop of its own. In the loop above it would let each shard end before the
        // next one starts, and nothing would run at the same time.
        for (auto& process : shards)
            done << process->wait();
    }
    int closers = 0;
    for (const Finished& shardRun : done) {
        EXPECT_EQ(shardRun.exitCode, 0) << shardRun.errors.toStdString();
        // The text a shard writes when it finds itself the one to close the run.
        closers += shardRun.errors.contains(QStringLiteral("ta del jo zaključi")) ? 1 : 0;
    }
    EXPECT_EQ(closers, 1) << "one shard closes the run";
    const int mails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY"));
    ASSERT_GT(mails, 0);
    // The statements and one notification: with 40 deliveries the server must get 41 mails, and
    // the wait for a 42nd must run out after half a second.
    ASSERT_TRUE(server.waitForMessages(mails + 1));
    EXPECT_FALSE(server.waitForMessages(mails + 2, 500)) << "each mail once, one notification";
    QStringList recipients = server.recipients();
    // A set drops repeats, so equal sizes mean that no address was written to twice.
    EXPECT_EQ(recipients.size(), QSet<QString>(recipients.begin(), recipients.end()).size());
    expectTheWholeRunOnce();

    const QList<QJsonObject> told = notifications();
    ASSERT_EQ(told.size(), 1);
    const QString page =
        TextCodec::fromAnsi(SmtpTestServer::bytes(SmtpTestServer::part(told.first(), QStringLiteral("text/html"))));
    // The first arg() fills both %1, so rows and generated rows must be equal; the second fills %2
    // with the mails. Nothing may be reported as already stored, failed or owed.
    EXPECT_TRUE(page.contains(QStringLiteral("Vsi deli (3): Vrstic: %1, generiranih: %1, že shranjenih: 0, neuspelih: "
                                             "0; pošte poslane: %2, neuspele: 0, še dolgovane: 0")
                                  .arg(contracts)
                                  .arg(mails)))
        << page.toStdString();
    // Rows with SHARD from 0 up are the shards themselves; the row with -1, checked next, stands
    // for the run as a whole.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD >= 0 AND STATE = 'DONE' AND EXITCODE = 0")),
        3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = -1 AND STATE = 'CLOSED'")), 1);
    EXPECT_TRUE(module.select(QStringLiteral("SELECT * FROM RPT_LOCK")).isEmpty()) << "no lock left behind";

    // "status" in place of a shard asks how the run stands. It exits 0 for the closed run here,
    // and 2 while a shard is missing, as another test shows.
    const Finished status = runProgram(module, kRun + QStringList{QStringLiteral("/SHARD"), QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0) << status.errors.toStdString();
    EXPECT_TRUE(status.output.contains(QStringLiteral("Obdelava v 3 delih: zaključena")) &&
                status.output.contains(QStringLiteral("Del 2/3: končan, izhod 0")) &&
                status.output.contains(QStringLiteral("vrstic: %1, generiranih: %1").arg(contracts)))
        << status.output.toStdString();

    // A shard run again the next morning finds its rows done and tells nobody again.
    const Finished again = runProgram(module, shard(1, 3));
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_TRUE(again.errors.contains(QStringLiteral("Obdelava je že zaključena"))) << again.errors.toStdString();
    // Still the same total as before the rerun: neither a statement nor the notification went
    // again.
    EXPECT_FALSE(server.waitForMessages(mails + 2, 500));
    EXPECT_EQ(printHouseFiles().size(), 1);
}

// The run's notification that cannot be sent is no success: the closing
// shard exits 2 and the run stays closing; the closer's rerun tells it once,
// with every mail of the run counted, also those an earlier attempt sent.
TEST_P(ShardedBatchTest, ANotificationThatCannotBeSentIsToldByTheClosersRerun) {
    ASSERT_GT(contracts, 30);
    // Refuses the address of the notification only. The statements go through this server, which
    // is why the mails are awaited from it below.
    SmtpTestServer refusing({{}, {}, false, {QStringLiteral("nadzor@kym.example")}});
    // An UPDATE, because the fixture has already written this setting.
    module.exec(QStringLiteral("UPDATE RPT_SETTINGS SET VALUE = '%1' WHERE NAME = 'smtp'").arg(refusing.hostSetting()));
    const Finished first = runProgram(module, shard(0, 2));
    // Shard 0 is not the last one done, so it has no notification to send and the refused address
    // does not touch it.
    EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
    const Finished closer = runProgram(module, shard(1, 2));
    // Exit code 2 leaves the work open for another start. Code 1, which other tests expect for a
    // wrong shard, is the one a retry does not mend.
    EXPECT_EQ(closer.exitCode, 2) << "the notification is owed: " << closer.errors.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = -1 AND STATE = 'CLOSING'")), 1);
    // Taken before the rerun: it is the number of mails of the first attempts, which the
    // notification must still report.
    const int mails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY WHERE STATE = 'SENT'"));
    ASSERT_GT(mails, 0);
    ASSERT_TRUE(refusing.waitForMessages(mails));

    module.exec(QStringLiteral("UPDATE RPT_SETTINGS SET VALUE = '%1' WHERE NAME = 'smtp'").arg(server.hostSetting()));
    const Finished rerun = runProgram(module, shard(1, 2));
    EXPECT_EQ(rerun.exitCode, 0) << rerun.errors.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = -1 AND STATE = 'CLOSED'")), 1);
    // This server has had no mail so far, so the first one to arrive is the notification; a second
    // would be a statement sent again.
    ASSERT_TRUE(server.waitForMessages(1));
    EXPECT_FALSE(server.waitForMessages(2, 500)) << "one notification, no statement again";
    const QList<QJsonObject> told = notifications();
    ASSERT_EQ(told.size(), 1);
    const QString page =
        TextCodec::fromAnsi(SmtpTestServer::bytes(SmtpTestServer::part(told.first(), QStringLiteral("text/html"))));
    // The rerun sends no statement itself, so a total equal to `mails` shows that the earlier
    // attempts are counted in.
    EXPECT_TRUE(page.contains(QStringLiteral("pošte poslane: %1, neuspele: 0, še dolgovane: 0").arg(mails)))
        << page.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY WHERE STATE <> 'SENT'")), 0);
    EXPECT_EQ(printHouseFiles().size(), 1);
}

// A run and day take one count of shards: a shard of another count is
// refused (it would close the run a second time), the run's own shards close it once.
TEST_P(ShardedBatchTest, AShardOfAnotherCountIsRefusedAndTheRunClosesOnce) {
    ASSERT_GT(contracts, 30);
    // The first shard to start settles that this run has three.
    const Finished first = runProgram(module, shard(0, 3));
    EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
    // Shard 0 of 2 is refused although shard 0 of 3 is done, and so is 1 of 2: it is the count
    // that does not fit, not the index.
    for (const int k : {0, 1}) {
        const Finished other = runProgram(module, shard(k, 2));
        EXPECT_EQ(other.exitCode, 1) << other.errors.toStdString();
        EXPECT_TRUE(
            other.errors.contains(QStringLiteral("poteka v 3 delih (še odprta): del %1/2 ne spada vanjo").arg(k)))
            << other.errors.toStdString();
    }
    // The refused starts in between must not have disturbed the run, so its remaining shards end
    // normally.
    for (const int k : {1, 2}) {
        const Finished own = runProgram(module, shard(k, 3));
        EXPECT_EQ(own.exitCode, 0) << own.errors.toStdString();
    }
    const Finished late = runProgram(module, shard(1, 2));
    EXPECT_EQ(late.exitCode, 1) << "also once the run is closed: " << late.errors.toStdString();
    // Deliveries and one notification are expected; one mail more would mean that the run was
    // closed twice.
    EXPECT_FALSE(server.waitForMessages(count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY")) + 2, 500));
    EXPECT_EQ(notifications().size(), 1);
    expectTheWholeRunOnce();
}

TEST_P(ShardedBatchTest, AShardHeldOrKilledHoldsOnlyItselfAndTheRunClosesWhenItIsDone) {
    // Shard 1 is held by a live batch elsewhere: it alone is refused, the others go on.
    module.exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                               "VALUES ('RUN 1 2020-06-30 SHARD 1/3', 'DRUGI', 1, 't', 'DRUGI, proces 1', %1, %1)")
                    .arg(GetParam() == TestServer::Sqlite
                             ? QStringLiteral("datetime('now')")
                             : QStringLiteral("(CURRENT_TIMESTAMP(0) AT TIME ZONE 'UTC')")));
    // The lock has a fresh heartbeat and belongs to another computer, so it counts as live. The
    // refusal is exit code 2, as the shard may be started again later.
    const Finished refused = runProgram(module, shard(1, 3));
    EXPECT_EQ(refused.exitCode, 2) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("del 1/3 je že v obdelavi"))) << refused.errors.toStdString();
    // Without this the next start of shard 1 would be refused as well.
    module.exec(QStringLiteral("DELETE FROM RPT_LOCK"));

    // Shard 1 killed on its way, its PDFs half done.
    {
        ProgramProcess killed(module, shard(1, 3));
        // Waits until three statements are stored, so the kill comes when some rows are done and
        // others are not. No other shard has run yet, so the rows counted are those of shard 1.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return count(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL")) >= 3; },
            60000));
        // Ends the process without a chance to tidy up, so its lock stays in the table. It returns
        // only once the process is gone.
        killed.kill();
    }
    // The others finish their own rows and exit 0, but leave the closing to the last shard.
    for (int k : {0, 2}) {
        const Finished other = runProgram(module, shard(k, 3));
        EXPECT_EQ(other.exitCode, 0) << other.errors.toStdString();
        EXPECT_TRUE(other.errors.contains(QStringLiteral("obdelavo zaključi zadnji"))) << other.errors.toStdString();
    }
    // The file and the notification are made when the run is closed, so neither may exist yet.
    EXPECT_TRUE(printHouseFiles().isEmpty()) << "shard 1 is not done";
    EXPECT_TRUE(notifications().isEmpty());
    const Finished waiting = runProgram(module, kRun + QStringList{QStringLiteral("/SHARD"), QStringLiteral("status")});
    // The run is still open. The killed shard could not record its end, so it is shown as running.
    EXPECT_EQ(waiting.exitCode, 2);
    EXPECT_TRUE(waiting.output.contains(QStringLiteral("Del 1/3: teče"))) << waiting.output.toStdString();

    // As the scheduler runs it again: it takes its lock over, completes its rows and closes the run.
    const Finished rerun = runProgram(module, shard(1, 3));
    EXPECT_EQ(rerun.exitCode, 0) << rerun.errors.toStdString();
    // Two things in one start: the dead process's lock is taken over, and as the last shard done
    // it closes the run.
    EXPECT_TRUE(rerun.errors.contains(QStringLiteral("Prevzemam zaklep")) &&
                rerun.errors.contains(QStringLiteral("ta del jo zaključi")))
        << rerun.errors.toStdString();
    const int mails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY"));
    ASSERT_TRUE(server.waitForMessages(mails + 1));
    // Gives a repeated mail time to arrive before the counts are taken.
    QTest::qWait(300);
    EXPECT_EQ(notifications().size(), 1);
    EXPECT_EQ(statementIds().size(), mails) << "every owed mail went, under its own Message-ID";
    // All statements, one notification and at most one repeat. A kill can fall between the
    // server's acceptance of a mail and the record that it was sent, and such a mail goes again
    // under the same Message-ID.
    EXPECT_LE(server.messages().size(), mails + 2) << "at most the mail the killed shard had on the wire again";
    expectTheWholeRunOnce();
    // Shard 1 was started three times, but the start refused by the lock is not counted as an
    // attempt.
    EXPECT_EQ(count(QStringLiteral("SELECT ATTEMPTS FROM RPT_SHARD WHERE SHARD = 1")), 2);
}

TEST_P(ShardedBatchTest, AShardRunAgainAfterItsMachineWasLostWaitsForItsQuietLocksAndTakesThemOver) {
    // A heartbeat a second, dead after four silent ones: the test waits seconds, not minutes.
    module.folder.writeFile(QStringLiteral("AutoPrint.ini"), "[Zaklep]\r\nUtripSekund=1\r\nTisinaSekund=4\r\n");
    // Three seconds old against a limit of four: the locks still count as live when the shard
    // starts, so it must wait a little and cannot take them over at once. Both forms give the time
    // in UTC by the database's clock.
    const QString quiet = GetParam() == TestServer::Sqlite
                              ? QStringLiteral("datetime('now', '-3 seconds')")
                              : QStringLiteral("(CURRENT_TIMESTAMP(0) AT TIME ZONE 'UTC' - INTERVAL '3 seconds')");
    // A shard takes two locks, one for its part of the run and one for the computer's name with
    // the shard added to it. Both are left behind here, so both must be taken over.
    const QStringList names{QStringLiteral("RUN 1 2020-06-30 SHARD 0/2"),
                            QStringLiteral("COMPUTER ") + SystemInfo::computerName() + QStringLiteral("#0/2")};
    for (const QString& name : names)
        module.exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, PROCESS, STARTED, "
                                   "HEARTBEAT) VALUES ('%1', 'IZGUBLJENI', 7, 't%2', 'IZGUBLJENI, proces 7', "
                                   "'drug-zagon/drug-imenski-prostor/1', %3, %3)")
                        .arg(name)
                        .arg(name.size())
                        .arg(quiet));
    const Finished done = runProgram(module, shard(0, 2));
    EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
    // Both texts are needed: the first shows that it waited, the second that it then took the
    // locks over.
    EXPECT_TRUE(done.errors.contains(QStringLiteral("čakam, da jo ura baze spozna za mrtvo")) &&
                done.errors.contains(QStringLiteral("Prevzemam zaklep")))
        << done.errors.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = 0 AND STATE = 'DONE'")), 1);
    EXPECT_TRUE(module.select(QStringLiteral("SELECT * FROM RPT_LOCK")).isEmpty());
}

TEST_P(ShardedBatchTest, AShardThatIsNoShardRunsNothing) {
    // Each entry holds a start and the text that must appear in the error. The whole command line
    // is given, with module.arguments() written out, because this way of starting adds nothing to
    // it. The cases are an index past the last shard, no value, a value that is no shard, Slurm's
    // index 4 of 3, and a Job's index without the count.
    const QList<std::pair<ProgramStart, QString>> wrong = {
        {{module.arguments() + shard(3, 3)}, QStringLiteral("/SHARD \"3/3\"")},
        {{module.arguments() + kRun + QStringList{QStringLiteral("/SHARD")}}, QStringLiteral("/SHARD brez vrednosti")},
        {{module.arguments() + kRun + QStringList{QStringLiteral("/SHARD"), QStringLiteral("dva")}},
         QStringLiteral("/SHARD \"dva\"")},
        {{module.arguments() + kRun,
          {{QStringLiteral("SLURM_ARRAY_TASK_ID"), QStringLiteral("4")},
           {QStringLiteral("SLURM_ARRAY_TASK_COUNT"), QStringLiteral("3")}}},
         QStringLiteral("4/3")},
        {{module.arguments() + kRun, {{QStringLiteral("JOB_COMPLETION_INDEX"), QStringLiteral("1")}}},
         QStringLiteral("CRPRINT_SHARDS")},
    };
    for (const auto& [start, message] : wrong) {
        ProgramProcess process(module, start);
        const Finished done = process.wait();
        // Exit code 1: the same start would fail in the same way again.
        EXPECT_EQ(done.exitCode, 1) << start.arguments.join(u' ').toStdString();
        EXPECT_TRUE(done.errors.contains(message)) << done.errors.toStdString();
    }
    // A program that ignored a wrong shard would do all the contracts in each process, so not a
    // single row may have been written.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPTHST")), 0) << "never the whole run by mistake";

    // The Kubernetes form: the index from the Job, the count from the manifest's variable.
    for (int k = 0; k < 2; ++k) {
        // The command line has no /SHARD here; index and count come from the two variables. The
        // shards run one after the other, so the second closes the run.
        ProgramProcess process(module, ProgramStart{module.arguments() + kRun,
                                                    {{QStringLiteral("JOB_COMPLETION_INDEX"), QString::number(k)},
                                                     {QStringLiteral("CRPRINT_SHARDS"), QStringLiteral("2")}}});
        const Finished done = process.wait();
        EXPECT_EQ(done.exitCode, 0) << done.errors.toStdString();
        EXPECT_TRUE(done.errors.contains(QStringLiteral("Del obdelave %1/2").arg(k))) << done.errors.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL")), contracts);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = -1 AND STATE = 'CLOSED'")), 1);
}

// A shard held on a row by a history row of the same identity this test is still writing
// (PostgreSQL's row lock: the shard waits in its statement), there stopped as a scheduler stops it.
class StoppedShardTest : public ShardedBatchTest {};

TEST_P(StoppedShardTest, AShardStoppedBySigtermFinishesItsRowLetsGoOfItsLocksAndItsRerunCompletesTheRun) {
    // The row must be held before the shard starts, or the shard could pass it first.
    const int ofShard1 = holdShard1(QStringLiteral("2020-01-01"), QStringLiteral("2020-06-30"));
    // More than twelve, so that contracts are left after the tenth and the stop really cuts the
    // work short.
    ASSERT_GT(ofShard1, 12);
    ProgramProcess stopped(module, shard(1, 3));
    // The signal is sent only once the shard is waiting inside its statement, which fixes the
    // point where it is stopped.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shardHeld(); }, 60000));
    stopped.terminate();
    // Time for the signal to be taken in while the shard is still held. With the row let go first,
    // it could go on to further contracts.
    QTest::qWait(300);
    // Ends the hold, so that the statement can finish and the shard can act on the stop.
    module.database.db().rollback();
    const Finished done = stopped.wait();
    EXPECT_EQ(done.exitCode, 2) << done.errors.toStdString();
    EXPECT_TRUE(done.errors.contains(QStringLiteral("Zahteva za ustavitev (signal 15)")) &&
                done.errors.contains(QStringLiteral("User Canceled.")) &&
                done.errors.contains(QStringLiteral("Del 1/3 ni končan")))
        << done.errors.toStdString();
    EXPECT_TRUE(module.select(QStringLiteral("SELECT * FROM RPT_LOCK")).isEmpty()) << "its locks let go at once";
    const int stored = count(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL"));
    // Nine contracts lie before the held one and must be stored; fewer than all of them shows that
    // the shard did stop early.
    EXPECT_TRUE(stored >= 9 && stored < ofShard1) << stored;
    // Its state stays RUNNING, so the others do not take it for done and do not close the run.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = 1 AND STATE = 'RUNNING'")), 1);

    // Shard 1 comes last, so its rerun completes the rows and closes the run.
    for (int k : {0, 2, 1}) {
        const Finished next = runProgram(module, shard(k, 3));
        EXPECT_EQ(next.exitCode, 0) << next.errors.toStdString();
    }
    const int mails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY"));
    ASSERT_TRUE(server.waitForMessages(mails + 1));
    // Exact, unlike after a kill, where one repeat is allowed: the stopped shard finishes the row
    // it is on, with its mail.
    EXPECT_FALSE(server.waitForMessages(mails + 2, 500)) << "a stopped shard leaves no mail to go twice";
    expectTheWholeRunOnce();
    EXPECT_EQ(notifications().size(), 1);
}

// The hold rests on PostgreSQL's row locks and its list of blocking sessions. A class of its own
// lets these tests run there alone, while the others also run on SQLite.
INSTANTIATE_TEST_SUITE_P(Servers, StoppedShardTest, ::testing::Values(TestServer::PostgreSql),
                         [](const auto& info) { return testServerName(info.param).toStdString(); });

// The job array of deploy/slurm on the one-node cluster scripts/test starts, as a site submits it.
class SlurmBatchTest : public ShardedBatchTest {
protected:
    // Without a cluster the test ends here as skipped and its body does not run. With one, the
    // password is put into a file, as the script reads it from there.
    void SetUp() override {
        conf = qEnvironmentVariable("CRPRINT_TEST_SLURM_CONF");
        if (conf.isEmpty())
            GTEST_SKIP() << "no Slurm cluster: "
                         << qEnvironmentVariable("CRPRINT_TEST_SLURM_SKIP", QStringLiteral("scripts/test starts it"))
                                .toStdString();
        QFile password(logs.filePath(QStringLiteral("db-password")));
        ASSERT_TRUE(password.open(QIODevice::WriteOnly));
        password.write(module.database.password().toUtf8() + '\n');
        // Closed first, so the password is on disk before a task can read it.
        password.close();
        password.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // A Slurm command with the cluster's configuration; its standard output.
    QString slurm(const QString& program, const QStringList& arguments, int* exitCode = nullptr,
                  const QMap<QString, QString>& variables = {}) {
        // Starts from the test's own environment and lays the cluster's configuration and then
        // `variables` over it. Standard error follows standard output in the result, so when a
        // command fails its reason is in the returned text.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SLURM_CONF"), conf);
        for (auto it = variables.begin(); it != variables.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        // Ten minutes, because sbatch with --wait returns only when the whole array has ended.
        EXPECT_TRUE(process.waitForFinished(600000)) << program.toStdString();
        if (exitCode)
            *exitCode = process.exitCode();
        return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    }
    // The job array of the period from `day` to `dayTo`, three shards; its job id.
    QString submit(const QString& day, const QString& dayTo, bool wait, int* exitCode) {
        // sbatch hands its own environment on to the tasks by default, and so these reach the
        // script.
        const QMap<QString, QString> variables{
            {QStringLiteral("CRPRINT"), QStringLiteral(CRPRINT_BINARY)},
            {QStringLiteral("CRPRINT_HOME"), module.folder.path()},
            {QStringLiteral("CRPRINT_DB_PASSWORD_FILE"), logs.filePath(QStringLiteral("db-password"))},
            {QStringLiteral("CRPRINT_COMPUTER"), SystemInfo::computerName()},
            {QStringLiteral("CRPRINT_USER"), QStringLiteral("ana")},
            {QStringLiteral("CRPRINT_DB_USER"), module.database.user()},
            {QStringLiteral("CRPRINT_DB_DRIVER"), module.database.driverName()},
            {QStringLiteral("CRPRINT_DB_SERVER"), module.database.serverName()},
            {QStringLiteral("CRPRINT_RUN"), QStringLiteral("1")},
            {QStringLiteral("CRPRINT_LINES"), QStringLiteral("UL")},
            {QStringLiteral("CRPRINT_DAN"), day},
            {QStringLiteral("CRPRINT_DANDO"), dayTo}};
        // Options on the command line go before the #SBATCH lines of the script, so the array is 0
        // to 2 whatever the script says. Appending keeps the first attempt's log when a task is
        // requeued, which the test needs to see both attempts in one file; %a is the task's index.
        QStringList arguments{QStringLiteral("--parsable"), QStringLiteral("--array=0-2"),
                              QStringLiteral("--open-mode=append"),
                              QStringLiteral("--output=") + logs.filePath(QStringLiteral("task-%a.log"))};
        if (wait)
            arguments << QStringLiteral("--wait");
        const QString said = slurm(QStringLiteral("sbatch"),
                                   arguments << QStringLiteral(CRPRINT_SOURCE_DIR "/deploy/slurm/crprint-batch.sbatch"),
                                   exitCode, variables);
        // With --parsable the first line is the id, or the id and the cluster as in "17;name";
        // what stands before the semicolon is kept.
        return said.section(u'\n', 0, 0).section(u';', 0, 0).trimmed();
    }
    // Empty when the task has not written a log, so it can be used in a failure's message at any
    // time.
    QString taskLog(int task) const {
        QFile file(logs.filePath(QStringLiteral("task-%1.log").arg(task)));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    // Asks for one task as "17_1" and picks the value behind "field=". The word boundary keeps a
    // longer name that ends in the same letters from matching. Empty if the field is not shown.
    QString taskState(const QString& job, int task, const char* field) {
        const QString shown = slurm(QStringLiteral("scontrol"), {QStringLiteral("show"), QStringLiteral("job"),
                                                                 QStringLiteral("%1_%2").arg(job).arg(task)});
        return QRegularExpression(QStringLiteral("\\b%1=(\\S+)").arg(QString::fromLatin1(field)))
            .match(shown)
            .captured(1);
    }
    // Needed between two arrays: the names hold only the task's index and the logs are appended
    // to, so the first array's text would be found again in the second's.
    void clearLogs() {
        for (int task = 0; task < 3; ++task)
            QFile::remove(logs.filePath(QStringLiteral("task-%1.log").arg(task)));
    }

    QString conf;
    // Holds the password file as well as the tasks' logs.
    QTemporaryDir logs;
};

TEST_P(SlurmBatchTest, AJobArrayDoesTheRunOnceAndATaskKilledAndRequeuedCompletesItWithoutDoubles) {
    const auto contractsOf = [this](const char* from, const char* to) {
        return count(QStringLiteral("SELECT COUNT(*) FROM POG WHERE DAN BETWEEN '%1' AND '%2' AND SFDJV IN ('U', 'L')")
                         .arg(QString::fromLatin1(from), QString::fromLatin1(to)));
    };
    // Replaces the half year counted by the constructor, since this array is submitted for two
    // years; periodStart and periodEnd follow for the same reason.
    contracts = contractsOf("2019-01-01", "2020-12-31");
    ASSERT_GT(contracts, 200) << "a few hundred contracts";
    periodStart = QStringLiteral("2019-01-01");
    periodEnd = QStringLiteral("2020-12-31");
    int exitCode = -1;
    // Waits for the whole array, so the checks below see a finished run.
    const QString job = submit(QStringLiteral("01.01.2019"), QStringLiteral("31.12.2020"), true, &exitCode);
    EXPECT_EQ(exitCode, 0) << taskLog(0).toStdString() << taskLog(1).toStdString() << taskLog(2).toStdString();
    int closers = 0;
    for (int task = 0; task < 3; ++task) {
        // Slurm writes an exit code as code and signal; "0:0" is success without a signal.
        EXPECT_EQ(taskState(job, task, "ExitCode"), QStringLiteral("0:0")) << taskLog(task).toStdString();
        EXPECT_TRUE(taskLog(task).contains(QStringLiteral("Del obdelave %1/3 kot računalnik").arg(task)))
            << taskLog(task).toStdString();
        closers += taskLog(task).contains(QStringLiteral("ta del jo zaključi")) ? 1 : 0;
    }
    EXPECT_EQ(closers, 1);
    const int mails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY"));
    ASSERT_TRUE(server.waitForMessages(mails + 1));
    EXPECT_FALSE(server.waitForMessages(mails + 2, 500)) << "each mail once, one notification";
    expectTheWholeRunOnce();
    ASSERT_EQ(notifications().size(), 1);
    const QString page = TextCodec::fromAnsi(
        SmtpTestServer::bytes(SmtpTestServer::part(notifications().first(), QStringLiteral("text/html"))));
    EXPECT_TRUE(page.contains(QStringLiteral("Vsi deli (3): Vrstic: %1, generiranih: %1").arg(contracts)))
        << page.toStdString();

    // The next year; task 1 cancelled with its rows half done, then requeued. It is held on its
    // tenth contract by a history row of the same identity this test is still writing.
    clearLogs();
    // Handed-over rows and the first run's file are removed so that the second run's can be
    // counted alone. The stored statements and deliveries stay, and are therefore counted for both
    // runs at the end.
    module.exec(QStringLiteral("DELETE FROM RPT_HANDOVER"));
    for (const QString& file : printHouseFiles())
        QFile::remove(output.filePath(file));
    // Held before the array is submitted, so that task 1 cannot pass its tenth contract first.
    ASSERT_GT(holdShard1(QStringLiteral("2021-01-01"), QStringLiteral("2021-12-31")), 20);
    // Does not wait for the array: task 1 is to be cancelled while it runs.
    const QString second = submit(QStringLiteral("01.01.2021"), QStringLiteral("31.12.2021"), false, &exitCode);
    ASSERT_EQ(exitCode, 0) << second.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return shardHeld(); }, 120000))
        << taskLog(0).toStdString() << taskLog(1).toStdString() << taskLog(2).toStdString();
    const QString task1 = second + QStringLiteral("_1");
    slurm(QStringLiteral("scancel"), {task1});
    // Lets the waiting statement go, so the cancelled task can finish its row and act on the
    // signal.
    module.database.db().rollback();
    // Requeued once Slurm has it cancelled.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return taskState(second, 1, "JobState") == QStringLiteral("CANCELLED"); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Slurm can refuse a requeue for a moment while it is still clearing up the cancelled
            // task, so the command is repeated until it exits 0.
            int requeued = -1;
            slurm(QStringLiteral("scontrol"), {QStringLiteral("requeue"), task1}, &requeued);
            return requeued == 0;
        },
        60000));
    // A requeued task waits two minutes before it may start again: now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taskState(second, 1, "JobState") == QStringLiteral("PENDING"); }, 60000));
    // Only a pending task has a start time left to change, hence the wait for PENDING before it.
    slurm(QStringLiteral("scontrol"),
          {QStringLiteral("update"), QStringLiteral("JobId=") + task1, QStringLiteral("StartTime=now")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // With -h there is no heading, so an empty answer means that no task of the array is
            // waiting or running.
            return slurm(QStringLiteral("squeue"), {QStringLiteral("-h"), QStringLiteral("-j"), second}).isEmpty();
        },
        300000));
    for (int task = 0; task < 3; ++task)
        EXPECT_EQ(taskState(second, task, "ExitCode"), QStringLiteral("0:0")) << taskLog(task).toStdString();
    // Shows that task 1 was started a second time under the same job and did not just finish after
    // the cancel.
    EXPECT_EQ(taskState(second, 1, "Restarts"), QStringLiteral("1"));
    // scancel's SIGTERM: the row under way finished, the locks let go, so the requeued task starts at once.
    EXPECT_TRUE(taskLog(1).contains(QStringLiteral("CANCELLED")) &&
                taskLog(1).contains(QStringLiteral("Zahteva za ustavitev (signal 15)")) &&
                taskLog(1).contains(QStringLiteral("Del 1/3 ni končan")) &&
                taskLog(1).contains(QStringLiteral("attempt 2")))
        << taskLog(1).toStdString();

    // From the start of 2019 to the end of 2021, as the statements of both runs are in the table.
    contracts = contractsOf("2019-01-01", "2021-12-31");
    const int allMails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY"));
    // The deliveries of both runs and a notification for each.
    ASSERT_TRUE(server.waitForMessages(allMails + 2));
    QTest::qWait(500);
    EXPECT_EQ(notifications().size(), 2) << "one a run";
    EXPECT_EQ(statementIds().size(), allMails) << "every owed mail went, under its own Message-ID";
    // Two notifications and at most one repeated statement make allMails + 3.
    EXPECT_LE(server.messages().size(), allMails + 3) << "at most the mail the killed task had on the wire again";
    // The checks are written out from here because expectTheWholeRunOnce() assumes one run, while
    // here the statements cover three years and the handed-over rows only the last.
    ExpectEachStatementIsItsContracts(module, &server);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL")), contracts);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT IDPOG) FROM RPTHST")), contracts);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY WHERE STATE <> 'SENT'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_HANDOVER")), contractsOf("2021-01-01", "2021-12-31"));
    EXPECT_EQ(printHouseFiles().size(), 1);
    // One row for the run as a whole from each of the two arrays.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = -1 AND STATE = 'CLOSED'")), 2);
}

// Covers the tests of ShardedBatchTest itself; the classes derived from it have their own lists of
// servers, so their tests do not run on SQLite.
INSTANTIATE_TEST_SUITE_P(Servers, ShardedBatchTest, ::testing::Values(TestServer::Sqlite, TestServer::PostgreSql),
                         [](const auto& info) { return testServerName(info.param).toStdString(); });
// PostgreSQL alone, as a site runs it on many machines; named apart from the crossed-clock runs' choice.
INSTANTIATE_TEST_SUITE_P(Slurm, SlurmBatchTest, ::testing::Values(TestServer::PostgreSql),
                         [](const auto&) { return std::string("Cluster"); });

}  // namespace
