#include "BatchLock.h"

#include "core/Database.h"
#include "platform/Errors.h"
#include "platform/Processes.h"
#include "platform/Regional.h"

#include <QCoreApplication>
#include <QUuid>

namespace {

QString timeText(const QDateTime& moment) {
    return Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY HH:NN:SS"), moment);
}

}  // namespace

TBatchLock::TBatchLock(Database& db, QString computer, Log log)
    : m_db(db),
      m_computer(std::move(computer)),
      m_token(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_pid(QCoreApplication::applicationPid()),
      m_log(std::move(log)) {
    m_timer.setInterval(kHeartbeatSeconds * 1000);
    m_timer.callOnTimeout([this] {
        if (!m_db.inTransaction())  // never inside another statement's transaction
            beat();
    });
}

TBatchLock::~TBatchLock() { Release(); }

QString TBatchLock::ComputerLock(const QString& computer) { return QStringLiteral("COMPUTER ") + computer; }

QString TBatchLock::RunLock(qint64 run, const QDate& day, const QDate& dayTo) {
    QString name = QStringLiteral("RUN %1 %2").arg(run).arg(day.toString(Qt::ISODate));
    if (dayTo.isValid())
        name += u' ' + dayTo.toString(Qt::ISODate);
    return name;
}

void TBatchLock::Take(const QString& name, const QString& what) {
    const QString holder = QStringLiteral("%1, proces %2").arg(m_computer).arg(m_pid);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDateTime now = QDateTime::currentDateTime();
        const SqlParams mine{{QStringLiteral("LOCKNAME"), name}, {QStringLiteral("COMPUTER"), m_computer},
                             {QStringLiteral("PID"), m_pid},     {QStringLiteral("TOKEN"), m_token},
                             {QStringLiteral("HOLDER"), holder}, {QStringLiteral("STARTED"), now},
                             {QStringLiteral("HEARTBEAT"), now}};
        try {
            m_db.execute(
                QStringLiteral("INSERT INTO RPT_LOCK (LOCKNAME, COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT) "
                               "VALUES (:LOCKNAME, :COMPUTER, :PID, :TOKEN, :HOLDER, :STARTED, :HEARTBEAT)"),
                mine);
        } catch (const EDatabaseError& refused) {
            const DataSet held = m_db.select(
                QStringLiteral(
                    "SELECT COMPUTER, PID, TOKEN, HOLDER, STARTED, HEARTBEAT FROM RPT_LOCK WHERE LOCKNAME = :LOCKNAME"),
                {{QStringLiteral("LOCKNAME"), name}});
            if (held.isEmpty()) {
                if (attempt == 2)
                    throw;  // not a clash: the database's own reason
                continue;   // let go meanwhile
            }
            const QString computer = held.textAt(0, QStringLiteral("COMPUTER"));
            const qint64 pid = held.fieldByName(QStringLiteral("PID")).asInteger();
            const QDateTime started = held.fieldByName(QStringLiteral("STARTED")).asDateTime();
            const QDateTime heartbeat = held.fieldByName(QStringLiteral("HEARTBEAT")).asDateTime();
            const bool here = computer.compare(m_computer, Qt::CaseInsensitive) == 0;
            const bool gone = here && (pid == m_pid || !Processes::isRunning(pid));
            const bool silent = !heartbeat.isValid() || heartbeat.secsTo(now) > kStaleSeconds;
            const QString who = QStringLiteral("računalnik %1, proces %2, začeto %3, zadnji znak %4")
                                    .arg(computer)
                                    .arg(pid)
                                    .arg(timeText(started), timeText(heartbeat));
            if (!gone && !silent)
                throw EKymError(
                    QStringLiteral("%1 je že v obdelavi (%2). Druga obdelava se ne začne, dokler prva ne konča.")
                        .arg(what, who));
            // Taken over only from the holder just read: of two that try, one wins.
            const int taken = m_db.execute(
                QStringLiteral(
                    "UPDATE RPT_LOCK SET COMPUTER = :COMPUTER, PID = :PID, TOKEN = :TOKEN, HOLDER = :HOLDER, "
                    "STARTED = :STARTED, HEARTBEAT = :HEARTBEAT WHERE LOCKNAME = :LOCKNAME AND TOKEN = :OLDTOKEN"),
                mine + SqlParams{{QStringLiteral("OLDTOKEN"), held.textAt(0, QStringLiteral("TOKEN"))}});
            if (taken != 1)
                continue;
            if (m_log)
                m_log(QStringLiteral("Prevzemam zaklep \"%1\" obdelave, ki ne teče več (%2).").arg(what, who));
        }
        m_held << name;
        m_sinceBeat.start();
        m_timer.start();
        return;
    }
    throw EKymError(QStringLiteral("%1 je že v obdelavi; zaklepa ni mogoče dobiti.").arg(what));
}

void TBatchLock::beat() {
    const QDateTime now = QDateTime::currentDateTime();
    try {
        for (const QString& name : std::as_const(m_held))
            if (m_db.execute(
                    QStringLiteral(
                        "UPDATE RPT_LOCK SET HEARTBEAT = :HEARTBEAT WHERE LOCKNAME = :LOCKNAME AND TOKEN = :TOKEN"),
                    {{QStringLiteral("HEARTBEAT"), now},
                     {QStringLiteral("LOCKNAME"), name},
                     {QStringLiteral("TOKEN"), m_token}}) != 1 &&
                m_lost.isEmpty())
                m_lost = QStringLiteral("Zaklep \"%1\" je prevzel drug proces; obdelava se ustavi.").arg(name);
        m_sinceBeat.start();
    } catch (const EKymError&) {
        // the next row's statements will tell whether the database is gone
    }
}

void TBatchLock::KeepAlive() {
    if (!m_held.isEmpty() && m_sinceBeat.isValid() && m_sinceBeat.elapsed() >= kHeartbeatSeconds * 1000LL)
        beat();
    if (!m_lost.isEmpty())
        throw EKymError(m_lost);
}

void TBatchLock::Release() noexcept {
    m_timer.stop();
    for (const QString& name : std::as_const(m_held)) {
        try {
            m_db.execute(QStringLiteral("DELETE FROM RPT_LOCK WHERE LOCKNAME = :LOCKNAME AND TOKEN = :TOKEN"),
                         {{QStringLiteral("LOCKNAME"), name}, {QStringLiteral("TOKEN"), m_token}});
        } catch (const EKymError& e) {
            // A lock left behind is taken over by the next batch; the run's own error stands.
            try {
                if (m_log)
                    m_log(QStringLiteral("Zaklepa \"%1\" ni mogoče sprostiti: %2").arg(name, e.message()));
            } catch (...) {}
        } catch (...) {}
    }
    m_held.clear();
}
