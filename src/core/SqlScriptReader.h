#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The line rule of every SQL script the program reads: each line is trimmed
// and prepared (placeholders replaced) first; lines starting with "--" and
// empty lines are skipped; a statement ends on a line whose last character is
// ";" (dropped) or on the last line of the script; lines left unfinished when
// the last line is skipped are not a statement. A comment is skipped before
// its placeholders would be replaced.
class SqlScriptReader {
public:
    using LinePreparer = std::function<QString(const QString& trimmedLine)>;

    explicit SqlScriptReader(QStringList lines, LinePreparer prepare = {});
    // Reads a script file (windows-1250 or UTF-8); EInOutError when it cannot.
    static QStringList readLines(const QString& path);

    // The next statement's lines, the last one without its ";"; false at the end.
    bool next(QStringList* statement);

    // Statements a script holds: trimmed lines that are no comment, not empty
    // and end with ";".
    static int countStatements(const QStringList& lines);
    static QString statementText(const QStringList& statement) { return statement.join(u'\n'); }

private:
    QStringList m_lines;
    LinePreparer m_prepare;
    qsizetype m_next = 0;
};
