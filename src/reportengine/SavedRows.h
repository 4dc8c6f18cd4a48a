#pragma once

#include "MemoryRows.h"
#include "ReportDefinition.h"

// The rows saved in a report file, read back without a database.
class SavedRows : public MemoryRows {
public:
    SavedRows(const SavedData& data, QList<NamedFormula> formulas, QHash<QString, FormulaValue> parameters);

    // The text form of a value in saved data, and back.
    static QString text(const FormulaValue& value);
    static FormulaValue value(const QString& text, const QString& kind);
};
