// libFuzzer target: any bytes as the translation commands' file
// KymTranslation.ini, carried out as a translated window's start does, with
// no data module. Nothing faults; with no database a delete command is never
// done: the [DELETE] entries read the same afterwards, whatever the walk
// wrote elsewhere in the file.
#include "platform/IniFile.h"
#include "translation/KymPrevod.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir folder;
    static const bool home = qputenv("CRPRINT_HOME", QFile::encodeName(folder.path()));
    if (!home)
        std::abort();
    const QString path = folder.filePath(QStringLiteral("KymTranslation.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QList<IniFile::Entry> deletions = IniFile(path).readSectionValues(QStringLiteral("DELETE"));
    { TKymPrevod prevod(nullptr); }
    if (IniFile(path).readSectionValues(QStringLiteral("DELETE")) != deletions)
        std::abort();
    return 0;
}
