// libFuzzer target: what a user types into the parameter window: a list for
// an "in [ ]" comparison (the first byte its kind), a number, and exact
// numbers with their formats (a format on the second line). A list becomes
// literals only, as the formula language reads them: typed text never turns
// into a field, formula, parameter or operator. A number is written plainly
// and reads as a finite double; an exact number written and shown in the
// users' format reads back as the same number.
#include "execution/FormulaText.h"
#include "platform/ExactNumber.h"
#include "platform/Regional.h"
#include "reportengine/FormulaError.h"
#include "reportengine/FormulaParser.h"

#include <QRegularExpression>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool isLiteral(const FormulaNode& node) { return node.kind == FormulaNode::Kind::Literal; }

// A literal, a negative number, or a date: Date(y, m, d) of number literals.
bool isValue(const FormulaNode& node) {
    if (isLiteral(node))
        return true;
    if (node.kind == FormulaNode::Kind::Unary && node.op == QStringLiteral("-"))
        return node.children.size() == 1 && isLiteral(*node.children[0]) &&
               node.children[0]->value.type() == FormulaValue::Type::Number;
    if (node.kind == FormulaNode::Kind::Call && node.name.compare(QStringLiteral("Date"), Qt::CaseInsensitive) == 0) {
        for (const auto& child : node.children)
            if (!isLiteral(*child) || child->value.type() != FormulaValue::Type::Number)
                return false;
        return node.children.size() == 3;
    }
    return false;
}

void listStaysValues(const QString& typed, QChar kind) {
    const std::optional<QString> items = FormulaText::list(typed, kind);
    if (!items || items->isEmpty())
        return;
    FormulaTree tree;
    try {
        tree = ParseFormula(QStringLiteral("{T.F} in [") + *items + u']', QStringLiteral("fuzz"));
    } catch (const EFormulaError&) {
        std::abort();  // the list the window wrote is no formula
    }
    check(tree->kind == FormulaNode::Kind::InList && tree->children.size() >= 2);
    check(tree->children[0]->kind == FormulaNode::Kind::Field && tree->children[0]->table == QStringLiteral("T") &&
          tree->children[0]->name == QStringLiteral("F"));
    for (size_t i = 1; i < tree->children.size(); ++i)
        check(isValue(*tree->children[i]));
}

void plainNumber(const QString& typed) {
    const std::optional<QString> number = FormulaText::plainNumber(typed);
    if (!number)
        return;
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?$"));
    check(plain.match(*number).hasMatch());
    bool ok = false;
    check(std::isfinite(number->toDouble(&ok)) && ok);
}

void exactRoundTrip(const QString& typed, const QString& format) {
    const std::optional<ExactNumber> exact = ExactNumber::parse(typed);
    if (!exact)
        return;
    const std::optional<ExactNumber> again = ExactNumber::parse(exact->toText());
    check(again && *again == *exact);
    const Regional regional = Regional::slovenian();
    regional.formatExact(format, *exact);
    QString shown = regional.exactToStr(*exact);
    const std::optional<ExactNumber> read = ExactNumber::parse(shown.replace(regional.decimalSeparator, u'.'));
    check(read && *read == *exact);
    QString grouped = regional.formatExact(QStringLiteral("#,##0.") + QString(exact->scale(), u'#'), *exact);
    grouped.remove(regional.thousandSeparator).replace(regional.decimalSeparator, u'.');
    const std::optional<ExactNumber> fromGrouped = ExactNumber::parse(grouped);
    check(fromGrouped && *fromGrouped == *exact);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const QChar kinds[] = {u'N', u'T', u'D', u'S', u'n', u't'};
    const QChar kind = kinds[data[0] % std::size(kinds)];
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype line = input.indexOf(u'\n');
    const QString typed = line < 0 ? input : input.left(line);
    const QString format = line < 0 ? QString() : input.mid(line + 1);

    listStaysValues(input, kind);
    plainNumber(typed);
    exactRoundTrip(typed, format);
    exactRoundTrip(typed.trimmed(), format);
    return 0;
}
