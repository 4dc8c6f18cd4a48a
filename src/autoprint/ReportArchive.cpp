#include "ReportArchive.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

namespace ReportArchive {

QString BareEntryName(QString stored) {
    stored.replace(u'/', u'\\');
    stored = stored.mid(stored.lastIndexOf(u'\\') + 1);
    stored = stored.mid(stored.lastIndexOf(u':') + 1);
    return stored == QStringLiteral(".") || stored == QStringLiteral("..") ? QString() : stored;
}

void UnpackFirstEntry(const QString& archiveName, const QString& targetFile, const QString& scratchName) {
    const QString folder = QFileInfo(targetFile).absolutePath();
    const QString scratch = QDir(folder).filePath(BareEntryName(scratchName));
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(QFile::encodeName(archiveName).constData(), ZIP_RDONLY, &error));
    if (!archive)
        throw EInOutError(QStringLiteral("Arhiva %1 ni mogoče odpreti (libzip %2).").arg(archiveName).arg(error));
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* stored = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!stored || BareEntryName(QString::fromUtf8(stored)).isEmpty())
            continue;
        QFile::remove(scratch);
        zip_file_t* entry = zip_fopen_index(archive.get(), zip_uint64_t(i), 0);
        if (!entry)
            continue;
        QFile out(scratch);
        bool written = out.open(QIODevice::WriteOnly);
        char buffer[65536];
        for (zip_int64_t n; written && (n = zip_fread(entry, buffer, sizeof buffer)) > 0;)
            written = out.write(buffer, n) == n;
        zip_fclose(entry);
        out.close();
        if (!written)
            throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(scratch, out.errorString()));
        if (QFileInfo(scratch).absoluteFilePath() != QFileInfo(targetFile).absoluteFilePath()) {
            QFile::remove(targetFile);
            QFile::rename(scratch, targetFile);
        }
        return;
    }
}

}  // namespace ReportArchive
