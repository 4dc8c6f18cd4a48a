// A run split over many processes: the contract's shard as a pure function
// (the same on every machine, balanced), what the switch and the scheduler's
// variables ask for, and the rows of the run's shards in the database, where
// exactly one shard closes the run, on SQLite and PostgreSQL.
#include "autoprint/BatchShard.h"
#include "autoprint/ShardLedger.h"

#include "TestDataModule.h"

#include "platform/Errors.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Checks how a run is divided, from arithmetic to database rows. ShardOf is held to fixed values
// and to an even spread, and ResolveShard turns the switch text plus looked-up variables into a
// shard, the whole run, a status request or an EKymError. The ledger tests then play several
// shards in one process: each calls Begin, later Finish, then asks ClaimClosing, and the one that
// gets true adds up Totals and calls Closed. The shards share nothing but the rows stored under
// their run number, so the order of these calls decides the outcome.
TEST(BatchShardTest, AContractsShardIsFixedByItsKeyAndTheCount) {
    // Written down once: a contract never moves to another shard with the same count.
    EXPECT_EQ(TBatchShard::ShardOf(QStringLiteral("1001"), 3), 2);
    EXPECT_EQ(TBatchShard::ShardOf(QStringLiteral("10000000"), 3), 1);
    EXPECT_EQ(TBatchShard::ShardOf(QStringLiteral("10000001"), 7), 6);
    EXPECT_EQ(TBatchShard::ShardOf(QStringLiteral("ABC-17"), 4), 0);
    EXPECT_EQ(TBatchShard::ShardOf(QStringLiteral(" 0042 "), 5), TBatchShard::ShardOf(QStringLiteral("42"), 5))
        << "a key that is a number counts by its value";
    EXPECT_EQ(TBatchShard::ShardOf(QStringLiteral("1001"), 1), 0);
    // The range check guards callers that use the result as an index, as the next test does with
    // its list of sizes. ASSERT ends the test at the first bad key instead of reporting thousands.
    for (int count : {2, 3, 16})
        for (int contract = 0; contract < 1000; ++contract) {
            const int shard = TBatchShard::ShardOf(QString::number(contract), count);
            ASSERT_TRUE(shard >= 0 && shard < count);
            ASSERT_EQ(TBatchShard::ShardOf(QString::number(contract), count), shard);
        }
}

// The keys are consecutive numbers, so a hash that follows their pattern would show up as lopsided
// shards. With 16 shards the mean is 6250 and a shard may differ from it by 312.5. The keys are
// fixed, so a failure means the function changed, not bad luck.
TEST(BatchShardTest, HundredThousandContractsSplitEvenlyWithinFivePercent) {
    for (int count : {2, 3, 4, 7, 10, 16}) {
        QList<int> sizes(count, 0);
        for (qint64 contract = 10000000; contract < 10100000; ++contract)
            ++sizes[TBatchShard::ShardOf(QString::number(contract), count)];
        const double mean = 100000.0 / count;
        for (int shard = 0; shard < count; ++shard)
            EXPECT_NEAR(sizes[shard], mean, mean * 0.05) << "shard " << shard << " of " << count;
    }
}

// The index stays zero-based in both names, so shard 1 of 3 is the middle one. The mark goes
// before the extension, or at the end when there is none, which keeps shards from overwriting each
// other's file. An empty path stays empty rather than becoming a file called by the mark alone.
TEST(BatchShardTest, AShardsOwnOutputFileAndComputer) {
    const TBatchShard shard{1, 3};
    EXPECT_EQ(shard.OutputFile(QStringLiteral("/var/pdf/izpis.pdf")), QStringLiteral("/var/pdf/izpis.1of3.pdf"));
    EXPECT_EQ(shard.OutputFile(QStringLiteral("C:\\pdf\\izpis")), QStringLiteral("C:\\pdf\\izpis.1of3"));
    EXPECT_EQ(shard.OutputFile(QString()), QString());
    EXPECT_EQ(shard.Computer(QStringLiteral("BATCH")), QStringLiteral("BATCH#1/3"));
}

struct Asked {
    const char* switchText;
    QHash<QString, QString> variables;
    // The index is compared only when count is above 0; in the other rows its 0 is a filler.
    int index, count;  // count 0: the whole run; -1: refused
};

