#pragma once

#include "FormulaValue.h"

#include <QString>

#include <vector>

// A function of the formula language. Arguments arrive evaluated; a
// problem with them is thrown as FormulaFunctionError and reported with the
// formula's name and the call's position.
struct FormulaFunction {
    const char* name;
    int minArguments;
    int maxArguments;
    bool summary;        // computed by the layout over a group
    bool volatileValue;  // differs between calls (the current date)
    FormulaValue (*evaluate)(const std::vector<FormulaValue>& arguments);
    FormulaValue::Type result = FormulaValue::Type::Null;  // of its values; Null: depends on the arguments
};

struct FormulaFunctionError {
    QString problem;
};

// Any letter case; nullptr for an unknown name.
const FormulaFunction* FindFormulaFunction(const QString& name);
const std::vector<FormulaFunction>& FormulaFunctions();
