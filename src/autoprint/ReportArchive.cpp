/*
 * Packs a report into a ZIP archive in memory and unpacks the first usable entry of an archive
 * file, both through libzip. Names from an archive and the scratch name pass through
 * BareEntryName, so a stored path cannot choose the folder written to. Most of the care goes into
 * libzip's ownership rules, which decide who frees an archive or a source after each call.
 */
#include "ReportArchive.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>

namespace {

// Discarding closes without writing changes, which suits both the archive opened for reading and a
// Pack given up halfway.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// Gives back one reference; the source itself goes when the last one is returned.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

[[noreturn]] void packFailed(const char* why) {
    throw EInOutError(QStringLiteral("Arhiva poročila ni mogoče narediti: %1").arg(QString::fromUtf8(why)));
}

}  // namespace

namespace ReportArchive {

// The order matters: the folders go first, then a drive that has no backslash after it.
// "C:\docs/a.pdf" becomes "C:\docs\a.pdf" and then "a.pdf"; "C:a.pdf" loses its drive in the
// second cut. A name ending in a slash gives an empty text.
QString BareEntryName(QString stored) {
    stored.replace(u'/', u'\\');
    stored = stored.mid(stored.lastIndexOf(u'\\') + 1);
    stored = stored.mid(stored.lastIndexOf(u':') + 1);
    return stored == QStringLiteral(".") || stored == QStringLiteral("..") ? QString() : stored;
}

QByteArray Pack(const QString& entryName, const QByteArray& data) {
    zip_error_t error;
    zip_error_init(&error);
    const Source out(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!out)
        packFailed(zip_error_strerror(&error));
    // The source now has two references. The archive takes one over when it opens and returns it
    // on closing, and the other stays with `out`; without it the packed bytes would be gone before
    // they are read.
    zip_source_keep(out.get());  // read back after the archive closes
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(out.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(out.get());  // the reference the archive did not take
        packFailed(zip_error_strerror(&error));
    }
    // The bytes are not copied: libzip reads them from `data` when the archive closes, so `data`
    // has to stay unchanged until then.
    zip_source_t* in = zip_source_buffer(archive.get(), data.constData(), zip_uint64_t(data.size()), 0);
    const zip_int64_t entry =
        in ? zip_file_add(archive.get(), entryName.toUtf8().constData(), in, ZIP_FL_ENC_UTF_8) : -1;
    // A successful add hands `in` to the archive. After a failed one it still belongs here and has
    // to be freed.
    if (entry < 0) {
        if (in)
            zip_source_free(in);
        packFailed(zip_strerror(archive.get()));
    }
    // A failed close leaves the archive open, so its error text can still be read and the closer
    // can discard it.
    if (zip_set_file_compression(archive.get(), zip_uint64_t(entry), ZIP_CM_STORE, 0) != 0 ||
        zip_close(archive.get()) != 0)
        packFailed(zip_strerror(archive.get()));
    archive.release();  // closed
    QByteArray packed;
    zip_stat_t size;
    zip_stat_init(&size);
    if (zip_source_stat(out.get(), &size) != 0 || zip_source_open(out.get()) != 0)
        packFailed(zip_error_strerror(zip_source_error(out.get())));
    packed.resize(qsizetype(size.size));
    const zip_int64_t read = zip_source_read(out.get(), packed.data(), size.size);
    zip_source_close(out.get());
    if (read != zip_int64_t(size.size))
        packFailed(zip_error_strerror(zip_source_error(out.get())));
    return packed;
}

void UnpackFirstEntry(const QString& archiveName, const QString& targetFile, const QString& scratchName) {
    const QString folder = QFileInfo(targetFile).absolutePath();
    const QString scratch = QDir(folder).filePath(BareEntryName(scratchName));
    int error = 0;
    const std::unique_ptr<zip_t, ArchiveCloser> archive(
        zip_open(QFile::encodeName(archiveName).constData(), ZIP_RDONLY, &error));
    if (!archive)
        throw EInOutError(QStringLiteral("Arhiva %1 ni mogoče odpreti (libzip %2).").arg(archiveName).arg(error));
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* stored = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        // Passes over folder entries such as "docs/", whose bare name is empty.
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
        // When the scratch file is the target itself the work is done, and removing the target
        // here would delete the file just unpacked.
        if (QFileInfo(scratch).absoluteFilePath() != QFileInfo(targetFile).absoluteFilePath()) {
            QFile::remove(targetFile);
            QFile::rename(scratch, targetFile);
        }
        return;
    }
}

}  // namespace ReportArchive
