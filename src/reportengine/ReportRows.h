#pragma once

#include "Formula.h"

// Rows a report is laid out from: the formulas' scope, the current row, and
// a way to the next one. The database retrieval is one; tests use rows held
// in memory.
class ReportRows : public FormulaScope, public FormulaRow {
public:
    virtual void open() = 0;
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
};
