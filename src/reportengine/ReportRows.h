#pragma once

#include "Formula.h"
#include "ReportDefinition.h"

#include <QHash>

// Rows a report is laid out from: the formulas' scope, the current row, and
// a way to the next one. The database retrieval is one; tests use rows held
// in memory.
class ReportRows : public FormulaScope, public FormulaRow {
public:
    virtual void open() = 0;
    virtual bool next() = 0;
    virtual int columnCount() const = 0;
};

// Rows that know the report's named formulas and parameter values by name
// (any letter case).
class NamedReportRows : public ReportRows {
public:
    NamedReportRows(QList<NamedFormula> formulas, const QHash<QString, FormulaValue>& parameters);
    std::optional<QString> formulaText(const QString& name) const override;
    std::optional<FormulaValue> parameter(const QString& name) const override;

private:
    QList<NamedFormula> m_formulas;
    QHash<QString, FormulaValue> m_parameters;  // upper-cased names
};
