/*
 * Holds named locks as rows of RPT_LOCK, so that two batches do not work on the same thing at
 * once. Take inserts a row, or reads the holder and then waits, refuses or takes over, and notes
 * the name in m_held. From then on the timer, KeepAlive and Fence all go through refreshHeld,
 * where the number of rows updated under our token shows whether the locks are still ours. A loss
 * is kept in m_lost and is final: KeepAlive and Fence raise it, while the timer only records it.
 * FencedWrites ties Fence to the database's transactions, and Release deletes the rows still
 * carrying our token.
 */
#include "BatchLock.h"

#include "core/ComputerHold.h"
#include "core/Database.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/Processes.h"
#include "platform/Regional.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimeZone>
#include <QUuid>

namespace {

// A missing entry, text that is no number, zero and negative values all give the fallback: "abc"
// fails the conversion, "-5" fails the test above zero.
int iniSeconds(const char* key, int fallback) {
    const IniFile ini(AppPaths::programFolder() + QStringLiteral("AutoPrint.ini"));
    bool number = false;
    const int seconds = ini.readString(QStringLiteral("Zaklep"), QString::fromLatin1(key)).trimmed().toInt(&number);
    return number && seconds > 0 ? seconds : fallback;
}

}  // namespace

TBatchLock::TBatchLock(Database& db, QString computer, Log log)
    : m_db(db),
      m_computer(std::move(computer)),
      m_token(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_pid(QCoreApplication::applicationPid()),
      m_log(std::move(log)) {
    m_process = Processes::identity(m_pid);
    m_heartbeatSeconds = iniSeconds("UtripSekund", kHeartbeatSeconds);
    // Needs the heartbeat read just before it. With UtripSekund at 120 and no TisinaSekund the
    // result is max(300, 360) = 360, so a live holder may miss a beat or two without being taken
    // for dead.
    m_staleSeconds = std::max(iniSeconds("TisinaSekund", kStaleSeconds), 3 * m_heartbeatSeconds);
    m_timer.setInterval(m_heartbeatSeconds * 1000);
    m_timer.callOnTimeout([this] {
        if (!m_db.inTransaction())  // never inside another statement's transaction
            beat();
    });
}

TBatchLock::~TBatchLock() { Release(); }

QString TBatchLock::ServerTimeText(const QDateTime& utc) {
    if (!utc.isValid())
        return QStringLiteral("-");
    // The date and time are relabelled as UTC, not converted, whatever zone the value claims to
    // have. A stored 10:00 shows as 11:00 where local time is one hour ahead.
    const QDateTime local = QDateTime(utc.date(), utc.time(), QTimeZone::utc()).toLocalTime();
    return Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY HH:NN:SS"), local);
}

QString TBatchLock::ComputerLock(const QString& computer) { return ComputerLockName(computer); }

// Named by the day the history keys the run's rows by (a period's last day),
// so runs that would write the same history rows exclude each other.
QString TBatchLock::RunLock(qint64 run, const QDate& day, const QDate& dayTo, const QString& shard) {
    // A period from 2024-01-01 to 2024-01-31 of run 7 gives "RUN 7 2024-01-31", the same name as a
    // run of that last day alone.
    return QStringLiteral("RUN %1 %2").arg(run).arg((dayTo.isValid() ? dayTo : day).toString(Qt::ISODate)) +
           (shard.isEmpty() ? QString() : QStringLiteral(" SHARD ") + shard);
}

// The INSERT itself is the test for a free lock; its failure leads to reading who holds the row. A
// name already held here is refused as well while its heartbeat is fresh, because our own process
// never counts as gone.
void TBatchLock::Take(const QString& name, const QString& what, bool waitWhileQuiet) {
    const QString holder = QStringLiteral("%1, proces %2").arg(m_computer).arg(m_pid);
    const QString now = m_db.dialect().serverUtcTime();
    const SqlParams mine{{QStringLiteral("LOCKNAME"), name}, {QStringLiteral("COMPUTER"), m_computer},
                         {QStringLiteral("PID"), m_pid},     {QStringLiteral("TOKEN"), m_token},
                         {QStringLiteral("HOLDER"), holder}, {QStringLiteral("PROCESS"), m_process}};
    bool waited = false;
    // An attempt is used up only when the row vanished after the failed insert or another taker
    // was quicker; waiting for a quiet holder does not count.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            m_db.execute(QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, PROCESS, "
                                        "STARTED, HEARTBEAT) VALUES (:LOCKNAME, :COMPUTER, :PID, :TOKEN, :HOLDER, "
                                        ":PROCESS, ") +
                             now + QStringLiteral(", ") + now + u')',
                         mine);
        } catch (const EDatabaseError&) {
            // Silence by the server's clock alone, in the statement that reads the holder.
            const QString silentSince = QStringLiteral("(HEARTBEAT IS NULL OR HEARTBEAT < ") +
                                        m_db.dialect().serverUtcTimeBefore(m_staleSeconds) + u')';
            // Two heartbeats missed: a holder that may be dead (its machine lost), not yet by the clock.
            const QString quietSince = QStringLiteral("(HEARTBEAT IS NULL OR HEARTBEAT < ") +
                                       m_db.dialect().serverUtcTimeBefore(2 * m_heartbeatSeconds) + u')';
            // With the default settings QUIET turns 1 after 60 seconds without a heartbeat and
            // SILENT after 300. The silence spans at least three heartbeats, so a silent holder is
            // a quiet one too.
            const DataSet held = m_db.select(
                QStringLiteral("SELECT COMPUTER, PID, TOKEN, HOLDER, PROCESS, STARTED, HEARTBEAT, CASE WHEN ") +
                    silentSince + QStringLiteral(" THEN 1 ELSE 0 END AS SILENT, CASE WHEN ") + quietSince +
                    QStringLiteral(" THEN 1 ELSE 0 END AS QUIET FROM RPT_LOCK WHERE LOCKNAME = :LOCKNAME"),
                {{QStringLiteral("LOCKNAME"), name}});
            if (held.isEmpty()) {
                // The first two times the insert is simply tried again. On the third, the bare
                // rethrow passes on the INSERT's own exception, as this is still its handler.
                if (attempt == 2)
                    throw;  // not a clash: the database's own reason
                continue;   // let go meanwhile
            }
            const QString computer = held.textAt(0, QStringLiteral("COMPUTER"));
            const qint64 pid = held.fieldByName(QStringLiteral("PID")).asInteger();
            const QString process = held.textAt(0, QStringLiteral("PROCESS"));
            const QDateTime started = held.fieldByName(QStringLiteral("STARTED")).asDateTime();
            const QDateTime heartbeat = held.fieldByName(QStringLiteral("HEARTBEAT")).asDateTime();
            // Where the holder's process id means what it meant (this boot, this process namespace)
            // the process tells: gone, or its id now another's. The asker itself is alive. Elsewhere
            // (another machine, another container) only the server's clock tells.
            bool gone = false;
            // If the row has an identity but ours could not be determined, neither branch applies:
            // gone stays false and the clock decides.
            if (!process.isEmpty() && !m_process.isEmpty() &&
                Processes::placeOf(process) == Processes::placeOf(m_process))
                gone = process != m_process && Processes::identity(pid) != process;
            else if (process.isEmpty() && computer.compare(m_computer, Qt::CaseInsensitive) == 0)
                gone = pid != m_pid && !Processes::isRunning(pid);  // a row of an older program
            const bool silent = held.fieldByName(QStringLiteral("SILENT")).asInteger() == 1;
            const QString who = QStringLiteral("računalnik %1, proces %2, začeto %3, zadnji znak %4")
                                    .arg(computer)
                                    .arg(pid)
                                    .arg(ServerTimeText(started), ServerTimeText(heartbeat));
            // Applies only between the two limits, 60 to 300 seconds by default. A holder that
            // beats again clears QUIET, and the next round ends in the refusal below.
            if (!gone && !silent && waitWhileQuiet && held.fieldByName(QStringLiteral("QUIET")).asInteger() == 1) {
                // Its own predecessor, killed with its machine: waited for until the server's clock says it is dead.
                if (!waited && m_log)
                    m_log(QStringLiteral("Zaklep \"%1\" drži obdelava, ki molči (%2); čakam, da jo ura baze spozna za "
                                         "mrtvo (%3 s).")
                              .arg(what, who)
                              .arg(m_staleSeconds));
                waited = true;
                QElapsedTimer pause;
                pause.start();
                // At most five seconds pass between two looks at the row. Events are processed
                // meanwhile, so the timer can keep beating for locks this object already holds.
                while (pause.elapsed() < std::min(m_heartbeatSeconds, 5) * 1000LL) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
                    QThread::msleep(100);
                }
                // Cancels the loop's increment, so a wait of several minutes still leaves the
                // attempts for real clashes.
                --attempt;
                continue;
            }
            // Locks taken earlier by this object stay held after the refusal, until Release or the
            // destructor.
            if (!gone && !silent)
                throw ELockHeld(
                    QStringLiteral("%1 je že v obdelavi (%2). Druga obdelava se ne začne, dokler prva ne konča.")
                        .arg(what, who));
            // Taken over only from the holder just read: of two that try, one wins.
            const int taken =
                m_db.execute(QStringLiteral("UPDATE RPT_LOCK SET COMPUTER = :COMPUTER, PID = :PID, TOKEN = :TOKEN, "
                                            "HOLDER = :HOLDER, PROCESS = :PROCESS, STARTED = ") +
                                 now + QStringLiteral(", HEARTBEAT = ") + now +
                                 QStringLiteral(" WHERE LOCKNAME = :LOCKNAME AND TOKEN = :OLDTOKEN") +
                                 (gone ? QString() : QStringLiteral(" AND ") + silentSince),
                             mine + SqlParams{{QStringLiteral("OLDTOKEN"), held.textAt(0, QStringLiteral("TOKEN"))}});
            // No row changed means that another taker replaced the token, or that a silent holder
            // beat again after it was read. The next attempt starts from the insert and judges the
            // new state.
            if (taken != 1)
                continue;
            if (m_log)
                m_log(QStringLiteral("Prevzemam zaklep \"%1\" obdelave, ki ne teče več (%2).").arg(what, who));
        }
        // Reached by a fresh insert and by a takeover alike; only now do the name and its
        // heartbeat count as ours.
        m_held << name;
        m_sinceBeat.start();
        m_timer.start();
        return;
    }
    // Reached when the takeover of the third attempt changed no row either.
    throw ELockHeld(QStringLiteral("%1 je že v obdelavi; zaklepa ni mogoče dobiti.").arg(what));
}

