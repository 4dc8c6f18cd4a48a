// libFuzzer target: the batch's choice of a shard, from "/SHARD"'s text and
// the scheduler's variables (one a line: the switch, then SLURM_ARRAY_TASK_ID,
// SLURM_ARRAY_TASK_COUNT, SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_MAX,
// SLURM_ARRAY_TASK_STEP, JOB_COMPLETION_INDEX, CRPRINT_SHARDS). Any input is
// either refused with the program's error or a shard k of N with 0 <= k < N;
// a contract falls to exactly one shard of N, the same every time.
#include "autoprint/BatchShard.h"
#include "platform/Errors.h"

#include <QHash>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

const char* const kVariables[] = {"SLURM_ARRAY_TASK_ID",  "SLURM_ARRAY_TASK_COUNT", "SLURM_ARRAY_TASK_MIN",
                                  "SLURM_ARRAY_TASK_MAX", "SLURM_ARRAY_TASK_STEP",  "JOB_COMPLETION_INDEX",
                                  "CRPRINT_SHARDS"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)).split(u'\n');
    QHash<QString, QString> environment;
    for (qsizetype i = 1; i < lines.size() && i <= qsizetype(std::size(kVariables)); ++i)
        if (!lines[i].isEmpty())
            environment.insert(QString::fromLatin1(kVariables[i - 1]), lines[i]);
    const Environment read = [&environment](const char* name) { return environment.value(QString::fromLatin1(name)); };
    try {
        const TShardChoice choice = ResolveShard(lines.value(0), read);
        if (!choice.shard)
            return 0;
        const TBatchShard& shard = *choice.shard;
        check(shard.count >= 1 && shard.index >= 0 && shard.index < shard.count);
        const QString contract = lines.value(0) + lines.value(1);
        const int of = TBatchShard::ShardOf(contract, shard.count);
        check(of >= 0 && of < shard.count && of == TBatchShard::ShardOf(contract, shard.count));
    } catch (const EKymError&) {
        // refused with the program's own message
    }
    return 0;
}
