/*
 * Cuts the lines of a script into statements, one for each call of next, until it returns false.
 * readLines supplies the lines of a file, and the preparer given to the constructor may rewrite a
 * line before its end is judged. The position only moves forward, so a reader serves for one pass.
 */
#include "SqlScriptReader.h"

#include "platform/Errors.h"
#include "platform/TextCodec.h"

#include <QFile>

namespace {

bool isSkipped(const QString& line) { return line.isEmpty() || line.startsWith(QStringLiteral("--")); }

}  // namespace

SqlScriptReader::SqlScriptReader(QStringList lines, LinePreparer prepare)
    : m_lines(std::move(lines)),
      m_prepare(std::move(prepare)) {}

QStringList SqlScriptReader::readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Datoteke %1 ni mogoče brati: %2").arg(path, file.errorString()));
    QString text = TextCodec::decode(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    // A text ending in a line feed splits into one empty string too many. Left in, it would be the
    // script's last line, and a final statement without ";" would be lost.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

bool SqlScriptReader::next(QStringList* statement) {
    statement->clear();
    while (m_next < m_lines.size()) {
        const bool lastLine = m_next == m_lines.size() - 1;
        QString line = m_lines[m_next++].trimmed();
        if (isSkipped(line))
            continue;  // a comment's placeholders are never replaced
        if (m_prepare)
            line = m_prepare(line);
        // Tested again, since the preparer may have emptied the line or made it a comment.
        if (isSkipped(line))
            continue;
        if (!line.endsWith(u';') && !lastLine) {
            *statement << line;
            continue;
        }
        if (line.endsWith(u';'))
            line.chop(1);
        // A ";" alone on its line ends the statement without adding a line to it.
        if (!line.isEmpty())
            *statement << line;
        return true;
    }
    // Lines left without their end (the last line dropped or a comment) are
    // no statement: a delete must never run without its condition.
    statement->clear();
    return false;
}

int SqlScriptReader::countStatements(const QStringList& lines) {
    int count = 0;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (!isSkipped(line) && line.endsWith(u';'))
            ++count;
    }
    return count;
}