// Serves the text of an error already on its way, so an EKymError from this query becomes part of
// that text instead of replacing it.
QString TBatchLock::holderNow(const QString& name) const {
    try {
        const DataSet row =
            m_db.select(QStringLiteral("SELECT HOLDER, STARTED FROM RPT_LOCK WHERE LOCKNAME = :LOCKNAME"),
                        {{QStringLiteral("LOCKNAME"), name}});
        if (row.isEmpty())
            return QStringLiteral("nihče ga ne drži več");
        return QStringLiteral("prevzel ga je %1 ob %2")
            .arg(row.textAt(0, QStringLiteral("HOLDER")),
                 ServerTimeText(row.fieldByName(QStringLiteral("STARTED")).asDateTime()));
    } catch (const EKymError& e) {
        return e.message();
    }
}

QString TBatchLock::lostMessage(const QString& name) const {
    return QStringLiteral("Zaklep \"%1\" ni več naš (%2); obdelava se ustavi in ne zapiše ničesar več.")
        .arg(name, holderNow(name));
}

void TBatchLock::lost(const QString& name) {
    // The first message is kept, so later calls name the holder found when the loss was noticed.
    if (m_lost.isEmpty())
        m_lost = lostMessage(name);
    throw ELockLost(m_lost);
}

void TBatchLock::Fence() {
    if (!m_lost.isEmpty())
        throw ELockLost(m_lost);
    // Without a lock there is nothing to prove and the transaction may write. It also keeps
    // refreshHeld from building an empty IN list.
    if (m_held.isEmpty())
        return;
    // Refreshing the heartbeats proves the token: one row for each lock held. The
    // rows stay locked by the caller's transaction until it ends, so no taker
    // comes between the proof and the writes.
    if (const QString name = refreshHeld(); !name.isEmpty())
        lost(name);
}

