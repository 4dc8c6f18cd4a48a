#pragma once

#include "FormulaAst.h"

#include <QString>

// Parses the formula language:
//   literals 'text' (with '' inside), "text", 12.5, True, False,
//   {table.field}, {@formula}, {?parameter},
//   + - * / and unary minus, & and + on text, = <> < > <= >=,
//   and, or, not, x in [a, b], x in a to b, if c then a else b,
//   function calls name(arguments); // starts a comment.
// Throws EFormulaError naming `formulaName` and the position.
FormulaTree ParseFormula(const QString& text, const QString& formulaName);
