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

#include "platform/SystemInfo.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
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

QStringList shard(int k, int n) {
    return kRun + QStringList{QStringLiteral("/SHARD"), QStringLiteral("%1/%2").arg(k).arg(n)};
}

class ShardedBatchTest : public ::testing::TestWithParam<TestServer> {
protected:
    ShardedBatchTest() : module(GetParam()) {
        InstallDemo(module);
        InstallFirm(module, 0.01);
        setting(QStringLiteral("PDFFile"), output.filePath(QStringLiteral("izpis.pdf")));
        setting(QStringLiteral("PDFPath"), output.filePath(QStringLiteral("Arhiv")));
        setting(QStringLiteral("crystalexport"), QStringLiteral("D"));
        setting(QStringLiteral("zunanjetiskanje"), QStringLiteral("D"));
        setting(QStringLiteral("vrstatiskanja"), QStringLiteral("XEROX"));
        setting(QStringLiteral("datotekatiskanja"), output.filePath(QStringLiteral("tisk_%YYYY%%MM%%DD%.txt")));
        setting(QStringLiteral("title"), QStringLiteral("Kym d.d."));
        setting(QStringLiteral("email"), QStringLiteral("izpisi@kym.example"));
        setting(QStringLiteral("smtp"), server.hostSetting());
        setting(QStringLiteral("porocilo_sendemail"), QStringLiteral("D"));
        setting(QStringLiteral("porocilo_email"), QStringLiteral("nadzor@kym.example"));
        contracts = module
                        .select(QStringLiteral("SELECT * FROM POG WHERE DAN BETWEEN '2020-01-01' AND '2020-06-30' "
                                               "AND SFDJV IN ('U', 'L')"))
                        .recordCount();
    }
    void setting(const QString& name, const QString& value) {
        module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')")
                        .arg(SystemInfo::computerName(), name, value));
    }
    int count(const QString& sql) { return int(module.select(sql).field(0).asInteger()); }
    QList<QJsonObject> notifications() const {
        QList<QJsonObject> found;
        for (const QJsonObject& mail : server.messages())
            if (mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Subject")).toString() ==
                QStringLiteral("KYM auto printing system"))
                found << mail;
        return found;
    }
    QStringList printHouseFiles() const {
        return QDir(output.path()).entryList({QStringLiteral("tisk_*.txt")}, QDir::Files);
    }
    // Every contract stored once with its own statement, its mail once, every row handed over once.
    void expectTheWholeRunOnce() {
        ExpectEachStatementIsItsContracts(module, &server);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL")), contracts);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT IDPOG) FROM RPTHST")), contracts);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY WHERE STATE <> 'SENT'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_HANDOVER")), contracts);
        const QStringList files = printHouseFiles();
        ASSERT_EQ(files.size(), 1) << files.join(u' ').toStdString();
        QFile file(output.filePath(files.first()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList records = TextCodec::fromAnsi(file.readAll()).split(QStringLiteral("\r\n"));
        const int paper =
            count(QStringLiteral("SELECT COUNT(*) FROM POG p WHERE p.DAN BETWEEN '2020-01-01' AND "
                                 "'2020-06-30' AND p.SFDJV IN ('U', 'L') AND NOT EXISTS (SELECT 1 FROM "
                                 "RPT_POG r WHERE r.IDPOG = p.IDPOG AND r.IDREPORT = 1 AND r.NAVODILO = "
                                 "'POSTA_NE' AND r.AKT = 'D')"));
        EXPECT_EQ(records.filter(QRegularExpression(QStringLiteral("^01;"))).size(), paper)
            << "an address block a contract that goes by paper";
    }

    SmtpTestServer server;
    TestDataModule module;
    QTemporaryDir output;
    int contracts = 0;
};