// A full index/count in the switch wins over the variables, and a bare number in it is only a
// count that still needs an index from the scheduler. That is why "8" with completion index 4
// gives 4 of 8, while "3" alone is refused. CRPRINT_SHARDS overrides the scheduler's own task
// count, and one shard of one is simply the whole run.
TEST(BatchShardTest, TheSwitchAndTheSchedulersVariablesNameTheShardOrAreRefused) {
    // Array ids need not start at 0 or be adjacent. Id 14 in 10 to 16 with step 2 gives index (14
    // - 10) / 2 = 2 and count (16 - 10) / 2 + 1 = 4. Without a step, id 7 in 5 to 8 gives 7 - 5 =
    // 2 of 4.
    const QList<Asked> cases = {
        {"", {}, 0, 0},
        {"1/3", {}, 1, 3},
        {" 0/1 ", {}, 0, 0},
        {"2/3", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "5"}}, 2, 3},
        {"", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 2, 3},
        {"", {{"SLURM_ARRAY_TASK_ID", "7"}, {"SLURM_ARRAY_TASK_MIN", "5"}, {"SLURM_ARRAY_TASK_MAX", "8"}}, 2, 4},
        {"",
         {{"SLURM_ARRAY_TASK_ID", "14"},
          {"SLURM_ARRAY_TASK_MIN", "10"},
          {"SLURM_ARRAY_TASK_MAX", "16"},
          {"SLURM_ARRAY_TASK_STEP", "2"}},
         2,
         4},
        {"", {{"SLURM_ARRAY_TASK_ID", "1"}, {"SLURM_ARRAY_TASK_COUNT", "3"}, {"CRPRINT_SHARDS", "4"}}, 1, 4},
        {"", {{"JOB_COMPLETION_INDEX", "4"}, {"CRPRINT_SHARDS", "8"}}, 4, 8},
        {"8", {{"JOB_COMPLETION_INDEX", "4"}}, 4, 8},
        {"", {{"SLURM_ARRAY_TASK_ID", "0"}, {"SLURM_ARRAY_TASK_COUNT", "1"}}, 0, 0},
        // refused: never the whole list by mistake
        {"3/3", {}, 0, -1},
        {"0/0", {}, 0, -1},
        {"-1/3", {}, 0, -1},
        {"x/3", {}, 0, -1},
        {"1/", {}, 0, -1},
        {"tri", {}, 0, -1},
        {"3", {}, 0, -1},
        {"", {{"CRPRINT_SHARDS", "3"}}, 0, -1},
        {"", {{"JOB_COMPLETION_INDEX", "1"}}, 0, -1},
        {"", {{"JOB_COMPLETION_INDEX", "3"}, {"CRPRINT_SHARDS", "3"}}, 0, -1},
        {"", {{"JOB_COMPLETION_INDEX", "a"}, {"CRPRINT_SHARDS", "3"}}, 0, -1},
        {"", {{"JOB_COMPLETION_INDEX", "1"}, {"CRPRINT_SHARDS", "drei"}}, 0, -1},
        {"", {{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, 0, -1},
        {"", {{"SLURM_ARRAY_TASK_ID", "3"}}, 0, -1},
        {"", {{"SLURM_ARRAY_TASK_ID", "13"}, {"SLURM_ARRAY_TASK_MIN", "10"}, {"SLURM_ARRAY_TASK_STEP", "2"}}, 0, -1},
    };
    for (const Asked& asked : cases) {
        // Variables come through this function, so the cases neither read nor alter the real
        // process environment. A name the row does not list yields an empty string, which stands
        // for an unset variable.
        const auto environment = [&asked](const char* name) {
            return asked.variables.value(QString::fromLatin1(name));
        };
        const QString described = QString::fromLatin1(asked.switchText) + QStringLiteral(" with ") +
                                  QStringList(asked.variables.keys()).join(u',');
        if (asked.count < 0) {
            try {
                ResolveShard(QString::fromLatin1(asked.switchText), environment);
                // Records the failure without leaving the loop, so the remaining rows are still
                // tried.
                ADD_FAILURE() << "taken: " << described.toStdString();
            } catch (const EKymError& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("del"))) << e.message().toStdString();
            }
            continue;
        }
        const TShardChoice choice = ResolveShard(QString::fromLatin1(asked.switchText), environment);
        EXPECT_FALSE(choice.status);
        if (asked.count == 0) {
            EXPECT_FALSE(choice.shard) << described.toStdString();
            continue;
        }
        // Must be ASSERT, because the next lines dereference the shard.
        ASSERT_TRUE(choice.shard) << described.toStdString();
        EXPECT_EQ(choice.shard->index, asked.index) << described.toStdString();
        EXPECT_EQ(choice.shard->count, asked.count) << described.toStdString();
    }
    EXPECT_TRUE(ResolveShard(QStringLiteral("Status"), [](const char*) { return QString(); }).status);
}

