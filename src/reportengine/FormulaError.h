#pragma once

#include "platform/Errors.h"

// A formula that does not parse or cannot be evaluated. The message names
// the formula, the line and column, and what is wrong.
class EFormulaError : public EKymError {
public:
    EFormulaError(const QString& formulaName, const QString& text, int position, const QString& problem);
    const char* className() const noexcept override { return "EFormulaError"; }

    int position() const { return m_position; }
    const QString& problem() const { return m_problem; }
    // The report object whose formula it is (ReportObject::id); 0 for none.
    int objectId() const { return m_objectId; }
    void setObjectId(int id) { m_objectId = id; }

    // Line and column (from 1) of an offset in a text.
    static QPair<int, int> lineAndColumn(const QString& text, int position);

private:
    int m_position;
    QString m_problem;
    int m_objectId = 0;
};
