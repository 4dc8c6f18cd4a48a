#pragma once

#include "FormulaAst.h"
#include "FormulaValue.h"

#include <QString>

#include <memory>
#include <optional>

// The row a compiled formula reads: field values by the index the scope gave.
class FormulaRow {
public:
    virtual ~FormulaRow() = default;
    virtual const FormulaValue& field(int index) const = 0;
    // A summary (Sum, Count, Min, Max, Average) over the current group; the
    // layout provides them. Returns nothing where there is no group.
    virtual std::optional<FormulaValue> summary(const FormulaNode& call) const;
};

// The argument of a summary call, evaluated on a row by whoever accumulates it.
class SummaryArgument {
public:
    virtual ~SummaryArgument() = default;
    virtual FormulaValue argument(const FormulaRow& row) const = 0;
};

// What names mean while a formula is compiled.
class FormulaScope {
public:
    // A summary (Sum, Count, …) was compiled; the layout accumulates it. The
    // argument lives as long as the compiled formula. Throws
    // FormulaFunctionError for a call the layout cannot compute.
    virtual void registerSummary(const FormulaNode& call, const SummaryArgument& argument) const {
        Q_UNUSED(call);
        Q_UNUSED(argument);
    }
    virtual ~FormulaScope() = default;
    // Index of {table.field} for the rows; -1 when there is no such field.
    virtual int fieldIndex(const QString& table, const QString& field) const = 0;
    // Text of the named formula {@name}; nothing when there is none.
    virtual std::optional<QString> formulaText(const QString& name) const = 0;
    // Value of the parameter {?name}; nothing when there is none.
    virtual std::optional<FormulaValue> parameter(const QString& name) const = 0;
    // The type of every value of a field (by its index); Null where it is
    // known only from the rows. A formula whose operands could never agree
    // in type is then an error when compiled.
    virtual FormulaValue::Type fieldType(int index) const {
        Q_UNUSED(index);
        return FormulaValue::Type::Null;
    }
};

struct CompiledNode;

// A formula parsed and bound to a scope, ready to evaluate row after row.
// Errors name the formula and the position: unknown names when compiled,
// type mismatches and division by zero when evaluated.
class CompiledFormula {
public:
    static CompiledFormula compile(const QString& text, const QString& name, const FormulaScope& scope);

    CompiledFormula(CompiledFormula&&) noexcept;
    CompiledFormula& operator=(CompiledFormula&&) noexcept;
    ~CompiledFormula();

    FormulaValue evaluate(const FormulaRow& row) const;
    // A record-selection formula: true selects the row; false and null do not.
    bool selects(const FormulaRow& row) const;
    // Empty text: no formula, every row is selected.
    bool isEmpty() const { return m_empty; }
    const FormulaNode& tree() const { return *m_tree; }
    const QString& text() const { return m_text; }
    const QString& name() const { return m_name; }

private:
    CompiledFormula() = default;

    QString m_text;
    QString m_name;
    bool m_empty = true;
    FormulaTree m_tree;
    std::unique_ptr<CompiledNode> m_root;
};

// Evaluates a formula that reads no fields (a named formula's constant).
FormulaValue EvaluateConstant(const QString& text, const QString& name, const FormulaScope& scope);
