/*
 * Reads and edits ini text as a list of lines, so that comments, blank lines and order survive a
 * write. Queries start at content(), which reloads the file when its stamp has changed, then find
 * the section line, the key line within it, and split that line at "=". The writers edit a copy of
 * the cached content and pass it to save(), which replaces the file first and the cache and stamp
 * afterwards. Positions are line indexes, with -1 for not found.
 */
#include "IniFile.h"

#include "Errors.h"
#include "TextCodec.h"

#include <QFile>
#include <QSaveFile>

#include <system_error>

namespace {

// Expects a trimmed line. The closing bracket is not required, so an entry's key cannot begin with
// "[".
bool isSectionLine(const QString& trimmed) { return trimmed.startsWith(u'['); }

// Without a "]" the rest of the line is the name; text after the bracket is dropped, so "[ Look ]
// x" gives "Look".
QString sectionName(const QString& trimmed) {
    const qsizetype close = trimmed.indexOf(u']');
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

// key=value on a line; false for lines without '=' (comments, junk).
bool splitEntry(const QString& line, QString* key, QString* value) {
    // The first "=" divides the line, so a value may hold more of them: "a=x=y" gives "a" and
    // "x=y".
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = line.left(eq).trimmed();
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        // One matching pair of quotes is removed. The size test keeps a value that is a lone quote
        // character from being emptied.
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return !key->isEmpty();
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

IniFile::FileStamp IniFile::FileStamp::of(const QString& path) {
    // With an error code the filesystem calls do not throw; a file whose time cannot be read
    // counts as missing.
    std::error_code error;
    const std::filesystem::path p = path.toStdString();
    FileStamp stamp;
    stamp.time = std::filesystem::last_write_time(p, error);
    if (error)
        return stamp;
    stamp.exists = true;
    stamp.size = std::filesystem::file_size(p, error);  // a folder has none; opening it then fails
    return stamp;
}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

const IniFile::Content& IniFile::content() const {
    // The stamp is taken before the reading, so a change made meanwhile leaves an older stamp
    // behind and the next call reads again.
    const FileStamp stamp = FileStamp::of(m_path);
    // The emptied cache also resets the encoding flag, which is how a new file starts out in
    // windows-1250.
    if (!stamp.exists) {
        m_cache = {};
        m_stamp = {};
        return m_cache;
    }
    if (stamp == m_stamp)
        return m_cache;

    QFile file(m_path);
    // A failed open leaves cache and stamp as they were, so the next call tries again.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(m_path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const bool utf8 = TextCodec::readsAsUtf8(bytes);
    QString text = TextCodec::decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_cache.lines = text.split(u'\n');
    // The closing line break yields an empty last item. Kept, it would add a blank line on each
    // save, because save() ends the text with a line break itself.
    if (!m_cache.lines.isEmpty() && m_cache.lines.back().isEmpty())
        m_cache.lines.removeLast();
    m_cache.utf8 = utf8;
    m_stamp = stamp;
    return m_cache;
}

void IniFile::save(const Content& updated) {
    QString text = updated.lines.join(QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the old file whole. The cache still matches it then, since it is updated after the
    // commit.
    QSaveFile file(m_path);
    // The file keeps its encoding where that reads back as written; else
    // (a character ANSI lacks, ANSI bytes that would pass for UTF-8) UTF-8.
    const QByteArray bytes = TextCodec::encode(text, updated.utf8);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(m_path, file.errorString()));
    m_cache = updated;
    // The encoder may have switched to UTF-8, so the flag is taken from the bytes written, not
    // from the request.
    m_cache.utf8 = TextCodec::readsAsUtf8(bytes);
    m_stamp = FileStamp::of(m_path);
}

// Of several sections with the same name the first one counts.
int IniFile::findSection(const QStringList& lines, const QString& section) {
    for (int i = 0; i < lines.size(); ++i) {
        const QString t = lines[i].trimmed();
        if (isSectionLine(t) && sameName(sectionName(t), section))
            return i;
    }
    return -1;
}

// One past the section's last line: the next header, or the number of lines for the last section.
int IniFile::sectionEnd(const QStringList& lines, int sectionLine) {
    int i = sectionLine + 1;
    while (i < lines.size() && !isSectionLine(lines[i].trimmed()))
        ++i;
    return i;
}

// The first of duplicate keys wins. Callers rule out a section index of -1 beforehand; with it the
// search would cover the lines before the first header.
int IniFile::findKey(const QStringList& lines, int sectionLine, const QString& key) {
    const int end = sectionEnd(lines, sectionLine);
    QString k;
    for (int i = sectionLine + 1; i < end; ++i)
        if (splitEntry(lines[i], &k, nullptr) && sameName(k, key))
            return i;
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const QStringList& lines = content().lines;
    const int s = findSection(lines, section);
    if (s < 0)
        return defaultValue;
    const int k = findKey(lines, s, key);
    // The default stands in for a missing key; a key present with nothing after "=" gives an empty
    // text.
    if (k < 0)
        return defaultValue;
    QString name, value;
    splitEntry(lines[k], &name, &value);
    return value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    const QString text = readString(section, key);
    bool ok = false;
    // A leading "$" marks a hexadecimal number: "$1F" is 31. A missing key reads as empty text,
    // which fails the conversion and so gives the default, as does "12abc".
    const int value = text.startsWith(u'$') ? text.mid(1).toInt(&ok, 16) : text.toInt(&ok);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

QStringList IniFile::readSections() const {
    QStringList names;
    for (const QString& line : content().lines) {
        const QString t = line.trimmed();
        if (isSectionLine(t))
            names << sectionName(t);
    }
    return names;
}

// Duplicate keys are listed as often as they occur, whereas readString sees just the first.
QList<IniFile::Entry> IniFile::readSectionValues(const QString& section) const {
    QList<Entry> entries;
    const QStringList& lines = content().lines;
    const int s = findSection(lines, section);
    if (s < 0)
        return entries;
    const int end = sectionEnd(lines, s);
    QString key, value;
    for (int i = s + 1; i < end; ++i)
        if (splitEntry(lines[i], &key, &value))
            entries.append({key, value});
    return entries;
}

QStringList IniFile::readSection(const QString& section) const {
    QStringList keys;
    for (const Entry& e : readSectionValues(section))
        keys << e.first;
    return keys;
}

bool IniFile::sectionExists(const QString& section) const { return findSection(content().lines, section) >= 0; }

bool IniFile::valueExists(const QString& section, const QString& key) const {
    const QStringList& lines = content().lines;
    const int s = findSection(lines, section);
    return s >= 0 && findKey(lines, s, key) >= 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // The edit is made on a copy: if save() throws, the cache still shows what the file holds.
    Content updated = content();
    QStringList& lines = updated.lines;
    const QString entry = key + u'=' + value;
    int s = findSection(lines, section);
    if (s < 0) {
        // A blank line sets the new section off, unless the file is empty or already ends with
        // one.
        if (!lines.isEmpty() && !lines.back().trimmed().isEmpty())
            lines << QString();
        lines << u'[' + section + u']' << entry;
    } else if (const int k = findKey(lines, s, key); k >= 0) {
        QString existing;
        splitEntry(lines[k], &existing, nullptr);
        lines[k] = existing + u'=' + value;  // the key keeps its spelling
    } else {
        // After the section's last entry, before any blank lines that close it.
        int at = sectionEnd(lines, s);
        // With "[A]", "x=1", a blank line and "[B]", the end is 3 and steps back to 2, so the
        // blank line stays in front of "[B]". The bound keeps the entry below its own header.
        while (at > s + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, entry);
    }
    save(updated);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    Content updated = content();
    const int s = findSection(updated.lines, section);
    const int k = s < 0 ? -1 : findKey(updated.lines, s, key);
    // Nothing to delete means no write, so the file's time stays unchanged.
    if (k < 0)
        return;
    updated.lines.removeAt(k);
    save(updated);
}

void IniFile::eraseSection(const QString& section) {
    Content updated = content();
    const int s = findSection(updated.lines, section);
    if (s < 0)
        return;
    // Removes the header and what follows up to the next header, comments and blank lines
    // included.
    updated.lines.erase(updated.lines.begin() + s, updated.lines.begin() + sectionEnd(updated.lines, s));
    save(updated);
}

// The temporary object has no cache to reuse, so each call reads the file anew; keep an IniFile
// for several values. An existing file that cannot be opened throws EInOutError instead of giving
// the default.
QString ReadIniString(const QString& file, const QString& section, const QString& key, const QString& defaultValue) {
    return IniFile(file).readString(section, key, defaultValue);
}
