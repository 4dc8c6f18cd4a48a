// libFuzzer target: any text as a formula, parsed, compiled against a scope
// that knows every name and the types of its fields, and evaluated; its
// references found as renaming finds them. Errors must come as EFormulaError.

#include "reportengine/Formula.h"
#include "reportengine/FormulaError.h"
#include "reportengine/FormulaParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

struct AnyScope : FormulaScope, FormulaRow {
    std::vector<FormulaValue> values = {FormulaValue(7.0), FormulaValue(QStringLiteral("O'Brien")),
                                        FormulaValue(QDate(2024, 3, 5)), FormulaValue(), FormulaValue(true)};
    int fieldIndex(const QString& table, const QString& field) const override {
        return int((qHash(table) ^ qHash(field)) % values.size());
    }
    std::optional<QString> formulaText(const QString& name) const override {
        if (name.size() > 3)
            return std::nullopt;
        return QStringLiteral("{@%1x} + 1").arg(name);  // chains that end, or refer to themselves
    }
    std::optional<FormulaValue> parameter(const QString& name) const override {
        return name.isEmpty() ? std::nullopt : std::optional<FormulaValue>(FormulaValue(double(name.size())));
    }
    const FormulaValue& field(int index) const override { return values[size_t(index)]; }
    FormulaValue::Type fieldType(int index) const override { return values[size_t(index)].type(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    AnyScope scope;
    for (const FormulaReference& r : FormulaReferences(text))  // each a whole {…} of the text
        if (r.position < 0 || r.length < 2 || r.position + r.length > text.size() || text[r.position] != u'{' ||
            text[r.position + r.length - 1] != u'}')
            __builtin_trap();
    try {
        const CompiledFormula formula = CompiledFormula::compile(text, QStringLiteral("fuzz"), scope);
        formula.evaluate(scope);
        formula.selects(scope);
    } catch (const EFormulaError&) {}
    return 0;
}
