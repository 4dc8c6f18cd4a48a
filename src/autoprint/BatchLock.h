#pragma once

#include "platform/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <stdexcept>

class Database;

// The run no longer holds a lock it held: another process took it over (it
// thought this one dead). Not an EKymError, so no handler of a row's failure
// takes it for one: the run stops, writing nothing more.
class ELockLost : public std::runtime_error {
public:
    explicit ELockLost(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The lock is held by a live holder: a later run will find it free.
CRPRINT_ERROR_CLASS(ELockHeld, EKymError);

// What a batch holds while it runs: its computer (settings, key-table rows,
// PDF output file) and its run (key and day, on any computer), as rows of
// RPT_LOCK with the holder, a token and a heartbeat. Each row is taken by a
// statement of its own, committed at once; a second batch is refused naming
// the holder. Every time in the rows is the database server's clock, written
// by the statement and compared with the server's clock: a holder is dead when
// its heartbeat is silent by that clock, or when it ran on this computer's boot
// and its process (id and start) is gone. While the lock is held, Fence() in a
// transaction proves the token still holds before the transaction writes.
class TBatchLock {
public:
    using Log = std::function<void(const QString& line)>;

    TBatchLock(Database& db, QString computer, Log log);
    ~TBatchLock();
    TBatchLock(const TBatchLock&) = delete;
    TBatchLock& operator=(const TBatchLock&) = delete;

    // Takes the lock or raises who holds it. `what` names it for a person.
    // `waitWhileQuiet`: a holder that has missed two heartbeats (a shard's own
    // predecessor on a machine that was lost) is waited for until it is dead
    // by the server's clock and taken over, or until it beats again and refuses.
    void Take(const QString& name, const QString& what, bool waitWhileQuiet = false);
    // The lock of this lock's computer (its settings, key rows, PDF output file).
    void TakeComputer(bool waitWhileQuiet = false) {
        Take(ComputerLock(m_computer), QStringLiteral("Računalnik ") + m_computer, waitWhileQuiet);
    }
    // Refreshes the heartbeat when it is due; raises ELockLost when another
    // process took a lock over.
    void KeepAlive();
    // In the caller's transaction: every lock still this one's, or ELockLost
    // naming who holds it now.
    void Fence();
    void Release() noexcept;
    bool holds() const { return !m_held.isEmpty(); }

    static QString ComputerLock(const QString& computer);
    // A sharded run's shards are locked each on its own ("RUN 1 2024-01-31 SHARD 0/3").
    static QString RunLock(qint64 run, const QDate& day, const QDate& dayTo, const QString& shard = {});
    // A time of the server's clock (UTC) as the program's zone shows it; "-" for none.
    static QString ServerTimeText(const QDateTime& utc);

    // A holder silent this long (by the server's clock) is taken for dead, and
    // the heartbeat's period; AutoPrint.ini, section [Zaklep], TisinaSekund and
    // UtripSekund, change them (the silence is at least three heartbeats).
    static constexpr int kStaleSeconds = 300;
    static constexpr int kHeartbeatSeconds = 30;
    int staleSeconds() const { return m_staleSeconds; }

private:
    void beat();
    // Refreshes the heartbeat of every lock held in one statement; the name of
    // one no longer ours, or an empty text.
    QString refreshHeld();
    QString holderNow(const QString& name) const;
    QString lostMessage(const QString& name) const;
    [[noreturn]] void lost(const QString& name);

    Database& m_db;
    QString m_computer, m_token, m_process;
    qint64 m_pid;
    int m_staleSeconds = kStaleSeconds, m_heartbeatSeconds = kHeartbeatSeconds;
    Log m_log;
    QStringList m_held;
    QString m_lost;
    QElapsedTimer m_sinceBeat;
    QTimer m_timer;  // beats while a long row waits with its events processed
};

// While it lives, every transaction of the database first proves that the lock
// still holds (TBatchLock::Fence); a run that lost it writes nothing more.
class FencedWrites {
public:
    FencedWrites(Database& db, TBatchLock& lock);
    ~FencedWrites();
    FencedWrites(const FencedWrites&) = delete;
    FencedWrites& operator=(const FencedWrites&) = delete;

private:
    Database& m_db;
};
