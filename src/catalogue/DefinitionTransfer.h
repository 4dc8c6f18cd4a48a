#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// Report definitions moved between databases as text files (windows-1250):
// an SQL script of the categories, reports and input fields, and the ".por"
// line format of single reports.
namespace DefinitionTransfer {

extern const QString kPorHeader;  // "NEDRAKTOMEL CRYSTAL REPORT EXPORT"

// Appends one INSERT a row of kategorije, porocila and porocila_par to the
// file, two empty lines after each table (windows-1250 unless a text needs
// more).
void ExportAllAsSql(const QString& file);
// Runs a script statement by statement; a failing one is logged to the
// file's ".log" companion and the rest still run. The failures' messages,
// also shown together in one error box.
QStringList ImportSqlScript(const QString& file);
// Copies an imported script into "Sql_arhiv" beside it.
void ArchiveScript(const QString& file);

// The "M" line of a report and the "D" lines of its input fields. A value
// the format cannot carry (",,", a line break, a trailing ",") is refused.
QStringList ExportReportLines(qint64 reportId);
// Imports the reports of a ".por" file's lines into the category, with new
// ids; false (with "Neprepoznavna import datoteka.") for a wrong header.
bool ImportPorLines(const QStringList& lines, qint64 categoryId);

// One ".por" line's name=value pairs, joined by ",,"; nothing when a value
// holds what the format cannot carry (",,", a line break, a trailing ",").
std::optional<QString> EncodePorPairs(const QList<std::pair<QString, QString>>& pairs);
// The pairs of a line after its kind letter, names as written.
QList<std::pair<QString, QString>> ParsePorPairs(const QString& rest);

// The files as the users' Windows wrote them: windows-1250, or UTF-8 where
// those bytes would be read back as UTF-8.
QStringList ReadAnsiLines(const QString& file);
void WriteAnsiLines(const QString& file, const QStringList& lines);

}  // namespace DefinitionTransfer
