/*
 * Draws a number by reading the counter's row and moving it on only if it is still unchanged,
 * starting over otherwise.
 */
#include "NamedCounters.h"

#include "Data.h"
#include "SqlText.h"
#include "platform/Errors.h"

QString NextKey(const QString& name, bool consume) {
    Database& db = D->DB;
    const SqlParams key{{QStringLiteral("NAME"), name}};
    for (int attempt = 0;; ++attempt) {
        DataSet row = db.select(QStringLiteral("Select * From s_kljuci Where idkljuc = :NAME"), key);
        if (row.isEmpty()) {
            try {
                // The caller gets 1 from this call, so a consuming call stores 2 as the next value
                // and a mere look stores 1.
                db.execute(QStringLiteral(
                               "Insert into s_kljuci (idKljuc, stevec, Tip, Viden) values (:NAME, :STEVEC, '1', 0)"),
                           {{QStringLiteral("NAME"), name}, {QStringLiteral("STEVEC"), consume ? 2 : 1}});
                return QStringLiteral("1");
            } catch (const EDatabaseError&) {
                // An insert that keeps failing is no longer explained by another process, so its
                // error finally goes to the caller.
                if (attempt > 100)
                    throw;
                continue;  // another process created it first: read it again
            }
        }
        const qint64 n = row.fieldByName(QStringLiteral("stevec")).asInteger();
        if (consume) {
            // With 7 read, this sets 8 only where the row still holds 7; if no row changed, the
            // loop reads the counter afresh.
            const int changed =
                db.execute(QStringLiteral("Update s_kljuci Set stevec = :NEXT Where idkljuc = :NAME and stevec = :N"),
                           {{QStringLiteral("NEXT"), n + 1}, {QStringLiteral("NAME"), name}, {QStringLiteral("N"), n}});
            if (changed != 1)
                continue;  // drawn by another process in between
        }
        const QString prefix = row.fieldByName(QStringLiteral("Predpona")).asString();
        const QString suffix = row.fieldByName(QStringLiteral("Pripona")).asString();
        return prefix + QString::number(n) + suffix;
    }
}
