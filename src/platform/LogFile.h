#pragma once

#include <QString>
#include <QStringList>

// Appends to a log file, opened, written and closed on every call, so that
// every line is on disk even if the program stops right after.

// Nothing when the trimmed file name is empty; a missing folder is made;
// throws EInOutError when the file cannot be written.
void AppendLine(const QString& file, const QString& line);

// Every line and then one empty line; nothing for an empty list. Without a
// file name the lines go to `fallbackFile`.
void AppendLines(const QString& file, const QStringList& lines, const QString& fallbackFile = {});

// Replaces a log file's content (UTF-8), making its folder when missing. A
// log that cannot be written is left as it was: it never stops the work.
void RewriteLog(const QString& file, const QString& text);