// Needs at least one held lock. The names are bound as :L0, :L1 and so on; with two locks held and
// one row updated, the second query finds which of them is missing.
QString TBatchLock::refreshHeld() {
    SqlParams params{{QStringLiteral("TOKEN"), m_token}};
    QStringList names;
    for (qsizetype i = 0; i < m_held.size(); ++i) {
        names << QStringLiteral(":L%1").arg(i);
        params.append({QStringLiteral("L%1").arg(i), m_held[i]});
    }
    const int refreshed = m_db.execute(
        QStringLiteral("UPDATE RPT_LOCK SET HEARTBEAT = ") + m_db.dialect().serverUtcTime() +
            QStringLiteral(" WHERE TOKEN = :TOKEN AND LOCKNAME IN (") + names.join(QStringLiteral(", ")) + u')',
        params);
    // Restarted by Fence's refresh too, so KeepAlive does not beat again right after a
    // transaction. If the UPDATE throws, the clock runs on and the next KeepAlive tries again.
    m_sinceBeat.start();
    if (refreshed == m_held.size())
        return {};
    const DataSet ours = m_db.select(QStringLiteral("SELECT LOCKNAME FROM RPT_LOCK WHERE TOKEN = :TOKEN"),
                                     {{QStringLiteral("TOKEN"), m_token}});
    for (const QString& name : std::as_const(m_held)) {
        bool kept = false;
        for (int r = 0; r < ours.recordCount() && !kept; ++r)
            kept = ours.textAt(r, QStringLiteral("LOCKNAME")) == name;
        if (!kept)
            return name;
    }
    // The count fell short although the names all read back as ours; this is still reported as a
    // loss rather than passed over.
    return m_held.first();
}

