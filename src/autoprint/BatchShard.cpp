/*
 * Decides which part of a run this process does and which contracts belong to it. ResolveShard
 * takes the index and count from the switch first and fills what is lacking from the environment,
 * and checked tests the pair before it becomes a TBatchShard. Contradictory or incomplete input
 * raises an error instead of falling back to the whole list. ShardOf then maps a contract to its
 * shard by a hash alone, so processes need not talk to each other to agree on the split.
 */
#include "BatchShard.h"

#include "platform/Errors.h"

#include <QFileInfo>

namespace {

// A whole number of the switch or a variable, or nothing.
std::optional<qint64> number(const QString& text) {
    bool ok = false;
    // Empty text, "1.5" and numbers too large for 64 bits give nothing. Negative numbers pass here
    // and are left to the range checks.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

[[noreturn]] void refuse(const QString& what, const QString& value) {
    throw EKymError(
        QStringLiteral("%1 \"%2\" ne pove dela obdelave: pričakujem k/N z 0 <= k < N (na primer /SHARD 0/3).")
            .arg(what, value));
}

// An unset variable is refused like a malformed one, so callers test the optional ones for
// emptiness first.
qint64 variable(const Environment& environment, const char* name) {
    const QString text = environment(name);
    const std::optional<qint64> value = number(text);
    if (!value)
        refuse(QString::fromLatin1(name), text);
    return *value;
}

TBatchShard checked(qint64 index, qint64 count, const QString& what, const QString& value) {
    // Compared as 64-bit values before the narrowing to int, so a huge number is refused rather
    // than wrapped into range.
    if (count < 1 || count > 100000 || index < 0 || index >= count)
        refuse(what, value);
    return TBatchShard{int(index), int(count)};
}

// The scheduler's index of this process and the count it implies (0: none).
std::optional<std::pair<qint64, qint64>> schedulerIndex(const Environment& environment) {
    // This variable wins over the SLURM ones. It brings no count, hence the 0; the switch or
    // CRPRINT_SHARDS must supply it.
    if (!environment("JOB_COMPLETION_INDEX").isEmpty())
        return std::pair<qint64, qint64>{variable(environment, "JOB_COMPLETION_INDEX"), 0};
    if (environment("SLURM_ARRAY_TASK_ID").isEmpty())
        return std::nullopt;
    const qint64 id = variable(environment, "SLURM_ARRAY_TASK_ID");
    const bool hasMin = !environment("SLURM_ARRAY_TASK_MIN").isEmpty();
    const qint64 min = hasMin ? variable(environment, "SLURM_ARRAY_TASK_MIN") : 0;
    const qint64 step =
        environment("SLURM_ARRAY_TASK_STEP").isEmpty() ? 1 : variable(environment, "SLURM_ARRAY_TASK_STEP");
    // The step is tested first, which keeps zero out of the remainder. With minimum 1 and step 3
    // the ids 1, 4 and 7 are valid, and 5 is refused.
    if (step < 1 || (id - min) % step != 0)
        refuse(QStringLiteral("SLURM_ARRAY_TASK_ID"), environment("SLURM_ARRAY_TASK_ID"));
    // Minimum 1, maximum 7 and step 3 give (7 - 1) / 3 + 1 = 3 shards, and id 4 becomes index 1.
    // Without a count or both limits it stays 0, unknown.
    qint64 count = 0;
    if (!environment("SLURM_ARRAY_TASK_COUNT").isEmpty())
        count = variable(environment, "SLURM_ARRAY_TASK_COUNT");
    else if (hasMin && !environment("SLURM_ARRAY_TASK_MAX").isEmpty())
        count = (variable(environment, "SLURM_ARRAY_TASK_MAX") - min) / step + 1;
    return std::pair<qint64, qint64>{(id - min) / step, count};
}

TShardChoice oneOf(const TBatchShard& shard) {
    TShardChoice choice;
    if (shard.count > 1)
        choice.shard = shard;
    return choice;
}

}  // namespace

int TBatchShard::ShardOf(const QString& contract, int count) {
    // Also keeps a zero count out of the remainder at the end.
    if (count <= 1)
        return 0;
    // A key that is a number counts by its value ("0042" and "42" are one contract).
    const QString trimmed = contract.trimmed();
    const std::optional<qint64> value = number(trimmed);
    const QByteArray key = value ? QByteArray::number(*value) : trimmed.toUtf8();
    // Any change to the key's form or to these steps moves contracts to other shards, so processes
    // sharing a run must compute it alike. Unsigned arithmetic wraps the same way everywhere, and
    // the quint8 cast removes the difference between signed and unsigned char.
    quint64 hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : key) {
        hash ^= quint8(c);
        hash *= 1099511628211ULL;
    }
    // splitmix64's finaliser spreads neighbouring keys over every shard
    hash ^= hash >> 30;
    hash *= 0xbf58476d1ce4e5b9ULL;
    hash ^= hash >> 27;
    hash *= 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    return int(hash % quint64(count));
}

