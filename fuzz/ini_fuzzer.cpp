// libFuzzer target: any bytes as an ini file (windows-1250 or UTF-8). Every
// value read is written back and reads back equal.
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    IniFile ini(path);
    for (const QString& section : ini.readSections()) {
        for (const IniFile::Entry& entry : ini.readSectionValues(section)) {
            const QString before = ini.readString(section, entry.first);
            IniFile again(path);
            again.writeString(section, entry.first, before);
            if (IniFile(path).readString(section, entry.first) != before)
                std::abort();  // what is read and written back must be equal
        }
    }
    return 0;
}
