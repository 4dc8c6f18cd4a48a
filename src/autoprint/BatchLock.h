#pragma once

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class Database;

// What a batch holds while it runs: its computer (settings, key-table rows,
// PDF output file) and its run (key and day, on any computer), as rows of
// RPT_LOCK with the holder and a heartbeat. Each row is taken by a statement
// of its own, committed at once; a second batch is refused naming the holder,
// and a holder whose heartbeat went silent, or whose process on this computer
// is gone, is taken over. Released when the lock goes, never throwing.
class TBatchLock {
public:
    using Log = std::function<void(const QString& line)>;

    TBatchLock(Database& db, QString computer, Log log);
    ~TBatchLock();
    TBatchLock(const TBatchLock&) = delete;
    TBatchLock& operator=(const TBatchLock&) = delete;

    // Takes the lock or raises who holds it. `what` names it for a person.
    void Take(const QString& name, const QString& what);
    // The lock of this lock's computer (its settings, key rows, PDF output file).
    void TakeComputer() { Take(ComputerLock(m_computer), QStringLiteral("Računalnik ") + m_computer); }
    // Refreshes the heartbeat when it is due; raises when another process
    // took a lock over (it thought this one dead).
    void KeepAlive();
    void Release() noexcept;

    static QString ComputerLock(const QString& computer);
    static QString RunLock(qint64 run, const QDate& day, const QDate& dayTo);

    // A holder silent this long is taken for dead.
    static constexpr int kStaleSeconds = 300;
    static constexpr int kHeartbeatSeconds = 30;

private:
    void beat();

    Database& m_db;
    QString m_computer, m_token;
    qint64 m_pid;
    Log m_log;
    QStringList m_held;
    QString m_lost;
    QElapsedTimer m_sinceBeat;
    QTimer m_timer;  // beats while a long row waits with its events processed
};
