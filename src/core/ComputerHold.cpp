/*
 * Tells whether a computer is held, by a row of RPT_LOCK with a recent heartbeat. The direct read
 * and the SQL condition share one freshness test, so they agree on what counts as held.
 */
#include "ComputerHold.h"

#include "Database.h"

QString ComputerLockName(const QString& computer) { return QStringLiteral("COMPUTER ") + computer; }

namespace {

// With 300 seconds, a heartbeat 301 seconds old no longer counts.
QString fresh(const Database& db, int staleSeconds) {
    return QStringLiteral("HEARTBEAT >= ") + db.dialect().serverUtcTimeBefore(staleSeconds);
}

}  // namespace

QString LiveComputerHolder(const Database& db, const QString& computer, int staleSeconds) {
    const DataSet held = db.select(
        QStringLiteral("SELECT HOLDER FROM RPT_LOCK WHERE LOCKNAME = :LOCKNAME AND ") + fresh(db, staleSeconds),
        {{QStringLiteral("LOCKNAME"), ComputerLockName(computer)}});
    return held.isEmpty() ? QString() : held.textAt(0, QStringLiteral("HOLDER"));
}

QString NoLiveComputerHolder(const Database& db, int staleSeconds) {
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM RPT_LOCK WHERE LOCKNAME = :HOLDLOCK AND ") +
           fresh(db, staleSeconds) + u')';
}
