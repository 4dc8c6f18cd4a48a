#include "Processes.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QProcess>

namespace Processes {

int runAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw EKymError(QStringLiteral("Programa %1 ni mogoče zagnati: %2").arg(program, process.errorString()));
    while (!process.waitForFinished(50))
        QCoreApplication::processEvents();
    if (process.exitStatus() == QProcess::CrashExit)
        throw EKymError(QStringLiteral("Program %1 se je nepričakovano končal.").arg(program));
    return process.exitCode();
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) {
    return QProcess::startDetached(program, arguments, workingFolder);
}

}  // namespace Processes
