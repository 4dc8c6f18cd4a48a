/*
 * Turns formula text into a tree of nodes that can be run over report rows, and runs it.
 * CompiledFormula::compile parses the text, then Compiler walks the parsed tree from the leaves
 * up, building a node for each part, working out its type and replacing constant parts by their
 * value, so that many type errors show before a row is read. Evaluation then passes a FormulaRow
 * down the nodes; null travels as a value, and boolean nodes work with -1, 0 and 1. Nodes point
 * into the parsed tree and to an ErrorSite without owning them, so both must stay in place as long
 * as the nodes do. Failures end as EFormulaError with the formula's name, text and position.
 */
#include "Formula.h"

#include "FormulaError.h"
#include "FormulaFunctions.h"
#include "FormulaParser.h"

#include "platform/Regional.h"

#include <QSet>

#include <cmath>

using Type = FormulaValue::Type;

// Rows that know no groups inherit this, and the empty answer is what makes Call::eval report a
// summary used outside a group.
std::optional<FormulaValue> FormulaRow::summary(const FormulaNode&) const { return std::nullopt; }

// Where errors of a formula point: its name and text.
struct ErrorSite {
    QString name;
    QString text;
    [[noreturn]] void fail(int position, const QString& problem) const {
        throw EFormulaError(name, text, position, problem);
    }
};

// Base of all nodes. A node must supply eval; ref and truth are shortcuts with defaults built on
// eval, so an override of either has to give the same result as eval would.
struct CompiledNode {
    // Only the address of the site is kept, so callers pass a site that already sits where it will
    // stay: the one inside the RootNode or inside a FormulaRef.
    CompiledNode(const ErrorSite& s, int p) : site(&s), position(p) {}
    virtual ~CompiledNode() = default;
    virtual FormulaValue eval(const FormulaRow& row) const = 0;
    // The value without a copy where the node holds it (a literal, a field
    // of the row); computed values go through `scratch`.
    virtual const FormulaValue& ref(const FormulaRow& row, FormulaValue& scratch) const {
        // The returned reference may point into scratch, so a caller that needs two operands at
        // once gives each its own scratch and keeps both alive until it has finished with the
        // values.
        scratch = eval(row);
        return scratch;
    }
    // A node whose value no row changes, worked out once when compiled.
    virtual bool isConstant() const { return false; }
    // Says that eval may be run at compile time. It differs from isConstant, which is true only of
    // a finished Literal: Compiler::compile asks foldable and, when the evaluation succeeds, puts
    // a Literal in the node's place.
    virtual bool foldable() const { return false; }
    // A boolean node's value without building a FormulaValue: -1 null, 0, 1.
    virtual int truth(const FormulaRow& row) const {
        // Used by nodes that aren't boolean by nature, such as a field or a function call standing
        // as an operand of "and". Their type may be unknown until the row is read, so it is
        // checked here.
        const FormulaValue v = eval(row);
        if (v.isNull())
            return -1;
        if (v.type() != FormulaValue::Type::Boolean)
            fail(QStringLiteral("neujemanje tipov: potrebna je logična vrednost, ne %1")
                     .arg(FormulaValue::typeName(v.type())));
        return v.boolean() ? 1 : 0;
    }
    [[noreturn]] void fail(const QString& problem) const { site->fail(position, problem); }
    const ErrorSite* site;
    int position;
    Type type = Type::Null;  // of every value it gives, known when compiled; Null: not known before a row
};

