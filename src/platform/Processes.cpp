#include "Processes.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace Processes {

int runAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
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
    errors += process.readAllStandardError();
    return {process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode(),
            QString::fromLocal8Bit(errors).trimmed()};
}

bool isRunning(qint64 processId) {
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
    return ::kill(pid_t(processId), 0) == 0 || errno == EPERM;
#endif
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    return QProcess::startDetached(program, arguments, workingFolder);
}

}  // namespace Processes