// Does not throw ELockLost, since the timer calls it from event processing. The loss waits in
// m_lost for the next KeepAlive or Fence.
void TBatchLock::beat() {
    try {
        if (const QString name = refreshHeld(); !name.isEmpty() && m_lost.isEmpty())
            m_lost = lostMessage(name);
    } catch (const EKymError&) {
        // the next row's statements will tell whether the database is gone
    }
}

void TBatchLock::KeepAlive() {
    if (!m_held.isEmpty() && m_sinceBeat.isValid() && m_sinceBeat.elapsed() >= m_heartbeatSeconds * 1000LL)
        beat();
    // Tested even when no beat was due, which is how a loss found by the timer reaches the run.
    if (!m_lost.isEmpty())
        throw ELockLost(m_lost);
}

// The token in the DELETE spares a row that another process has taken over. m_lost is left set, so
// Fence and KeepAlive keep refusing afterwards. A second call, as from the destructor, finds no
// names and does nothing.
void TBatchLock::Release() noexcept {
    m_timer.stop();
    for (const QString& name : std::as_const(m_held)) {
        try {
            m_db.execute(QStringLiteral("DELETE FROM RPT_LOCK WHERE LOCKNAME = :LOCKNAME AND TOKEN = :TOKEN"),
                         {{QStringLiteral("LOCKNAME"), name}, {QStringLiteral("TOKEN"), m_token}});
        } catch (const EKymError& e) {
            // A lock left behind is taken over by the next batch; the run's own error stands.
            try {
                // The log function may throw too, and an exception leaving this noexcept method
                // would end the program.
                if (m_log)
                    m_log(QStringLiteral("Zaklepa \"%1\" ni mogoče sprostiti: %2").arg(name, e.message()));
            } catch (...) {}
        } catch (...) {}
    }
    m_held.clear();
}

FencedWrites::FencedWrites(Database& db, TBatchLock& lock) : m_db(db) {
    // The lock is captured by reference and must outlive this object.
    m_db.setTransactionFence([&lock] { lock.Fence(); });
}

// Sets an empty fence, not one that was there before, so these objects should not be nested on one
// database.
FencedWrites::~FencedWrites() { m_db.setTransactionFence({}); }
