// Newer report files from the install folder's "Update" folder.

#include "Data.h"
#include "Lookups.h"
#include "platform/AppPaths.h"
#include "uikit/SloDial3.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The file's last write; invalid when the file cannot be opened.
QDateTime FileTimestamp(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QFileInfo(f).lastModified();
}

// Replaces the local file when it is missing, its time cannot be read, or the server's is strictly
// later; equal times leave it alone.
void CopyIfNewer(const QString& local, const QString& server) {
    const QDateTime serverTime = FileTimestamp(server);
    if (!serverTime.isValid())
        ErrorDlg(QStringLiteral("Error reading server file timestamp.\r") + server);
    bool copy = true;
    if (QFile::exists(local)) {
        const QDateTime localTime = FileTimestamp(local);
        if (!localTime.isValid())
            ErrorDlg(QStringLiteral("Error reading local file timestamp.\r") + local);
        copy = !localTime.isValid() || (serverTime.isValid() && serverTime > localTime);
    }
    if (!copy)
        return;
    // QFile::copy does not overwrite, so the old file has to go first; it is made writable because
    // Windows refuses to delete a read-only file.
    if (QFile::exists(local)) {
        QFile::setPermissions(local, QFile::permissions(local) | QFile::WriteOwner);
        QFile::remove(local);
    }
    QFile source(server);
    if (!source.copy(local))
        ErrorDlg(QStringLiteral("Error copying file ") + local + u'\r' + source.errorString());
}

}  // namespace

// True means that an Update folder was found and walked, not that a file was copied.
bool TD::UpdateReportFiles() {
    const QString installDir =
        AppPaths::nativePath(LookupValue(QStringLiteral("INI"), QStringLiteral("InstallDir"), {}).trimmed());
    if (installDir.isEmpty())
        return false;
    QString folder = AppPaths::withTrailingSeparator(installDir) + QStringLiteral("Update/");
    if (!QFileInfo(folder).isDir()) {
        // Falls back to an Update folder beside the install folder: "/srv/app/" gives "/srv/" and
        // then "/srv/Update/". Without a slash in the path the parent is empty, and the folder
        // would be looked for in the current directory, hence the check for an empty parent.
        QString parent = installDir;
        while (parent.endsWith(u'/'))
            parent.chop(1);
        parent = parent.left(parent.lastIndexOf(u'/') + 1);
        folder = parent + QStringLiteral("Update/");
        if (parent.isEmpty() || !QFileInfo(folder).isDir())
            return false;
    }
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Lets the window handle its events between files.
        QCoreApplication::processEvents();
        const QString upper = entry.fileName().toUpper();
        // Subfolders are not descended into.
        if (entry.isDir() || upper == QStringLiteral("RECYCLER") || upper == QStringLiteral("RECYCLED"))
            continue;
        CopyIfNewer(ReportDir + entry.fileName(), entry.absoluteFilePath());
    }
    return true;
}
