#pragma once

#include "BatchShard.h"

#include <QDateTime>
#include <QStringList>

#include "core/Database.h"

// The rows of a sharded run in RPT_SHARD: one a shard (SHARD 0 .. N-1: its
// computer, state RUNNING or DONE, exit code, attempts, start and end by the
// server's clock, its counts) and the run's own (SHARD -1: OPEN, CLOSING by
// the shard named in CLOSER, CLOSED). The shard that finds every shard done
// claims the run's row in one statement: of two finishing at once one claims
// it, and one always does. Only that shard (or its rerun) closes the run.
class TShardLedger {
public:
    struct Counts {
        int rows = 0, generated = 0, skipped = 0, failed = 0;
        int mailsSent = 0, mailsFailed = 0, mailsOwed = 0;
    };

    TShardLedger(Database& db, qint64 run, const QDate& day, const TBatchShard& shard);

    // The shard starts (again): RUNNING, one attempt more; the run's row made when missing.
    void Begin(const QString& computer);
    // The shard went through its rows: DONE with its exit code and counts.
    void Finish(int exitCode, const Counts& counts);
    // True when this shard closes the run: every shard is done and the run's
    // row is now (or, left by this shard's killed predecessor, still) CLOSING by it.
    bool ClaimClosing();
    // Whether the run is closed already (its file made, its notification sent).
    bool RunClosed() const;
    // The run closed: its totals on its row.
    void Closed(const Counts& totals);
    // The sums of every shard's counts.
    Counts Totals() const;
    // One line a shard, for the closing log.
    QStringList ShardLines() const;

    // The rows of a run's day for an operator ("/SHARD status"); `closed` is
    // set when every listed run is closed.
    static QStringList StatusLines(Database& db, qint64 run, const QDate& day, bool* closed);

    static constexpr int kRunRow = -1;

private:
    SqlParams key(int shard) const;
    static QString keyCondition();
    static QStringList shardLines(const DataSet& rows);

    Database& m_db;
    qint64 m_run;
    QDate m_day;
    TBatchShard m_shard;
};