class ShardLedgerTest : public OnBothDataModules {};

TEST_P(ShardLedgerTest, TheLastShardToFinishClosesTheRunOnceWhateverTheOrder) {
    start();
    Database& db = D->DB;
    const QDate day(2024, 3, 31);
    // Orders in which three shards finish and ask: each time exactly one closes the run.
    const QList<QList<std::pair<int, char>>> orders = {
        {{0, 'f'}, {0, 'c'}, {1, 'f'}, {1, 'c'}, {2, 'f'}, {2, 'c'}},
        {{0, 'f'}, {1, 'f'}, {2, 'f'}, {2, 'c'}, {1, 'c'}, {0, 'c'}},
        {{2, 'f'}, {1, 'f'}, {1, 'c'}, {0, 'f'}, {2, 'c'}, {0, 'c'}},
    };
    for (int o = 0; o < orders.size(); ++o) {
        // Each order gets its own run number, since the rows of the earlier orders are still in
        // the database.
        const qint64 run = 100 + o;
        QList<TShardLedger> shards;
        for (int k = 0; k < 3; ++k) {
            shards.append(TShardLedger(db, run, day, TBatchShard{k, 3}));
            shards.last().Begin(QStringLiteral("BATCH#%1/3").arg(k));
        }
        // The test counts closers but does not prescribe which shard it is. In the third order
        // shard 1 asks while shard 0 is unfinished and must be turned away; shards 2 and 0 both
        // ask after the last finish, and just one of them may get true.
        int closers = 0, closer = -1;
        for (const auto& [shard, step] : orders[o]) {
            if (step == 'f')
                shards[shard].Finish(0, {10 + shard, 10 + shard, 0, 0, shard, 0, 0});
            else if (shards[shard].ClaimClosing()) {
                ++closers;
                closer = shard;
            }
        }
        EXPECT_EQ(closers, 1) << "order " << o;
        // The closer's rerun (its process killed while closing) still closes; the others never.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(shards[k].ClaimClosing(), k == closer) << "order " << o << ", shard " << k;
        // The sums of what the shards passed to Finish: 10 + 11 + 12 = 33 rows and 0 + 1 + 2 = 3
        // mails.
        const TShardLedger::Counts totals = shards[closer].Totals();
        EXPECT_EQ(totals.rows, 33);
        EXPECT_EQ(totals.mailsSent, 3);
        // Until this call the closer may repeat its claim; afterwards even the closer is turned
        // away.
        shards[closer].Closed(totals);
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(shards[k].ClaimClosing()) << "closed: nobody closes again";
        bool closed = false;
        const QStringList status = TShardLedger::StatusLines(db, run, day, &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(status.size(), 5) << status.join(u'\n').toStdString();
        EXPECT_TRUE(status.join(u'\n').contains(QStringLiteral("zaključena (del %1)").arg(closer)))
            << status.join(u'\n').toStdString();
        EXPECT_TRUE(status.join(u'\n').contains(QStringLiteral("vrstic: 33, generiranih: 33")))
            << status.join(u'\n').toStdString();
    }

    // A shard started again (its process killed) is running, and the run waits for it.
    TShardLedger first(db, 200, day, TBatchShard{0, 2}), second(db, 200, day, TBatchShard{1, 2});
    first.Begin(QStringLiteral("A"));
    second.Begin(QStringLiteral("B"));
    second.Finish(0, {});
    first.Finish(2, {});
    // Beginning again takes back the finished state and counts a second attempt, so the run is
    // open although both shards had finished once.
    first.Begin(QStringLiteral("A"));
    EXPECT_FALSE(second.ClaimClosing()) << "shard 0 runs again";
    // Starts as true so that the false below can only come from the call.
    bool closed = true;
    const QStringList status = TShardLedger::StatusLines(db, 200, day, &closed);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(status.join(u'\n').contains(QStringLiteral("Del 0/2: teče, računalnik A, poskusov 2")))
        << status.join(u'\n').toStdString();
    first.Finish(0, {});
    // The second shard finished long ago and is not asked again; the restarted one closes the run
    // in its place.
    EXPECT_TRUE(first.ClaimClosing());
    EXPECT_FALSE(TShardLedger::StatusLines(db, 201, day, &closed).isEmpty());
    EXPECT_FALSE(closed) << "no shards at all is not a closed run";
}

CRPRINT_ON_BOTH_DATA_MODULES(ShardLedgerTest);

}  // namespace
