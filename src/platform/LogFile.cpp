#include "LogFile.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void append(const QString& file, const QStringList& lines) {
    QDir().mkpath(QFileInfo(file).absolutePath());  // the "Log" folder of a new installation
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(file, out.errorString()));
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    if (out.write(bytes) != bytes.size() || !out.flush())
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(file, out.errorString()));
}

}  // namespace

void AppendLine(const QString& file, const QString& line) {
    if (file.trimmed().isEmpty())
        return;
    append(file, {line});
}

void AppendLines(const QString& file, const QStringList& lines, const QString& fallbackFile) {
    if (lines.isEmpty())
        return;
    const QString target = file.trimmed().isEmpty() ? fallbackFile : file;
    if (target.trimmed().isEmpty())
        return;
    append(target, lines + QStringList{QString()});
}

void RewriteLog(const QString& file, const QString& text) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A trace of what runs now: written over in place, never synced. Not
    // emptied first: a file emptied and closed is flushed to the disk at
    // once (ext4 and others guard renamed-over files so), and the batch
    // writes its traces several times a row.
    QFile out(file);
    if (out.open(QIODevice::ReadWrite)) {
        const QByteArray bytes = text.toUtf8();
        if (out.write(bytes) == bytes.size())
            out.resize(bytes.size());
    }
}
