/*
 * Works out where the program's files lie and finds files whose names differ from the disk in
 * letter case. Report folder and ini file are appended to programFolder(), which relies on its
 * trailing '/'. findFile() tries the name as written first, then walks it folder by folder.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace AppPaths {

// An empty name stays empty, because a lone '/' would mean the root folder.
QString withTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString nativePath(const QString& windowsPath) {
    QString path = windowsPath;
#ifndef Q_OS_WIN
    path.replace(u'\\', u'/');
#endif
    return path;
}

QString programFolder() {
    const QString home = qEnvironmentVariable("CRPRINT_HOME");
    if (!home.isEmpty())
        return withTrailingSeparator(QDir::cleanPath(QDir(home).absolutePath()));
    return withTrailingSeparator(QCoreApplication::applicationDirPath());
}

QString reportFolder() { return programFolder() + QStringLiteral("Report/"); }

QString reportIniFile() { return programFolder() + QStringLiteral("Report.ini"); }

QString findFile(const QString& folder, const QString& name) {
    const QString relative = nativePath(name);
    const QString exact = QDir(folder).filePath(relative);
    if (QFileInfo::exists(exact) || QDir::isAbsolutePath(relative))
        return exact;

    QDir dir(folder);
    const QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        QString match;
        if (dir.exists(part)) {
            match = part;
        } else {
            // Without an exact match, "log/a.txt" can still find "Log/A.TXT": each part takes the
            // first listed entry that differs only in case.
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString& entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
        }
        if (match.isEmpty())
            return exact;
        if (i + 1 == parts.size())
            return dir.filePath(match);
        // Fails when the match is a file although further parts follow.
        if (!dir.cd(match))
            return exact;
    }
    return exact;
}

}  // namespace AppPaths
