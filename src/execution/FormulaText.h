#pragma once

#include <QDate>
#include <QString>

// Values written into the report engine's formulas and parameters.
namespace FormulaText {

// Date(2024,03,07), or unpadded Date(2024,3,7); no date is the zero date.
QString date(QDate value, bool padded = true);
// A parameter field's date value: 2024,03,07.
QString parameterDate(const QDate& value);
// An entered text that is a number, written plainly or in the regional format.
bool isNumber(const QString& text);

}  // namespace FormulaText
