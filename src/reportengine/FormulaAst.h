#pragma once

#include "FormulaValue.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The tree a formula parses into. Every node keeps the position (offset in
// the formula text) it starts at, for error messages.
struct FormulaNode {
    enum class Kind {
        Literal,    // value
        Field,      // {table.field}: table, name
        Formula,    // {@name}
        Parameter,  // {?name}
        Unary,      // op: "-", "not"
        Binary,     // op: + - * / & = <> < > <= >= and or
        InList,     // children[0] in [children 1..]
        InRange,    // children[0] in children[1] to children[2]
        If,         // if children[0] then children[1] else children[2] (else may be missing)
        Call,       // name(children)
    };

    Kind kind;
    int position = 0;
    int depth = 1;  // levels of the tree below and including this node
    FormulaValue value;
    QString table;  // Field
    QString name;   // Field, Formula, Parameter, Call
    QString op;     // Unary, Binary
    std::vector<std::unique_ptr<FormulaNode>> children;

    FormulaNode(Kind k, int pos) : kind(k), position(pos) {}
};

using FormulaTree = std::unique_ptr<FormulaNode>;
