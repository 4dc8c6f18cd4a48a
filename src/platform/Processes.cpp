/*
 * Starts other programs and tells whether a process is still there. The two waiting calls poll in
 * steps of 50 ms and process events in between, so other code of the caller's thread can run
 * before they return. An identity is built from what the system tells of a process, and placeOf()
 * cuts it back to the part that processes of one place share.
 */
#include "Processes.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace Processes {

int runAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
    // The child's output goes straight to this process's own output and error streams.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw EKymError(QStringLiteral("Programa %1 ni mogoče zagnati: %2").arg(program, process.errorString()));
    // The child may end while events are processed: then there is nothing left to wait for.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(50))
        QCoreApplication::processEvents();
    if (process.exitStatus() == QProcess::CrashExit)
        throw EKymError(QStringLiteral("Program %1 se je nepričakovano končal.").arg(program));
    return process.exitCode();
}

Finished runWatched(const QString& program, const QStringList& arguments) {
    QProcess process;
    // A child that reads input finds its end at once instead of waiting, and its normal output is
    // dropped; the error stream alone is collected.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-1, process.errorString()};
    QByteArray errors;
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(50)) {
        errors += process.readAllStandardError();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Picks up what arrived after the last turn of the loop.
    errors += process.readAllStandardError();
    return {process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode(),
            QString::fromLocal8Bit(errors).trimmed()};
}

bool isRunning(qint64 processId) {
    // For kill(), 0 and negative numbers mean process groups, not one process.
    if (processId <= 0)
        return false;
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(processId));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
#else
    // Signal 0 sends nothing and just checks. EPERM means that the process exists but may not be
    // signalled by this user.
    return ::kill(pid_t(processId), 0) == 0 || errno == EPERM;
#endif
}

QString identity(qint64 processId) {
#ifdef Q_OS_LINUX
    if (processId <= 0)
        return {};
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!boot.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return {};
    // The namespace this process sees ids in ("pid:[4026531836]"): a container's own.
    char space[64] = {};
    // readlink() adds no end mark, so the text is taken by its length; on failure the namespace
    // part stays empty.
    const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    const QString namespaceId = QString::fromLatin1(space, length > 0 ? qsizetype(length) : 0)
                                    .remove(QRegularExpression(QStringLiteral("[^0-9]")));
    // The fields after the command's name, which may itself hold spaces and brackets;
    // the start time (in ticks since boot) is the 22nd field of the line.
    const QByteArray line = stat.readAll();
    // The last bracket ends the name even when the name holds one: in "7 (a) b) S 1" the fields
    // start at "S".
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return {};
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // The first field after the name is the line's 3rd, so the 22nd has index 19.
    constexpr int kStartAfterName = 22 - 3;
    if (fields.size() <= kStartAfterName)
        return {};
    return QString::fromLatin1(boot.readAll().trimmed()) + u'/' + namespaceId + u'/' +
           QString::fromLatin1(fields[kStartAfterName]);
#else
    return isRunning(processId) ? QStringLiteral("?/%1").arg(processId) : QString();
#endif
}

QString placeOf(const QString& identity) { return identity.section(u'/', 0, 1); }

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    return QProcess::startDetached(program, arguments, workingFolder);
}

}  // namespace Processes
