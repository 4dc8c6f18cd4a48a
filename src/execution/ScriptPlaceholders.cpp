/*
 * Fills the placeholders and macros of script lines through the caller's callbacks, and prepares a
 * report engine's table names and log-on. The line functions share one scanner, replaceEach, and
 * differ in the opening mark and in what a missing value does: the callback decides, or the whole
 * line goes. prepareLine chains them for one line. Nothing is kept between calls; the two engine
 * functions change the TCrpe they are given.
 */
#include "ScriptPlaceholders.h"

#include "core/Data.h"
#include "reportengine/Crpe.h"

namespace ScriptPlaceholders {

QString nextToken(const QString& line, const QString& open) {
    const qsizetype start = line.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = line.indexOf(u'}', start);
    return end < 0 ? QString() : line.mid(start, end - start + 1);
}

namespace {

// Every token from `open` to the next "}" replaced, left to right, by what
// `value` gives; an inserted value is never read again, so a value holding a
// token stays as it is. Nothing when `value` gives nothing.
template <typename Value>
std::optional<QString> replaceEach(const QString& line, const QString& open, Value value) {
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = line.indexOf(open, from);
        const qsizetype end = start < 0 ? -1 : line.indexOf(u'}', start);
        // A token without its closing brace is plain text: the rest of the line is copied as it
        // stands.
        if (end < 0)
            return result + QStringView(line).mid(from);
        const std::optional<QString> replacement = value(line.mid(start, end - start + 1));
        if (!replacement)
            return std::nullopt;
        result += QStringView(line).mid(from, start - from);
        result += *replacement;
        from = end + 1;
    }
}

}  // namespace

QString replacePlaceholders(const QString& line, const Resolver& resolve,
                            const std::function<QString(const QString& token)>& missing) {
    // The callback gives a value for each token, from `resolve` or else from `missing`, so the
    // result can be dereferenced; `missing` leaves the scan only by raising.
    return *replaceEach(line, QStringLiteral("{?"), [&](const QString& token) -> std::optional<QString> {
        const std::optional<QString> value = resolve(token, false);
        return value ? *value : missing(token);
    });
}

QString replaceOptionalLine(const QString& line, const Resolver& resolve) {
    if (!line.startsWith(u'?'))
        return line;
    // The line takes part only with all its values.
    return replaceEach(line.mid(1), QStringLiteral("{?"),
                       [&](const QString& token) -> std::optional<QString> {
                           const std::optional<QString> value = resolve(token, true);
                           // A blank value counts as none and ends the scan, so one unfilled token
                           // empties the whole line, whatever the other tokens hold.
                           return value && !value->trimmed().isEmpty() ? value : std::nullopt;
                       })
        .value_or(QString());
}

QString replaceMacros(const QString& line, const std::function<QString(const QString& name)>& value) {
    return *replaceEach(line, QStringLiteral("{@"), [&](const QString& token) -> std::optional<QString> {
        // Cuts the two opening characters and the brace: "{@ORG}" has 6 characters, so mid(2, 3)
        // gives "ORG".
        return value(token.mid(2, token.size() - 3));
    });
}

QString prepareLine(const QString& line, const Resolver& resolve,
                    const std::function<QString(const QString& token)>& missing,
                    const std::function<QString(const QString& name)>& macroValue) {
    const QString expanded = replaceMacros(line, macroValue);
    // The "?" is looked for after the macros are expanded, so a macro at the start of a line can
    // make it optional, and placeholders inside a macro's text are filled too.
    return expanded.startsWith(u'?') ? replaceOptionalLine(expanded, resolve)
                                     : replacePlaceholders(expanded, resolve, missing);
}

}  // namespace ScriptPlaceholders

void ShortenTableNames(TCrpe& engine) {
    for (int s = 0; s < engine.SubreportCount(); ++s) {
        engine.SelectSubreport(s);
        for (TCrpe::TableItem& table : engine.Tables())
            table.Name = table.Name.mid(table.Name.lastIndexOf(u'.') + 1);
    }
    // The selected subreport is state of the engine that the loop leaves on the last index, so it
    // is put back to the first.
    engine.SelectSubreport(0);
}

void LogOnToDatabase(TCrpe& engine) {
    engine.Connect.UserID = D->DbUser;
    engine.Connect.Password = D->DbPassword;
    if (!D->ServerName.isEmpty())
        engine.Connect.ServerName = D->ServerName;
    if (!D->DbName.isEmpty())
        engine.Connect.DatabaseName = D->DbName;
    engine.Connect.Propagate = true;
}