namespace {

using NodePtr = std::unique_ptr<CompiledNode>;

// The way back from truth: -1 becomes null, 0 false and 1 true. The nodes that override truth
// define eval through this, so their logic stands in one place.
FormulaValue fromTruth(int truth) { return truth < 0 ? FormulaValue() : FormulaValue(truth == 1); }

struct Literal : CompiledNode {
    Literal(const ErrorSite& s, int p, FormulaValue v) : CompiledNode(s, p), value(std::move(v)) {}
    FormulaValue eval(const FormulaRow&) const override { return value; }
    const FormulaValue& ref(const FormulaRow&, FormulaValue&) const override { return value; }
    bool isConstant() const override { return true; }
    FormulaValue value;
};

struct FieldRead : CompiledNode {
    FieldRead(const ErrorSite& s, int p, int i) : CompiledNode(s, p), index(i) {}
    FormulaValue eval(const FormulaRow& row) const override { return row.field(index); }
    const FormulaValue& ref(const FormulaRow& row, FormulaValue&) const override { return row.field(index); }
    int index;
};

// A named formula used inside another: compiled once, with its own site.
struct FormulaRef : CompiledNode {
    FormulaRef(const ErrorSite& s, int p) : CompiledNode(s, p) {}
    FormulaValue eval(const FormulaRow& row) const override { return inner->eval(row); }
    // The order of these members matters: they are destroyed from the last to the first, so the
    // inner nodes go before the tree and the site they point to.
    ErrorSite innerSite;
    FormulaTree tree;
    NodePtr inner;
};

// Equal types compare, and a date also compares with a date and time. Two nulls pass as well, so
// callers that work on values test for null first.
bool comparable(Type a, Type b) {
    if (a == b)
        return true;
    const auto dateLike = [](Type t) { return t == Type::Date || t == Type::DateTime; };
    return dateLike(a) && dateLike(b);
}

// A plain date counts as midnight at its start, so it equals a date and time of 00:00 that day and
// is less than one of 08:00. Call it only with one of the two date types.
QDateTime asDateTime(const FormulaValue& v) {
    return v.type() == Type::Date ? FormulaValue::wallClock(v.date(), QTime(0, 0)) : v.dateTime();
}

// -1, 0 or 1; both sides non-null and comparable. Texts are ordered as the
// regional settings' alphabet orders them (Slovenian: č after c).
int compareValues(const FormulaValue& a, const FormulaValue& b) {
    switch (a.type()) {
        case Type::Number:
            return FormulaValue::compareNumbers(a, b);
        case Type::Text: {
            // Identical texts are settled without the regional comparison; the result of that
            // comparison is then cut down to its sign.
            const int c = a.text() == b.text() ? 0 : Regional::system().compareText(a.text(), b.text());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        case Type::Boolean:
            return int(a.boolean()) - int(b.boolean());
        case Type::Date:
            if (b.type() == Type::Date)
                return a.date() < b.date() ? -1 : a.date() > b.date() ? 1 : 0;
            // A date against a date and time is compared as two moments, the same as when the date
            // and time stands on the left.
            [[fallthrough]];
        case Type::DateTime: {
            const QDateTime x = asDateTime(a), y = asDateTime(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        case Type::Null:
            break;
    }
    return 0;
}

struct Compare : CompiledNode {
    enum class Op { Eq, Ne, Lt, Gt, Le, Ge } op;
    NodePtr left, right;
    Compare(const ErrorSite& s, int p, Op o, NodePtr l, NodePtr r)
        : CompiledNode(s, p),
          op(o),
          left(std::move(l)),
          right(std::move(r)) {}
    FormulaValue eval(const FormulaRow& row) const override { return fromTruth(truth(row)); }
    int truth(const FormulaRow& row) const override {
        FormulaValue leftScratch, rightScratch;
        const FormulaValue& a = left->ref(row, leftScratch);
        const FormulaValue& b = right->ref(row, rightScratch);
        // Null on either side makes the comparison null, also for = and <>, so a null field can't
        // be found with "=". The test comes before the type check, which a null would otherwise
        // fail.
        if (a.isNull() || b.isNull())
            return -1;
        if (!comparable(a.type(), b.type()))
            fail(QStringLiteral("neujemanje tipov: %1 in %2 se ne dasta primerjati")
                     .arg(FormulaValue::typeName(a.type()), FormulaValue::typeName(b.type())));
        const int c = compareValues(a, b);
        switch (op) {
            case Op::Eq:
                return c == 0;
            case Op::Ne:
                return c != 0;
            case Op::Lt:
                return c < 0;
            case Op::Gt:
                return c > 0;
            case Op::Le:
                return c <= 0;
            case Op::Ge:
                return c >= 0;
        }
        return -1;
    }
};

// Three-valued "and" and "or". The right side is evaluated only if the left doesn't decide, so an
// error on the right stays hidden behind a decisive left.
struct Logical : CompiledNode {
    bool isAnd;
    NodePtr left, right;
    Logical(const ErrorSite& s, int p, bool a, NodePtr l, NodePtr r)
        : CompiledNode(s, p),
          isAnd(a),
          left(std::move(l)),
          right(std::move(r)) {}
    FormulaValue eval(const FormulaRow& row) const override { return fromTruth(truth(row)); }
    int truth(const FormulaRow& row) const override {
        const int decisive = isAnd ? 0 : 1;  // false and …, true or …
        const int a = left->truth(row);
        if (a == decisive)
            return a;
        const int b = right->truth(row);
        if (b == decisive)
            return b;
        // Neither side decided. With "and", null and true give null, while null and false already
        // returned 0 above; two true sides give 1 - 0 = 1. With "or", two false sides give 1 - 1 =
        // 0.
        return a < 0 || b < 0 ? -1 : 1 - decisive;
    }
};

struct Not : CompiledNode {
    NodePtr operand;
    Not(const ErrorSite& s, int p, NodePtr o) : CompiledNode(s, p), operand(std::move(o)) {}
    FormulaValue eval(const FormulaRow& row) const override { return fromTruth(truth(row)); }
    int truth(const FormulaRow& row) const override {
        const int t = operand->truth(row);
        // Null stays null under "not"; 1 - t swaps 0 and 1.
        return t < 0 ? -1 : 1 - t;
    }
};

struct Negate : CompiledNode {
    NodePtr operand;
    Negate(const ErrorSite& s, int p, NodePtr o) : CompiledNode(s, p), operand(std::move(o)) {}
    bool foldable() const override { return operand->isConstant(); }
    FormulaValue eval(const FormulaRow& row) const override {
        const FormulaValue v = operand->eval(row);
        if (v.isNull())
            return {};
        if (v.type() != Type::Number)
            fail(QStringLiteral("neujemanje tipov: negirati je mogoče le število, ne %1")
                     .arg(FormulaValue::typeName(v.type())));
        return FormulaValue::negated(v);
    }
};

struct Arithmetic : CompiledNode {
    QChar op;
    NodePtr left, right;
    Arithmetic(const ErrorSite& s, int p, QChar o, NodePtr l, NodePtr r)
        : CompiledNode(s, p),
          op(o),
          left(std::move(l)),
          right(std::move(r)) {}
    bool foldable() const override { return left->isConstant() && right->isConstant(); }
    [[noreturn]] void mismatch(const FormulaValue& a, const FormulaValue& b) const {
        fail(QStringLiteral("neujemanje tipov: %1 %2 %3 ni določeno")
                 .arg(FormulaValue::typeName(a.type()), QString(op), FormulaValue::typeName(b.type())));
    }
    FormulaValue eval(const FormulaRow& row) const override {
        const FormulaValue a = left->eval(row);
        const FormulaValue b = right->eval(row);
        // Null in either operand gives null before any type check, and this holds for & too: a
        // text joined with a null field is null, not the text alone.
        if (a.isNull() || b.isNull())
            return {};
        const Type ta = a.type(), tb = b.type();
        // & joins whatever types it gets by their displayed form, so it must come before the type
        // cases; + joins only two texts.
        if (op == u'&')
            return QString(a.display() + b.display());
        if (ta == Type::Number && tb == Type::Number) {
            switch (op.unicode()) {
                case u'+':
                    return FormulaValue::plus(a, b);
                case u'-':
                    return FormulaValue::minus(a, b);
                case u'*':
                    return FormulaValue::times(a, b);
                // Division is the case left over, since binary hands over whatever isn't a logical
                // or comparison operator. Zero is tested first so that no infinite or undefined
                // number goes on into the report.
                default:
                    if (b.number() == 0)
                        fail(QStringLiteral("deljenje z nič"));
                    return a.number() / b.number();
            }
        }
        if (op == u'+' && ta == Type::Text && tb == Type::Text)
            return QString(a.text() + b.text());
        // The date must stand on the left: date + 3 is handled here, 3 + date ends in mismatch.
        if ((op == u'+' || op == u'-') && tb == Type::Number && (ta == Type::Date || ta == Type::DateTime)) {
            const double days = op == u'+' ? b.number() : -b.number();
            // Written as a negated "less than" so that a value that is not a number is refused
            // too, as every comparison with it is false. The limit also keeps the conversions to
            // qint64 below within range.
            if (!(std::fabs(days) < 3.0e6))  // about 8,000 years either way
                fail(QStringLiteral("datum bi bil zunaj obsega"));
            // A plain date moves by whole days, the fraction cut off towards zero: + 1.7 moves one
            // day on, - 1.7 one day back. A date and time keeps the fraction: + 0.5 is 43,200,000
            // ms, or twelve hours.
            if (ta == Type::Date)
                return a.date().addDays(qint64(days));
            return a.dateTime().addMSecs(qint64(days * 86400000.0));
        }
        // Dates subtract to a number of days, positive when the left one is later. Two plain dates
        // count calendar days; once a time is involved the result has a fraction, so 18:00 on a
        // day minus that day's date is 64,800,000 / 86,400,000 = 0.75.
        if (op == u'-' && comparable(ta, tb) && (ta == Type::Date || ta == Type::DateTime)) {
            if (ta == Type::Date && tb == Type::Date)
                return double(b.date().daysTo(a.date()));
            return double(asDateTime(b).msecsTo(asDateTime(a))) / 86400000.0;
        }
        mismatch(a, b);
    }
};

struct InList : CompiledNode {
    NodePtr value;
    std::vector<NodePtr> items;
    InList(const ErrorSite& s, int p) : CompiledNode(s, p) {}
    FormulaValue eval(const FormulaRow& row) const override { return fromTruth(truth(row)); }
    int truth(const FormulaRow& row) const override {
        FormulaValue scratch;
        const FormulaValue& v = value->ref(row, scratch);
        // Only a null searched value makes the result null. Null items are passed over, so 5 in a
        // list of null and 3 is false, not null.
        if (v.isNull())
            return -1;
        for (const NodePtr& item : items) {
            // Items are evaluated in order up to the first match, so an item behind the match can
            // neither fail nor raise a type mismatch.
            const FormulaValue candidate = item->eval(row);
            if (candidate.isNull())
                continue;
            if (!comparable(v.type(), candidate.type()))
                fail(QStringLiteral("neujemanje tipov: vrednosti tipa %1 ni mogoče iskati med vrednostmi tipa %2")
                         .arg(FormulaValue::typeName(v.type()), FormulaValue::typeName(candidate.type())));
            if (compareValues(v, candidate) == 0)
                return 1;
        }
        return 0;
    }
};

struct InRange : CompiledNode {
    NodePtr value, low, high;
    InRange(const ErrorSite& s, int p) : CompiledNode(s, p) {}
    FormulaValue eval(const FormulaRow& row) const override { return fromTruth(truth(row)); }
    int truth(const FormulaRow& row) const override {
        // Three scratches because all three references are in use at once.
        FormulaValue scratch[3];
        const FormulaValue& v = value->ref(row, scratch[0]);
        const FormulaValue& a = low->ref(row, scratch[1]);
        const FormulaValue& b = high->ref(row, scratch[2]);
        if (v.isNull() || a.isNull() || b.isNull())
            return -1;
        if (!comparable(v.type(), a.type()) || !comparable(v.type(), b.type()))
            fail(QStringLiteral("neujemanje tipov: vrednost tipa %1 ne more ležati v obsegu vrednosti tipa %2")
                     .arg(FormulaValue::typeName(v.type()), FormulaValue::typeName(a.type())));
        // Both ends belong to the range: 1 and 10 both lie in 1 to 10. Bounds given the wrong way
        // round aren't swapped, so nothing lies in 10 to 1.
        return compareValues(a, v) <= 0 && compareValues(v, b) <= 0 ? 1 : 0;
    }
};

// Evaluates only the branch taken, which is why a division by zero in the other one does no harm.
// A null condition counts as not met and goes to the else branch, or gives null when there is
// none.
struct If : CompiledNode {
    NodePtr condition, then, otherwise;
    If(const ErrorSite& s, int p) : CompiledNode(s, p) {}
    FormulaValue eval(const FormulaRow& row) const override {
        const FormulaValue c = condition->eval(row);
        if (!c.isNull() && c.type() != Type::Boolean)
            condition->fail(QStringLiteral("neujemanje tipov: pogoj if mora biti logična vrednost, ne %1")
                                .arg(FormulaValue::typeName(c.type())));
        if (!c.isNull() && c.boolean())
            return then->eval(row);
        return otherwise ? otherwise->eval(row) : FormulaValue();
    }
};

// A call of a built-in function. An ordinary function is worked out from its arguments; a summary
// is read from the row instead, and through SummaryArgument its first argument can be evaluated
// for any row by whoever holds the summary.
struct Call : CompiledNode, SummaryArgument {
    FormulaValue argument(const FormulaRow& row) const override {
        return arguments.empty() ? FormulaValue() : arguments[0]->eval(row);
    }
    const FormulaFunction* function;
    // Points into the parsed tree and serves as the identity under which the row looks up the
    // summary, so it must be the same node that was given to registerSummary.
    const FormulaNode* source;
    std::vector<NodePtr> arguments;
    Call(const ErrorSite& s, int p, const FormulaFunction* f, const FormulaNode* n)
        : CompiledNode(s, p),
          function(f),
          source(n) {}
    // Summaries depend on the rows and volatile functions on the moment, so neither may be frozen.
    // A function without arguments that is neither does fold, as all_of is true for an empty list.
    bool foldable() const override {
        return !function->summary && !function->volatileValue &&
               std::all_of(arguments.begin(), arguments.end(), [](const NodePtr& a) { return a->isConstant(); });
    }
    FormulaValue eval(const FormulaRow& row) const override {
        if (function->summary) {
            if (std::optional<FormulaValue> v = row.summary(*source))
                return *v;
            fail(QStringLiteral("%1 je povzetek skupine, tu pa ni skupine").arg(source->name));
        }
        // Nulls are passed on like other values; what a null argument means is left to the
        // function.
        std::vector<FormulaValue> values;
        values.reserve(arguments.size());
        for (const NodePtr& a : arguments)
            values.push_back(a->eval(row));
        try {
            return function->evaluate(values);
        } catch (const FormulaFunctionError& e) {
            // Functions know nothing of the formula's text, so their error carries only the
            // problem and gets its place here.
            fail(e.problem);
        }
    }
};

// Stands in for a row where there is none: when folding constants and in EvaluateConstant. A field
// read from it is null, and a summary fails.
struct NoFields : FormulaRow {
    const FormulaValue& field(int) const override { return none; }
    FormulaValue none;
};

// Builds the node tree for one formula and, by recursion, for the named formulas it uses. The
// active set holds the named formulas being compiled at the moment and is how a circular reference
// is noticed.
class Compiler {
public:
    Compiler(const FormulaScope& scope, QSet<QString>& active) : m_scope(scope), m_active(active) {}

    // Builds the node, types it, then tries to fold it. Children come through here first, so
    // constants collapse from the inside: in 2 * 3 + 1 the product becomes the literal 6, and then
    // the sum becomes 7.
    NodePtr compile(const FormulaNode& n, const ErrorSite& site) {
        NodePtr node = compileNode(n, site);
        // Must come before folding, because typeOf casts the node to the class that belongs to
        // n.kind, and a Literal in its place would break the cast.
        node->type = typeOf(n, *node, site);
        if (!node->foldable())
            return node;
        try {
            auto literal = std::make_unique<Literal>(site, n.position, node->eval(NoFields()));
            // A null result tells nothing about its type, so the type found from the operands is
            // kept for the checks further up.
            literal->type = literal->value.isNull() ? node->type : literal->value.type();
            return literal;
        } catch (const EFormulaError&) {
            return node;  // an error only if a row ever reaches it (1/0 in a branch not taken)
        }
    }

private:
    NodePtr compileNode(const FormulaNode& n, const ErrorSite& site) {
        switch (n.kind) {
            case FormulaNode::Kind::Literal:
                return std::make_unique<Literal>(site, n.position, n.value);
            case FormulaNode::Kind::Field: {
                const int index = m_scope.fieldIndex(n.table, n.name);
                // Names are resolved to an index once, here, so rows are read by number. The index
                // is good only for rows laid out as this scope describes.
                if (index < 0)
                    site.fail(n.position, QStringLiteral("neznano polje {%1.%2}").arg(n.table, n.name));
                return std::make_unique<FieldRead>(site, n.position, index);
            }
            case FormulaNode::Kind::Parameter: {
                const std::optional<FormulaValue> value = m_scope.parameter(n.name);
                if (!value)
                    site.fail(n.position, QStringLiteral("neznan parameter {?%1}").arg(n.name));
                // The parameter's value is built into the tree and takes part in folding, so a
                // formula has to be compiled again when a parameter changes.
                return std::make_unique<Literal>(site, n.position, *value);
            }
            case FormulaNode::Kind::Formula:
                return formulaRef(n, site);
            case FormulaNode::Kind::Unary:
                if (n.op == QStringLiteral("not"))
                    return std::make_unique<Not>(site, n.position, compile(*n.children[0], site));
                return std::make_unique<Negate>(site, n.position, compile(*n.children[0], site));
            case FormulaNode::Kind::Binary:
                return binary(n, site);
            case FormulaNode::Kind::InList: {
                auto node = std::make_unique<InList>(site, n.position);
                node->value = compile(*n.children[0], site);
                // The first child is the searched value; the list items start at 1.
                for (size_t i = 1; i < n.children.size(); ++i)
                    node->items.push_back(compile(*n.children[i], site));
                return node;
            }
            case FormulaNode::Kind::InRange: {
                auto node = std::make_unique<InRange>(site, n.position);
                node->value = compile(*n.children[0], site);
                node->low = compile(*n.children[1], site);
                node->high = compile(*n.children[2], site);
                return node;
            }
            case FormulaNode::Kind::If: {
                auto node = std::make_unique<If>(site, n.position);
                node->condition = compile(*n.children[0], site);
                node->then = compile(*n.children[1], site);
                if (n.children.size() > 2)
                    node->otherwise = compile(*n.children[2], site);
                return node;
            }
            case FormulaNode::Kind::Call: {
                const FormulaFunction* function = FindFormulaFunction(n.name);
                if (!function)
                    site.fail(n.position, QStringLiteral("neznana funkcija %1").arg(n.name));
                const int count = int(n.children.size());
                if (count < function->minArguments || count > function->maxArguments)
                    site.fail(n.position, QStringLiteral("%1 sprejme argumentov: %2, ne %3")
                                              .arg(n.name, function->minArguments == function->maxArguments
                                                               ? QString::number(function->minArguments)
                                                               : QStringLiteral("%1 do %2")
                                                                     .arg(function->minArguments)
                                                                     .arg(function->maxArguments))
                                              .arg(count));
                auto node = std::make_unique<Call>(site, n.position, function, &n);
                for (const auto& child : n.children)
                    node->arguments.push_back(compile(*child, site));
                if (function->summary) {
                    try {
                        // Registered after the arguments are in place, since the scope may want to
                        // evaluate them. The reference stays good when node is returned: moving
                        // the pointer leaves the object where it is, and a summary never folds, so
                        // no Literal replaces it.
                        m_scope.registerSummary(n, *node);
                    } catch (const FormulaFunctionError& e) {
                        site.fail(n.children.size() > 1 ? n.children[1]->position : n.position, e.problem);
                    }
                }
                return node;
            }
        }
        site.fail(n.position, QStringLiteral("neznana zgradba"));
    }

    // The type of a node's values from its operands' types where they are
    // known; operands no row could make agree are an error now.
    Type typeOf(const FormulaNode& n, const CompiledNode& node, const ErrorSite& site) const {
        const auto known = [](Type t) { return t != Type::Null; };
        const auto dateLike = [](Type t) { return t == Type::Date || t == Type::DateTime; };
        const auto name = [](Type t) { return FormulaValue::typeName(t); };
        const auto needBoolean = [&](const CompiledNode& operand, const FormulaNode& at) {
            if (known(operand.type) && operand.type != Type::Boolean)
                site.fail(
                    at.position,
                    QStringLiteral("neujemanje tipov: potrebna je logična vrednost, ne %1").arg(name(operand.type)));
        };
        switch (n.kind) {
            case FormulaNode::Kind::Literal:
                return n.value.type();
            case FormulaNode::Kind::Field:
                return m_scope.fieldType(static_cast<const FieldRead&>(node).index);
            case FormulaNode::Kind::Parameter:
                return static_cast<const Literal&>(node).value.type();
            case FormulaNode::Kind::Formula:
                return static_cast<const FormulaRef&>(node).inner->type;
            case FormulaNode::Kind::Unary:
                if (n.op == QStringLiteral("not")) {
                    needBoolean(*static_cast<const Not&>(node).operand, *n.children[0]);
                    return Type::Boolean;
                }
                if (const Type t = static_cast<const Negate&>(node).operand->type; known(t) && t != Type::Number)
                    site.fail(n.position,
                              QStringLiteral("neujemanje tipov: negirati je mogoče le število, ne %1").arg(name(t)));
                // Holds even if the operand's type is unknown, because Negate gives a number or
                // null, or fails.
                return Type::Number;
            case FormulaNode::Kind::Binary: {
                // One kind of parsed node gives three classes, so the built node is asked which it
                // is; what is neither Logical nor Compare is Arithmetic.
                if (const auto* logical = dynamic_cast<const Logical*>(&node)) {
                    needBoolean(*logical->left, *n.children[0]);
                    needBoolean(*logical->right, *n.children[1]);
                    return Type::Boolean;
                }
                if (const auto* compare = dynamic_cast<const Compare*>(&node)) {
                    const Type a = compare->left->type, b = compare->right->type;
                    if (known(a) && known(b) && !comparable(a, b))
                        site.fail(
                            n.position,
                            QStringLiteral("neujemanje tipov: %1 in %2 se ne dasta primerjati").arg(name(a), name(b)));
                    return Type::Boolean;
                }
                const auto& arithmetic = static_cast<const Arithmetic&>(node);
                const Type a = arithmetic.left->type, b = arithmetic.right->type;
                const QChar op = arithmetic.op;
                if (op == u'&')
                    return Type::Text;
                // With one side unknown the result could still be a number, a text or a date.
                if (!known(a) || !known(b))
                    return Type::Null;
                if (a == Type::Number && b == Type::Number)
                    return Type::Number;
                if (op == u'+' && a == Type::Text && b == Type::Text)
                    return Type::Text;
                if ((op == u'+' || op == u'-') && b == Type::Number && dateLike(a))
                    return a;
                if (op == u'-' && dateLike(a) && dateLike(b))
                    return Type::Number;
                site.fail(n.position,
                          QStringLiteral("neujemanje tipov: %1 %2 %3 ni določeno").arg(name(a), QString(op), name(b)));
            }
            case FormulaNode::Kind::InList: {
                const auto& list = static_cast<const InList&>(node);
                for (size_t i = 0; i < list.items.size(); ++i)
                    if (known(list.value->type) && known(list.items[i]->type) &&
                        !comparable(list.value->type, list.items[i]->type))
                        site.fail(n.children[i + 1]->position,
                                  QStringLiteral(
                                      "neujemanje tipov: vrednosti tipa %1 ni mogoče iskati med vrednostmi tipa %2")
                                      .arg(name(list.value->type), name(list.items[i]->type)));
                return Type::Boolean;
            }
            case FormulaNode::Kind::InRange: {
                const auto& range = static_cast<const InRange&>(node);
                for (const CompiledNode* bound : {range.low.get(), range.high.get()})
                    if (known(range.value->type) && known(bound->type) && !comparable(range.value->type, bound->type))
                        site.fail(n.position,
                                  QStringLiteral(
                                      "neujemanje tipov: vrednost tipa %1 ne more ležati v obsegu vrednosti tipa %2")
                                      .arg(name(range.value->type), name(bound->type)));
                return Type::Boolean;
            }
            case FormulaNode::Kind::If: {
                const auto& branch = static_cast<const If&>(node);
                if (known(branch.condition->type) && branch.condition->type != Type::Boolean)
                    site.fail(n.children[0]->position,
                              QStringLiteral("neujemanje tipov: pogoj if mora biti logična vrednost, ne %1")
                                  .arg(name(branch.condition->type)));
                if (!branch.otherwise)
                    return branch.then->type;
                const Type a = branch.then->type, b = branch.otherwise->type;
                // Stricter than comparable: a date in one branch and a date and time in the other
                // are refused, so the formula's type doesn't change from row to row. If just one
                // branch is known, the result stays unknown.
                if (known(a) && known(b) && a != b)
                    site.fail(n.children[2]->position,
                              QStringLiteral("neujemanje tipov: ena veja if da %1, druga %2").arg(name(a), name(b)));
                return a == b ? a : Type::Null;
            }
            case FormulaNode::Kind::Call: {
                const auto& call = static_cast<const Call&>(node);
                const Type argument = call.arguments.empty() ? Type::Null : call.arguments[0]->type;
                const QString function = QString::fromLatin1(call.function->name);
                if ((function == QStringLiteral("Sum") || function == QStringLiteral("Average") ||
                     function == QStringLiteral("PercentOfSum")) &&
                    known(argument) && argument != Type::Number)
                    site.fail(
                        n.children[0]->position,
                        QStringLiteral("neujemanje tipov: %1 sešteva števila, ne %2").arg(function, name(argument)));
                // The smallest or largest of some values has their type, so it comes from the
                // argument and not from the function's fixed result type.
                if (function == QStringLiteral("Min") || function == QStringLiteral("Max"))
                    return argument;
                return call.function->result;
            }
        }
        return Type::Null;
    }

    NodePtr binary(const FormulaNode& n, const ErrorSite& site) {
        NodePtr left = compile(*n.children[0], site);
        NodePtr right = compile(*n.children[1], site);
        const QString& op = n.op;
        using Op = Compare::Op;
        if (op == QStringLiteral("and") || op == QStringLiteral("or"))
            return std::make_unique<Logical>(site, n.position, op == QStringLiteral("and"), std::move(left),
                                             std::move(right));
        static const QList<QPair<QString, Op>> comparisons = {
            {QStringLiteral("="), Op::Eq}, {QStringLiteral("<>"), Op::Ne}, {QStringLiteral("<"), Op::Lt},
            {QStringLiteral(">"), Op::Gt}, {QStringLiteral("<="), Op::Le}, {QStringLiteral(">="), Op::Ge}};
        // The whole operator is compared, so "<=" isn't mistaken for "<". It must happen before
        // the last line, which looks only at the first character.
        for (const auto& [symbol, compare] : comparisons)
            if (op == symbol)
                return std::make_unique<Compare>(site, n.position, compare, std::move(left), std::move(right));
        return std::make_unique<Arithmetic>(site, n.position, op[0], std::move(left), std::move(right));
    }

    NodePtr formulaRef(const FormulaNode& n, const ErrorSite& site) {
        const std::optional<QString> text = m_scope.formulaText(n.name);
        if (!text)
            site.fail(n.position, QStringLiteral("neznana formula {@%1}").arg(n.name));
        // Upper case, so that {@Total} and {@TOTAL} count as the same formula when looking for a
        // circle.
        const QString key = n.name.toUpper();
        if (m_active.contains(key))
            site.fail(n.position, QStringLiteral("formula {@%1} se sklicuje sama nase").arg(n.name));
        auto ref = std::make_unique<FormulaRef>(site, n.position);
        // The site has to be filled in its final place inside ref before compiling, because the
        // inner nodes store its address. Errors inside then show the inner formula's name and
        // text, not those of the formula using it.
        ref->innerSite = {QStringLiteral("formuli @") + n.name, *text};
        ref->tree = ParseFormula(*text, ref->innerSite.name);
        m_active.insert(key);
        ref->inner = compile(*ref->tree, ref->innerSite);
        // Taken out again so that only nesting counts as a circle: {@a} + {@a} is fine and gives
        // two separately compiled copies, while a using b using a fails at the second a.
        m_active.remove(key);
        return ref;
    }

    const FormulaScope& m_scope;
    QSet<QString>& m_active;
};

}  // namespace

// Defined here, where CompiledNode is complete, as destroying the node tree needs its full
// definition.
CompiledFormula::CompiledFormula(CompiledFormula&&) noexcept = default;
CompiledFormula& CompiledFormula::operator=(CompiledFormula&&) noexcept = default;
CompiledFormula::~CompiledFormula() = default;

// The root keeps the formula's own error site alive beside the nodes.
struct RootNode : CompiledNode {
    // The base is built before ownSite and merely stores its address, so nothing may read through
    // site until the constructor has finished.
    RootNode(const QString& name, const QString& text) : CompiledNode(ownSite, 0), ownSite{name, text} {
        site = &ownSite;
    }
    FormulaValue eval(const FormulaRow& row) const override { return body ? body->eval(row) : FormulaValue(); }
    int truth(const FormulaRow& row) const override { return body ? body->truth(row) : -1; }
    // Declared before body so that it outlives the nodes that point to it.
    ErrorSite ownSite;
    NodePtr body;
};

CompiledFormula CompiledFormula::compile(const QString& text, const QString& name, const FormulaScope& scope) {
    CompiledFormula f;
    f.m_text = text;
    f.m_name = name;
    f.m_empty = text.trimmed().isEmpty();
    f.m_tree = ParseFormula(text, name);
    // On the heap, so that moving the CompiledFormula leaves the root, and the site address held
    // by the nodes, unchanged.
    auto root = std::make_unique<RootNode>(name, text);
    // Starts empty, without the formula's own name: one that refers to itself is caught a level
    // down, when its text is reached again through the reference.
    QSet<QString> active;
    root->body = Compiler(scope, active).compile(*f.m_tree, root->ownSite);
    f.m_root = std::move(root);
    return f;
}

// Needs a formula that came from compile and hasn't been moved away, since the root is used
// without a check.
FormulaValue CompiledFormula::evaluate(const FormulaRow& row) const { return m_root->eval(row); }

// An empty or blank formula selects every row. Otherwise only a clear true does: null gives -1 and
// the row is left out, just as with false.
bool CompiledFormula::selects(const FormulaRow& row) const { return m_empty || m_root->truth(row) == 1; }

// For formulas that need no row. Fields named in the text must still exist in the scope, but they
// read as null.
FormulaValue EvaluateConstant(const QString& text, const QString& name, const FormulaScope& scope) {
    return CompiledFormula::compile(text, name, scope).evaluate(NoFields());
}
