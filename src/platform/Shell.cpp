#include "Shell.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr int kAnswerMs = 3000;

}  // namespace

namespace Shell {

bool openWithAssociatedProgram(const QString& path) {
    if (!QFileInfo::exists(path))
        return false;
    // The desktop's opener, whatever window system the program runs on.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    // The opener says at once when the desktop has no program for the file;
    // one that is still busy has started the program, and is left running.
    auto* process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(opener, {QFileInfo(path).absoluteFilePath()});
    if (!process->waitForStarted(5000))
        return false;
    if (!process->waitForFinished(kAnswerMs))
        return true;
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

void openDocument(const QString& path) {
    if (!openWithAssociatedProgram(path))
        throw EKymError(
            QStringLiteral("Na tem računalniku ni programa, ki bi odprl datoteko %1.").arg(QFileInfo(path).fileName()));
}

}  // namespace Shell
