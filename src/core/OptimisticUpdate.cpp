/*
 * Saves an edited row by sending only the fields whose read and new values differ, in one
 * parameterised UPDATE. The cautious save also puts each changed field's read value into the WHERE
 * clause, so the check and the write are a single statement; the overwriting save matches on the
 * key alone. The number of rows touched then becomes the result.
 */
#include "OptimisticUpdate.h"

#include "Data.h"

namespace {

bool isNothing(const QVariant& value) { return value.isNull() || value.toString().isEmpty(); }

bool same(const QVariant& a, const QVariant& b) {
    if (isNothing(a) || isNothing(b))
        return isNothing(a) && isNothing(b);
    return a.toString() == b.toString();
}

}  // namespace

namespace {

// The UPDATE of the changed fields; with `stillAsRead` only where each is as it was read. -1: nothing to write.
int writeChanged(const QString& table, const QString& keyColumn, const QVariant& key, const QList<FieldEdit>& fields,
                 bool stillAsRead) {
    QStringList set, still{keyColumn + QStringLiteral(" = :KEY")};
    SqlParams values{{QStringLiteral("KEY"), key}};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FieldEdit& f = fields[i];
        if (same(f.read, f.now))
            continue;
        // Parameters are numbered by the field's position in the list: unchanged fields leave
        // gaps, but N2 and O2 belong to the same field.
        set << QStringLiteral("%1 = :N%2").arg(f.column).arg(i);
        values.append({QStringLiteral("N%1").arg(i), f.now});
        if (!stillAsRead) {
            continue;
        } else if (isNothing(f.read)) {
            // A text read as nothing may be stored as NULL or as '', so both must match; other
            // kinds are tested for NULL alone.
            still << (f.read.metaType().id() == QMetaType::QString ? QStringLiteral("(%1 IS NULL OR %1 = '')")
                                                                   : QStringLiteral("%1 IS NULL"))
                         .arg(f.column);
        } else {
            still << QStringLiteral("%1 = :O%2").arg(f.column).arg(i);
            values.append({QStringLiteral("O%1").arg(i), f.read});
        }
    }
    if (set.isEmpty())
        return -1;
    return D->DB.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                             .arg(table, set.join(QStringLiteral(", ")), still.join(QStringLiteral(" AND "))),
                         values);
}

}  // namespace

UpdateOutcome UpdateChangedFields(const QString& table, const QString& keyColumn, const QVariant& key,
                                  const QList<FieldEdit>& fields) {
    const int written = writeChanged(table, keyColumn, key, fields, true);
    // Zero rows also covers a row deleted meanwhile, since its key then matches nothing.
    return written < 0    ? UpdateOutcome::NothingChanged
           : written == 1 ? UpdateOutcome::Written
                          : UpdateOutcome::ChangedMeanwhile;
}

bool OverwriteChangedFields(const QString& table, const QString& keyColumn, const QVariant& key,
                            const QList<FieldEdit>& fields) {
    // Nothing to write (-1) counts as success here.
    return writeChanged(table, keyColumn, key, fields, false) != 0;
}

bool SameFieldValue(const QVariant& a, const QVariant& b) { return same(a, b); }
