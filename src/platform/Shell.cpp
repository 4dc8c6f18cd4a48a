#include "Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace Shell {

bool openWithAssociatedProgram(const QString& path) {
    if (!QFileInfo::exists(path))
        return false;
    // The desktop's opener, whatever window system the program runs on.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        return QProcess::startDetached(opener, {QFileInfo(path).absoluteFilePath()});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

}  // namespace Shell
