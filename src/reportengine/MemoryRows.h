/*
 * Serves report rows from a table in memory: the caller fills columns and rows, calls open(), then
 * calls next() before reading the fields of a row.
 */
#pragma once

#include "ReportRows.h"

#include <vector>

// Rows held in memory, columns named ALIAS.FIELD (upper case).
class MemoryRows : public NamedReportRows {
public:
    explicit MemoryRows(QList<NamedFormula> formulas = {}, const QHash<QString, FormulaValue>& parameters = {})
        : NamedReportRows(std::move(formulas), parameters) {}

    QStringList columns;
    std::vector<std::vector<FormulaValue>> rows;

    void open() override {
        m_next = 0;
        // Until the first next() the fields read as null.
        m_current.assign(size_t(columns.size()), FormulaValue());
    }
    bool next() override {
        if (m_next >= rows.size())
            return false;
        m_current = rows[m_next++];
        return true;
    }
    int columnCount() const override { return int(columns.size()); }
    // Gives -1 for an unknown column; field() must not be called with that.
    int fieldIndex(const QString& alias, const QString& field) const override {
        return int(columns.indexOf((alias + u'.' + field).toUpper()));
    }
    const FormulaValue& field(int index) const override { return m_current[size_t(index)]; }

private:
    size_t m_next = 0;
    std::vector<FormulaValue> m_current;
};
