// libFuzzer target: any bytes as an ini file (windows-1250 or UTF-8). Every
// plain value read is written back, and the whole file then reads as before.
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<QList<IniFile::Entry>> everyEntry(const QString& path) {
    const IniFile ini(path);
    QList<QList<IniFile::Entry>> all;
    for (const QString& section : ini.readSections())
        all << ini.readSectionValues(section);
    return all;
}

}  // namespace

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
            // The quotes it strips (double and single) and the blanks it trims are the format's own.
            const QString both = section + entry.first + before;
            if (both.contains(u'"') || both.contains(u'\'') || both.contains(u'[') || both.contains(u']') ||
                both.contains(u'=') || both.contains(u';') ||
                std::any_of(both.begin(), both.end(), [](QChar c) { return c.unicode() < 32; }) ||
                before != before.trimmed() || entry.first != entry.first.trimmed() || section != section.trimmed())
                continue;
            const QList<QList<IniFile::Entry>> read = everyEntry(path);
            IniFile again(path);
            again.writeString(section, entry.first, before);
            if (IniFile(path).readString(section, entry.first) != before)
                std::abort();  // what is read and written back must be equal
            if (everyEntry(path) != read)
                std::abort();  // and no other line reads otherwise
        }
    }
    return 0;
}
