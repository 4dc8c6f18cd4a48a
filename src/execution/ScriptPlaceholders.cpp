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

QString replacePlaceholders(const QString& line, const Resolver& resolve, const std::function<QString(const QString& token)>& missing) {
    QString result = line;
    for (QString token = nextToken(result, QStringLiteral("{?")); !token.isEmpty(); token = nextToken(result, QStringLiteral("{?"))) {
        const std::optional<QString> value = resolve(token, false);
        result.replace(token, value ? *value : missing(token), Qt::CaseInsensitive);
    }
    return result;
}

QString replaceOptionalLine(const QString& line, const Resolver& resolve) {
    if (!line.startsWith(u'?'))
        return line;
    QString result = line.mid(1);
    for (QString token = nextToken(result, QStringLiteral("{?")); !token.isEmpty(); token = nextToken(result, QStringLiteral("{?"))) {
        const std::optional<QString> value = resolve(token, true);
        if (!value || value->trimmed().isEmpty())
            return {};  // the line takes part only with its values
        result.replace(token, *value, Qt::CaseInsensitive);
    }
    return result;
}

QString replaceMacros(const QString& line, const std::function<QString(const QString& name)>& value) {
    QString result = line;
    for (QString token = nextToken(result, QStringLiteral("{@")); !token.isEmpty(); token = nextToken(result, QStringLiteral("{@")))
        result.replace(token, value(token.mid(2, token.size() - 3)), Qt::CaseInsensitive);
    return result;
}

QString prepareLine(const QString& line, const Resolver& resolve, const std::function<QString(const QString& token)>& missing,
                    const std::function<QString(const QString& name)>& macroValue) {
    const QString expanded = replaceMacros(line, macroValue);
    return expanded.startsWith(u'?') ? replaceOptionalLine(expanded, resolve) : replacePlaceholders(expanded, resolve, missing);
}

}  // namespace ScriptPlaceholders

void ShortenTableNames(TCrpe& engine) {
    for (int s = 0; s < engine.SubreportCount(); ++s) {
        engine.SelectSubreport(s);
        for (TCrpe::TableItem& table : engine.Tables())
            table.Name = table.Name.mid(table.Name.lastIndexOf(u'.') + 1);
    }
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
