#pragma once

#include "FormulaAst.h"

#include <QList>
#include <QString>

// Parses the formula language:
//   literals 'text' (with '' inside), "text", 12.5, True, False,
//   {table.field}, {@formula}, {?parameter},
//   + - * / and unary minus, & and + on text, = <> < > <= >=,
//   and, or, not, x in [a, b], x in a to b, if c then a else b,
//   function calls name(arguments); // starts a comment.
// Throws EFormulaError naming `formulaName` and the position.
FormulaTree ParseFormula(const QString& text, const QString& formulaName);

// A reference {…} of a formula's text: where it starts, its length with the
// braces, and its body ("@NAME", "?NAME", "TABLE.FIELD") trimmed.
struct FormulaReference {
    int position = 0;
    int length = 0;
    QString body;
};
// The references of a text as the parser reads them (none inside its texts
// and comments), as far as the text can be read.
QList<FormulaReference> FormulaReferences(const QString& text);
