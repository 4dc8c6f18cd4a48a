#include "NamedCounters.h"

#include "Data.h"
#include "SqlText.h"
#include "platform/Errors.h"

#include <QRandomGenerator>
#include <QThread>

#include <limits>

namespace {

// The counter's row and the value drawn from it (at least `atLeast`), the
// counter moved past it when `consume`; a counter that is not there is made.
// The draw is a conditional update: a value another process drew meanwhile
// is drawn again after a short wait of its own, growing.
std::pair<qint64, DataSet> draw(const QString& name, qint64 atLeast, bool consume) {
    Database& db = D->DB;
    const SqlParams key{{QStringLiteral("NAME"), name}};
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0)
            QThread::usleep(QRandomGenerator::global()->bounded(quint32(100 * qMin(attempt, 100))));
        DataSet row = db.select(QStringLiteral("Select * From s_kljuci Where idkljuc = :NAME"), key);
        if (row.isEmpty()) {
            const qint64 first = qMax<qint64>(atLeast, 1);  // a new counter starts at 1
            try {
                db.execute(QStringLiteral(
                               "Insert into s_kljuci (idKljuc, stevec, Tip, Viden) values (:NAME, :STEVEC, '1', 0)"),
                           {{QStringLiteral("NAME"), name}, {QStringLiteral("STEVEC"), consume ? first + 1 : first}});
                return {first, db.select(QStringLiteral("Select * From s_kljuci Where idkljuc = :NAME"), key)};
            } catch (const EDatabaseError&) {
                if (attempt > 100)
                    throw;
                continue;  // another process created it first: read it again
            }
        }
        const qint64 stored = row.fieldByName(QStringLiteral("stevec")).asInteger();
        const qint64 n = qMax(stored, atLeast);
        if (consume) {
            const int changed = db.execute(
                QStringLiteral("Update s_kljuci Set stevec = :NEXT Where idkljuc = :NAME and stevec = :N"),
                {{QStringLiteral("NEXT"), n + 1}, {QStringLiteral("NAME"), name}, {QStringLiteral("N"), stored}});
            if (changed != 1) {
                if (attempt > 1000)
                    throw EKymError(QStringLiteral("Števca %1 ni mogoče povečati.").arg(name));
                continue;  // drawn by another process in between
            }
        }
        return {n, row};
    }
}

}  // namespace

QString NextKey(const QString& name, bool consume) {
    const auto [n, row] = draw(name, std::numeric_limits<qint64>::min(), consume);
    const QString prefix = row.isEmpty() ? QString() : row.fieldByName(QStringLiteral("Predpona")).asString();
    const QString suffix = row.isEmpty() ? QString() : row.fieldByName(QStringLiteral("Pripona")).asString();
    return prefix + QString::number(n) + suffix;
}

qint64 DrawCounter(const QString& name, qint64 atLeast) { return draw(name, atLeast, true).first; }
