#pragma once

#include <QString>

#include <functional>
#include <optional>

// One shard of a run that many processes share: shard `index` of `count`
// takes the work-list rows whose contract falls to it. The split is a pure
// function of the contract, so a contract is in the same shard on every
// machine and in every rerun with the same count.
struct TBatchShard {
    int index = 0;
    int count = 1;

    // The shard (0 .. count-1) of a contract's key; the same on every platform.
    static int ShardOf(const QString& contract, int count);
    bool Takes(const QString& contract) const { return ShardOf(contract, count) == index; }
    // "1/3", as the switch is written.
    QString Text() const { return QStringLiteral("%1/%2").arg(index).arg(count); }
    // The computer a shard works as: its own key rows, locks and output file.
    QString Computer(const QString& computer) const { return computer + u'#' + Text(); }
    // The shard's own output file beside the computer's: "izpis.pdf" -> "izpis.1of3.pdf".
    QString OutputFile(const QString& file) const;
};

// What "/SHARD" and the scheduler's variables ask of a batch.
struct TShardChoice {
    std::optional<TBatchShard> shard;  // none: the whole run in this process
    bool status = false;               // "/SHARD status": the run's shards listed, nothing run
};

// From the switch's text (empty: not given) and the environment: "k/N";
// "N" with the index from the scheduler; "status"; without the switch
// SLURM_ARRAY_TASK_ID (with SLURM_ARRAY_TASK_COUNT or _MIN/_MAX, and _STEP)
// or JOB_COMPLETION_INDEX (with CRPRINT_SHARDS). CRPRINT_SHARDS gives the
// count where the switch does not. A count of 1 is the whole run. A value that
// is no shard raises EKymError: never a run of the whole list by mistake.
using Environment = std::function<QString(const char* name)>;
TShardChoice ResolveShard(const QString& switchText, const Environment& environment);
TShardChoice ResolveShard(const QString& switchText);  // the process's environment
