#pragma once

#include "ReportDefinition.h"
#include "ReportRows.h"

#include <vector>

// The rows saved in a report file, read back without a database.
class SavedRows : public NamedReportRows {
public:
    SavedRows(const SavedData& data, QList<NamedFormula> formulas, QHash<QString, FormulaValue> parameters);

    void open() override { m_next = 0; }
    bool next() override;
    int columnCount() const override { return int(m_columns.size()); }
    int fieldIndex(const QString& alias, const QString& field) const override;
    const FormulaValue& field(int index) const override { return m_current[size_t(index)]; }

    // The text form of a value in saved data, and back.
    static QString text(const FormulaValue& value);
    static FormulaValue value(const QString& text, const QString& kind);

private:
    QStringList m_columns;
    std::vector<std::vector<FormulaValue>> m_rows;
    std::vector<FormulaValue> m_current;
    size_t m_next = 0;
};
