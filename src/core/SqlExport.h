#pragma once

#include <QString>

class DataSet;

// Rows as an SQL script that another installation runs (report definitions,
// translations): one INSERT a row, values as literals every server reads.
namespace SqlExport {

// NULL, whole numbers trimmed, "0.0000" for floats, standard date and
// date-time literals, texts trimmed as quoted literals.
QString InsertValue(const DataSet& rows, int row, int column);
// A text as a literal on one line: quoted, and a text over several lines as
// its pieces joined with CHR(13) and CHR(10) ("'a' || CHR(13) || CHR(10) || 'b'").
QString TextLiteral(const QString& text);
// "Insert into <table> (<columns>) values (<values>);" a row, CR LF after
// each, then two empty lines.
QString InsertScript(const QString& table, const DataSet& rows);
// Appends to a script file in one encoding for the whole file: windows-1250
// unless a text needs more (then UTF-8); the file is replaced whole, never
// left half written.
void AppendToScript(const QString& file, const QString& text);

}  // namespace SqlExport