QString TBatchShard::OutputFile(const QString& file) const {
    if (file.isEmpty())
        return file;
    const QFileInfo info(file);
    // Written with "of" because the slash of Text() would separate folders. Only the last suffix
    // is split off: "a.b.pdf" becomes "a.b.0of3.pdf" for shard 0 of 3.
    const QString tag = QStringLiteral("%1of%2").arg(index).arg(count);
    const QString folder = file.left(file.size() - info.fileName().size());
    return folder + info.completeBaseName() + u'.' + tag + (info.suffix().isEmpty() ? QString() : u'.' + info.suffix());
}

TShardChoice ResolveShard(const QString& switchText, const Environment& environment) {
    const QString given = switchText.trimmed();
    if (given.compare(QStringLiteral("status"), Qt::CaseInsensitive) == 0) {
        TShardChoice choice;
        choice.status = true;
        return choice;
    }
    const QString countText = environment("CRPRINT_SHARDS").trimmed();
    // A full "k/N" settles the matter and the environment's count and index are ignored.
    if (given.contains(u'/')) {
        const std::optional<qint64> index = number(given.section(u'/', 0, 0));
        // The second section runs to the end of the text, so "1/3/5" leaves "3/5", which is no
        // number and is refused.
        const std::optional<qint64> count = number(given.section(u'/', 1));
        if (!index || !count)
            refuse(QStringLiteral("/SHARD"), given);
        return oneOf(checked(*index, *count, QStringLiteral("/SHARD"), given));
    }
    std::optional<qint64> count;
    // Remember where the count came from, for the error text below.
    QString countFrom = QStringLiteral("/SHARD"), countValue = given;
    if (!given.isEmpty()) {
        count = number(given);
        if (!count)
            refuse(QStringLiteral("/SHARD"), given);
    } else if (!countText.isEmpty()) {
        count = number(countText);
        countFrom = QStringLiteral("CRPRINT_SHARDS");
        countValue = countText;
        if (!count)
            refuse(countFrom, countValue);
    }
    const std::optional<std::pair<qint64, qint64>> scheduled = schedulerIndex(environment);
    if (!scheduled) {
        // A count without an index is an error, since each of the N processes would otherwise run
        // the whole list.
        if (count)
            throw EKymError(QStringLiteral("%1 %2 brez indeksa dela: ni ne /SHARD k/N ne SLURM_ARRAY_TASK_ID ne "
                                           "JOB_COMPLETION_INDEX.")
                                .arg(countFrom, countValue));
        return {};
    }
    // The scheduler's own count comes last: "/SHARD 8" in an array of 4 tasks splits the run into
    // 8.
    if (!count && scheduled->second > 0)
        count = scheduled->second;
    if (!count)
        throw EKymError(QStringLiteral("Indeks dela %1 brez števila delov: nastavite /SHARD N ali CRPRINT_SHARDS.")
                            .arg(scheduled->first));
    // An index from the scheduler can still be out of range: index 3 with "/SHARD 3" is refused as
    // "3/3".
    return oneOf(checked(scheduled->first, *count, QStringLiteral("Del"),
                         QStringLiteral("%1/%2").arg(scheduled->first).arg(*count)));
}

TShardChoice ResolveShard(const QString& switchText) {
    // An unset variable reads as empty text, so unset and empty mean the same throughout.
    return ResolveShard(switchText, [](const char* name) { return qEnvironmentVariable(name); });
}
