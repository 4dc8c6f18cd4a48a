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

UpdateOutcome UpdateChangedFields(const QString& table, const QString& keyColumn, const QVariant& key,
                                  const QList<FieldEdit>& fields) {
    QStringList set, still;
    SqlParams values{{QStringLiteral("KEY"), key}};
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const FieldEdit& f = fields[i];
        if (same(f.read, f.now))
            continue;
        set << QStringLiteral("%1 = :N%2").arg(f.column).arg(i);
        values.append({QStringLiteral("N%1").arg(i), f.now});
        if (isNothing(f.read)) {
            still << (f.read.metaType().id() == QMetaType::QString ? QStringLiteral("(%1 IS NULL OR %1 = '')")
                                                                   : QStringLiteral("%1 IS NULL"))
                         .arg(f.column);
        } else {
            still << QStringLiteral("%1 = :O%2").arg(f.column).arg(i);
            values.append({QStringLiteral("O%1").arg(i), f.read});
        }
    }
    if (set.isEmpty())
        return UpdateOutcome::NothingChanged;
    const int written =
        D->DB.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :KEY AND %4")
                          .arg(table, set.join(QStringLiteral(", ")), keyColumn, still.join(QStringLiteral(" AND "))),
                      values);
    return written == 1 ? UpdateOutcome::Written : UpdateOutcome::ChangedMeanwhile;
}
