#pragma once

#include "Formula.h"
#include "ReportDefinition.h"

#include <QHash>
#include <QList>
#include <QString>

// One thing wrong with a report file, where it stands in the file.
struct ReportProblem {
    int line = 1;
    int column = 1;
    QString message;
    // "file:line:column: message", as compilers and editors write them.
    QString text(const QString& file) const;
};

// What a report's formulas may name, from its definition alone: the fields
// its tables declare (by alias and by table name), its formulas and its
// parameters (each with a value of its kind). Enough to compile a formula
// without rows.
class DefinitionScope : public FormulaScope {
public:
    DefinitionScope() = default;
    DefinitionScope(const ReportData& data, const QList<NamedFormula>& formulas,
                    const QList<ParameterField>& parameters);

    // A field of a kind as TableField::kind names it.
    void addField(const QString& table, const QString& alias, const TableField& field);

    int fieldIndex(const QString& table, const QString& field) const override;
    FormulaValue::Type fieldType(int index) const override { return types.value(index, FormulaValue::Type::Null); }
    std::optional<QString> formulaText(const QString& name) const override;
    std::optional<FormulaValue> parameter(const QString& name) const override;
    // A summary's second argument names one of `groups`.
    void registerSummary(const FormulaNode& call, const SummaryArgument& argument) const override;

    QHash<QString, int> fields;       // ALIAS.FIELD and TABLE.FIELD, upper case
    QList<FormulaValue::Type> types;  // of the fields, by their index
    QHash<QString, QString> formulas;
    QHash<QString, FormulaValue> parameters;
    QStringList groups;  // the expressions of the report's groups, outermost first
};

// What the formulas of a part of a report may name (-1 the report, else a
// subreport: its fields and formulas, then the report's formulas, and the
// report's parameters), as the engine runs them.
DefinitionScope PartScope(const ReportDefinition& report, int part = -1);

// Checks a report file as an author's editor or a build would: it reads (the
// reader's own refusals), every formula parses and every field, formula and
// parameter it names is there; with a connection, every table and column the
// report reads is in the database (a report's own SQL query is run for its
// columns alone). Nothing found is an empty list.
QList<ReportProblem> CheckReportFile(const QString& path, const QString& connectionName = {});
