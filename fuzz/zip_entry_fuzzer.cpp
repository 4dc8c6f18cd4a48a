// libFuzzer target: a stored report's archive whose entry has any name. The
// name reduces to a bare file name, and unpacking writes the target file and
// nothing else, wherever the name points.
#include "autoprint/ReportArchive.h"
#include "platform/Errors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Builds a one-entry zip from the input, unpacks it, and aborts if the set of paths under a
// temporary root changed anywhere but at the target. This helper lists that tree before and after,
// hidden entries included, and sorts it so the two lists compare directly. The bare-name rule is
// checked first, without touching the disk.
QStringList everything(const QString& root) {
    QStringList found;
    for (QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        found << it.next();
    found.sort();
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\n');
    // Text before the first newline names the entry and the rest is its content; without a
    // newline, the content is fixed.
    const QByteArray name = split < 0 ? input : input.left(split);
    const QByteArray content = split < 0 ? QByteArray("%PDF-1.4") : input.mid(split + 1);

    const QString bare = ReportArchive::BareEntryName(QString::fromUtf8(name));
    if (bare.contains(u'/') || bare.contains(u'\\') || bare.contains(u':') || bare == QStringLiteral(".") ||
        bare == QStringLiteral(".."))
        std::abort();

    QTemporaryDir root;
    // Three levels deep, so a name climbing up to three directories from the target still lands
    // inside the listed root.
    QDir(root.path()).mkpath(QStringLiteral("a/b/target"));
    const QString archive = root.filePath(QStringLiteral("a/rpt.zip"));
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return 0;
    // The final 0 leaves the buffer with content, which must outlive zip_close, where the data is
    // read.
    zip_source_t* source = zip_source_buffer(zip, content.constData(), zip_uint64_t(content.size()), 0);
    if (!source || zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_RAW) < 0) {
        // The archive owns the source only after a successful add.
        zip_source_free(source);
        zip_discard(zip);
        return 0;
    }
    if (zip_close(zip) < 0) {
        zip_discard(zip);
        return 0;
    }
    const QString target = root.filePath(QStringLiteral("a/b/target/izpis.pdf"));
    // Taken once the archive exists, so the archive itself doesn't count as a change.
    const QStringList before = everything(root.path());
    try {
        ReportArchive::UnpackFirstEntry(archive, target, QStringLiteral("izpis.pdf"));
    } catch (const EKymError&) {
        return 0;
    }
    QStringList after = everything(root.path());
    after.removeAll(target);
    if (after != before)
        std::abort();  // something was written beside the target
    return 0;
}
