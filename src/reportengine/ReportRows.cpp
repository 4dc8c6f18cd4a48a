/*
 * Finds a report's formulas and parameters by name in any letter case; parameter keys are
 * upper-cased once, on construction.
 */
#include "ReportRows.h"

NamedReportRows::NamedReportRows(QList<NamedFormula> formulas, const QHash<QString, FormulaValue>& parameters)
    : m_formulas(std::move(formulas)) {
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
        m_parameters.insert(it.key().toUpper(), it.value());
}

// The first formula of that name wins.
std::optional<QString> NamedReportRows::formulaText(const QString& name) const {
    for (const NamedFormula& f : m_formulas)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f.text;
    return std::nullopt;
}

// Nothing means an unknown parameter, which differs from a known one whose value is null.
std::optional<FormulaValue> NamedReportRows::parameter(const QString& name) const {
    const auto it = m_parameters.constFind(name.toUpper());
    return it == m_parameters.constEnd() ? std::nullopt : std::optional<FormulaValue>(*it);
}
