#pragma once

#include <QString>

#include <functional>
#include <optional>

class TCrpe;

// What the parameter window and the unattended runner do alike before a
// report runs: the placeholders ("{?NAME}") and macros ("{@NAME}") of its SQL
// scripts (what a token stands for is the caller's), its tables' names and
// the engine's log-on.
namespace ScriptPlaceholders {

// A placeholder's value; nothing when nobody has it. `optional` tells that
// the token stands on an optional ("?") line.
using Resolver = std::function<std::optional<QString>(const QString& token, bool optional)>;

// The token from `open` ("{?" or "{@") to the next "}"; empty when none.
QString nextToken(const QString& line, const QString& open);
// Every token replaced (any letter case) by its value; `missing` gives the
// value of a token nobody has (it may raise).
QString replacePlaceholders(const QString& line, const Resolver& resolve,
                            const std::function<QString(const QString& token)>& missing);
// A line starting with "?": without the "?", and empty (left out) when a
// token has no value or an empty one. Other lines are returned as they are.
QString replaceOptionalLine(const QString& line, const Resolver& resolve);
// Every macro replaced by `value` of its name (between "{@" and "}").
QString replaceMacros(const QString& line, const std::function<QString(const QString& name)>& value);

// A script line made ready to run: its macros first (a placeholder's value is
// never read as a macro), then the optional line or the placeholders.
QString prepareLine(const QString& line, const Resolver& resolve,
                    const std::function<QString(const QString& token)>& missing,
                    const std::function<QString(const QString& name)>& macroValue);

}  // namespace ScriptPlaceholders

// The tables of a report and its subreports named without their owner
// ("LB.POG" and "OWNER.SCHEMA.POG" become "POG").
void ShortenTableNames(TCrpe& engine);

// The engine logs on with the run's database user and password, and the
// server and database when the command line gave them.
void LogOnToDatabase(TCrpe& engine);
