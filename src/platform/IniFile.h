#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <filesystem>

// A Windows profile (ini) file: section and key names in any letter case,
// entries kept in file order, values trimmed (and unquoted) as Windows does,
// a missing file or key gives the default, every write goes straight to the
// file. Files are read in windows-1250 or UTF-8 and written back in the
// encoding they had (windows-1250 for new files).
class IniFile {
public:
    using Entry = QPair<QString, QString>;

    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    // Delphi rule: a value that is not a whole number gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // A number other than 0 is true; a value that is not a number gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    QStringList readSections() const;
    QStringList readSection(const QString& section) const;  // key names in file order
    QList<Entry> readSectionValues(const QString& section) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);  // "1" or "0"
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

private:
    struct Content {
        QStringList lines;
        bool utf8 = false;
    };
    // Lines of the file, re-read when the file changed since the last read.
    const Content& content() const;
    void save(const Content& content);
    static int findSection(const QStringList& lines, const QString& section);
    static int sectionEnd(const QStringList& lines, int sectionLine);
    static int findKey(const QStringList& lines, int sectionLine, const QString& key);

    // What tells that the file changed since it was read.
    struct FileStamp {
        bool exists = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        static FileStamp of(const QString& path);
        bool operator==(const FileStamp&) const = default;
    };

    QString m_path;
    mutable Content m_cache;
    mutable FileStamp m_stamp;
};

// One value from an ini file, or the default.
QString ReadIniString(const QString& file, const QString& section, const QString& key, const QString& defaultValue);
