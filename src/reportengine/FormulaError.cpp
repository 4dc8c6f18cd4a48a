/*
 * Composes the complete message when the error is constructed, turning the character offset into a
 * line and column. The offset and the bare problem are also kept separately.
 */
#include "FormulaError.h"

#include <QPair>

namespace {

QString describe(const QString& formulaName, const QString& text, int position, const QString& problem) {
    const QPair<int, int> at = EFormulaError::lineAndColumn(text, position);
    return QStringLiteral("Napaka v %1 v vrstici %2, stolpec %3: %4")
        .arg(formulaName)
        .arg(at.first)
        .arg(at.second)
        .arg(problem);
}

}  // namespace

EFormulaError::EFormulaError(const QString& formulaName, const QString& text, int position, const QString& problem)
    : EKymError(describe(formulaName, text, position, problem)),
      m_position(position),
      m_problem(problem) {}

QPair<int, int> EFormulaError::lineAndColumn(const QString& text, int position) {
    int line = 1, column = 1;
    for (int i = 0; i < position && i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}
