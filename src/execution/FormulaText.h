#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Values written into the report engine's formulas and parameters.
namespace FormulaText {

// Date(2024,03,07), or unpadded Date(2024,3,7); no date is the zero date.
QString date(QDate value, bool padded = true);
// A parameter field's date value: 2024,03,07.
QString parameterDate(const QDate& value);
// A text placed inside a single-quoted literal of the formula language: its
// single quotes doubled, a double quote left as it is.
QString inQuotes(const QString& text);
// The text as a single-quoted literal.
QString quoted(const QString& text);
// The same, its line breaks written as '+Chr(13)+'.
QString quotedWithBreaks(const QString& text);
// An entered number, written plainly (75.5) or in the users' own format
// (75,5 or 1.234,5), as the formula language and SQL write it: 75.5.
// Nothing when the text is no number.
std::optional<QString> plainNumber(const QString& text);
// A typed list ('L', 'V' or L, V; 75,5; 80) as the items of an "in [ ]"
// comparison of the given kind (N number, T number or text, D date, else
// text); empty for no text, nothing when the text is no such list.
std::optional<QString> list(const QString& typed, QChar kind);

}  // namespace FormulaText