TEST_P(ShardedBatchTest, ThreeShardsTogetherDoTheRunOnceAndTheLastOfThemClosesIt) {
    ASSERT_GT(contracts, 30);
    QList<Finished> done;
    {
        std::vector<std::unique_ptr<ProgramProcess>> shards;
        for (int k = 0; k < 3; ++k)
            shards.push_back(std::make_unique<ProgramProcess>(module, shard(k, 3)));
        for (auto& process : shards)
            done << process->wait();
    }
    int closers = 0;
    for (const Finished& shardRun : done) {
        EXPECT_EQ(shardRun.exitCode, 0) << shardRun.errors.toStdString();
        closers += shardRun.errors.contains(QStringLiteral("ta del jo zaključi")) ? 1 : 0;
    }
    EXPECT_EQ(closers, 1) << "one shard closes the run";
    const int mails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY"));
    ASSERT_GT(mails, 0);
    ASSERT_TRUE(server.waitForMessages(mails + 1));
    EXPECT_FALSE(server.waitForMessages(mails + 2, 500)) << "each mail once, one notification";
    QStringList recipients = server.recipients();
    EXPECT_EQ(recipients.size(), QSet<QString>(recipients.begin(), recipients.end()).size());
    expectTheWholeRunOnce();

    const QList<QJsonObject> told = notifications();
    ASSERT_EQ(told.size(), 1);
    const QString page =
        TextCodec::fromAnsi(SmtpTestServer::bytes(SmtpTestServer::part(told.first(), QStringLiteral("text/html"))));
    EXPECT_TRUE(page.contains(QStringLiteral("Vsi deli (3): Vrstic: %1, generiranih: %1, že shranjenih: 0, neuspelih: "
                                             "0; pošte poslane: %2, neuspele: 0, še dolgovane: 0")
                                  .arg(contracts)
                                  .arg(mails)))
        << page.toStdString();
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD >= 0 AND STATE = 'DONE' AND EXITCODE = 0")),
        3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPT_SHARD WHERE SHARD = -1 AND STATE = 'CLOSED'")), 1);
    EXPECT_TRUE(module.select(QStringLiteral("SELECT * FROM RPT_LOCK")).isEmpty()) << "no lock left behind";

    const Finished status = runProgram(module, kRun + QStringList{QStringLiteral("/SHARD"), QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0) << status.errors.toStdString();
    EXPECT_TRUE(status.output.contains(QStringLiteral("Obdelava v 3 delih: zaključena")) &&
                status.output.contains(QStringLiteral("Del 2/3: končan, izhod 0")) &&
                status.output.contains(QStringLiteral("vrstic: %1, generiranih: %1").arg(contracts)))
        << status.output.toStdString();

    // A shard run again the next morning finds its rows done and tells nobody again.
    const Finished again = runProgram(module, shard(1, 3));
    EXPECT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_FALSE(server.waitForMessages(mails + 2, 500));
    EXPECT_EQ(printHouseFiles().size(), 1);
}

TEST_P(ShardedBatchTest, AShardHeldOrKilledHoldsOnlyItselfAndTheRunClosesWhenItIsDone) {
    // Shard 1 is held by a live batch elsewhere: it alone is refused, the others go on.
    module.exec(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                               "VALUES ('RUN 1 2020-06-30 SHARD 1/3', 'DRUGI', 1, 't', 'DRUGI, proces 1', %1, %1)")
                    .arg(GetParam() == TestServer::Sqlite
                             ? QStringLiteral("datetime('now')")
                             : QStringLiteral("(CURRENT_TIMESTAMP(0) AT TIME ZONE 'UTC')")));
    const Finished refused = runProgram(module, shard(1, 3));
    EXPECT_EQ(refused.exitCode, 2) << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("del 1/3 je že v obdelavi"))) << refused.errors.toStdString();
    module.exec(QStringLiteral("DELETE FROM RPT_LOCK"));

    // Shard 1 killed on its way, its PDFs half done.
    {
        ProgramProcess killed(module, shard(1, 3));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return count(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL")) >= 3; },
            60000));
        killed.kill();
    }
    for (int k : {0, 2}) {
        const Finished other = runProgram(module, shard(k, 3));
        EXPECT_EQ(other.exitCode, 0) << other.errors.toStdString();
        EXPECT_TRUE(other.errors.contains(QStringLiteral("obdelavo zaključi zadnji"))) << other.errors.toStdString();
    }
    EXPECT_TRUE(printHouseFiles().isEmpty()) << "shard 1 is not done";
    EXPECT_TRUE(notifications().isEmpty());
    const Finished waiting = runProgram(module, kRun + QStringList{QStringLiteral("/SHARD"), QStringLiteral("status")});
    EXPECT_EQ(waiting.exitCode, 2);
    EXPECT_TRUE(waiting.output.contains(QStringLiteral("Del 1/3: teče"))) << waiting.output.toStdString();

    // As the scheduler runs it again: it takes its lock over, completes its rows and closes the run.
    const Finished rerun = runProgram(module, shard(1, 3));
    EXPECT_EQ(rerun.exitCode, 0) << rerun.errors.toStdString();
    EXPECT_TRUE(rerun.errors.contains(QStringLiteral("Prevzemam zaklep")) &&
                rerun.errors.contains(QStringLiteral("ta del jo zaključi")))
        << rerun.errors.toStdString();
    const int mails = count(QStringLiteral("SELECT COUNT(*) FROM RPT_DELIVERY"));
    ASSERT_TRUE(server.waitForMessages(mails + 1));
    QTest::qWait(300);
    EXPECT_EQ(notifications().size(), 1);
    QSet<QString> ids;
    for (const QJsonObject& mail : server.messages())
        ids << mail.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Message-ID")).toString();
    EXPECT_EQ(ids.size(), mails + 1) << "every owed mail went, under its own Message-ID";
    EXPECT_LE(server.messages().size(), mails + 2) << "at most the mail the killed shard had on the wire again";
    expectTheWholeRunOnce();
    EXPECT_EQ(count(QStringLiteral("SELECT ATTEMPTS FROM RPT_SHARD WHERE SHARD = 1")), 2);
}

TEST_P(ShardedBatchTest, AShardThatIsNoShardRunsNothing) {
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
        EXPECT_EQ(done.exitCode, 1) << start.arguments.join(u' ').toStdString();
        EXPECT_TRUE(done.errors.contains(message)) << done.errors.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM RPTHST")), 0) << "never the whole run by mistake";

    // The Kubernetes form: the index from the Job, the count from the manifest's variable.
    for (int k = 0; k < 2; ++k) {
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

INSTANTIATE_TEST_SUITE_P(Servers, ShardedBatchTest, ::testing::Values(TestServer::Sqlite, TestServer::PostgreSql),
                         [](const auto& info) { return testServerName(info.param).toStdString(); });

}  // namespace
