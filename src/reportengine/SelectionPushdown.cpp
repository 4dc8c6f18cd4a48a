/*
 * Turns the tree of a selection formula into an SQL condition with bound values, as far as SQL can
 * say it. translate() goes down the tree; each node gives a Part or nothing, and the exact flag
 * travels up so that NOT can refuse a part that is too wide. The values gather beside the text
 * under the names :p1, :p2 and on. The condition may let through more rows than the formula does,
 * so the caller still has to judge each row by the formula itself.
 */
#include "SelectionPushdown.h"

#include "FormulaFunctions.h"
#include "MomentBounds.h"

namespace {

using Column = std::function<std::optional<PushdownColumn>(const QString&, const QString&)>;

// A translated part: exact when it holds for exactly the rows the formula
// part is true for; otherwise it only holds for at least those rows.
struct Part {
    QString sql;
    bool exact = true;
};

// Serves one selection: values fills up during translate() and is to be read only after it has
// returned.
class Translator {
public:
    Translator(const Column& column, const FormulaScope& scope, MomentForm form)
        : m_column(column),
          m_scope(scope),
          m_form(form) {}

    // The value of a part that no row changes; nothing otherwise.
    std::optional<FormulaValue> constant(const FormulaNode& n) const {
        // A binary operator is not worked out here, so a comparison with one in place of a plain
        // value is left to the formula. A parameter the scope does not know is no constant either.
        switch (n.kind) {
            case FormulaNode::Kind::Literal:
                return n.value;
            case FormulaNode::Kind::Parameter:
                return m_scope.parameter(n.name);
            case FormulaNode::Kind::Unary:
                if (n.op == QStringLiteral("-"))
                    if (const auto v = constant(*n.children[0]); v && v->type() == FormulaValue::Type::Number)
                        return FormulaValue(-v->number());
                return std::nullopt;
            case FormulaNode::Kind::Call: {
                // Worked out only if the result is the same for the whole run: summaries depend on
                // the rows, volatile functions on the moment of the call. The argument count is
                // checked before evaluate() gets the list, and one argument that is not constant
                // rules the call out.
                const FormulaFunction* f = FindFormulaFunction(n.name);
                if (!f || f->summary || f->volatileValue || int(n.children.size()) < f->minArguments ||
                    int(n.children.size()) > f->maxArguments)
                    return std::nullopt;
                std::vector<FormulaValue> arguments;
                for (const auto& child : n.children) {
                    const std::optional<FormulaValue> v = constant(*child);
                    if (!v)
                        return std::nullopt;
                    arguments.push_back(*v);
                }
                try {
                    return f->evaluate(arguments);
                } catch (const FormulaFunctionError&) {
                    // A failing call is no error here; the part is just not pushed down.
                    return std::nullopt;
                }
            }
            default:
                return std::nullopt;
        }
    }

    std::optional<Part> translate(const FormulaNode& n) {
        switch (n.kind) {
            case FormulaNode::Kind::Binary:
                if (n.op == QStringLiteral("and"))
                    return conjunction(n);
                if (n.op == QStringLiteral("or"))
                    return disjunction(n);
                return comparison(n);
            case FormulaNode::Kind::Unary:
                if (n.op == QStringLiteral("not")) {
                    const std::optional<Part> inner = translate(*n.children[0]);
                    // An inexact part holds for too many rows, so its opposite holds for too few:
                    // if the SQL keeps rows 1 and 2 but the formula only row 1, NOT would drop row
                    // 2, which the negated formula wants.
                    if (!inner || !inner->exact)
                        return std::nullopt;
                    return Part{QStringLiteral("NOT (") + inner->sql + u')', true};
                }
                return std::nullopt;
            case FormulaNode::Kind::InList:
                return inList(n);
            case FormulaNode::Kind::InRange:
                return inRange(n);
            case FormulaNode::Kind::Call:
                if (n.name.compare(QStringLiteral("IsNull"), Qt::CaseInsensitive) == 0 && n.children.size() == 1)
                    if (const auto c = columnOf(*n.children[0]))
                        return Part{c->sqlName + QStringLiteral(" IS NULL"), true};
                return std::nullopt;
            default:
                return std::nullopt;
        }
    }

    QList<QPair<QString, QVariant>> values;

private:
    std::optional<Part> conjunction(const FormulaNode& n) {
        const std::optional<Part> a = translate(*n.children[0]);
        const std::optional<Part> b = translate(*n.children[1]);
        if (a && b)
            return Part{u'(' + a->sql + QStringLiteral(") AND (") + b->sql + u')', a->exact && b->exact};
        // Leaving out one side of an AND only widens the result, so the other side can stand
        // alone, though not as exact: {R.N} > 5 beside a part SQL cannot say gives R.N > :p1.
        if (a)
            return Part{a->sql, false};
        if (b)
            return Part{b->sql, false};
        return std::nullopt;
    }

    std::optional<Part> disjunction(const FormulaNode& n) {
        const std::optional<Part> a = translate(*n.children[0]);
        const std::optional<Part> b = translate(*n.children[1]);
        // A side of an OR cannot be left out, as its rows would be lost before the formula sees
        // them.
        if (!a || !b)
            return std::nullopt;
        return Part{u'(' + a->sql + QStringLiteral(") OR (") + b->sql + u')', a->exact && b->exact};
    }

    std::optional<PushdownColumn> columnOf(const FormulaNode& n) const {
        if (n.kind != FormulaNode::Kind::Field)
            return std::nullopt;
        return m_column(n.table, n.name);
    }

    // A literal whose type is the column's kind, as a bound value.
    std::optional<QString> literalFor(const PushdownColumn& c, const FormulaNode& n, bool ordered) {
        // The constant's type has to fit the column's kind, because a server compares a number
        // with a text by rules of its own. A null fits no kind and is refused too.
        const std::optional<FormulaValue> constantValue = constant(n);
        if (!constantValue)
            return std::nullopt;
        const FormulaValue& v = *constantValue;
        QVariant bound;
        const QString& k = c.kind;
        if ((k == QStringLiteral("integer") || k == QStringLiteral("number")) && v.type() == FormulaValue::Type::Number)
            bound = v.toVariant();  // an exact number with every digit
        else if ((k == QStringLiteral("text") || k == QStringLiteral("memo")) && v.type() == FormulaValue::Type::Text &&
                 !ordered)
            bound = v.text();  // text order depends on the server's collation: only = and <> go down
        else
            return std::nullopt;
        // The number comes from the list's length, so names stay unique only while values are
        // removed from the end, as resize(mark) does.
        const QString name = QStringLiteral(":p%1").arg(values.size() + 1);
        values.append({name, bound});
        return name;
    }

    std::optional<Part> comparison(const FormulaNode& n) {
        static const QStringList ops = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
                                        QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
        if (!ops.contains(n.op))
            return std::nullopt;
        const bool ordered = n.op != QStringLiteral("=") && n.op != QStringLiteral("<>");
        const FormulaNode* left = n.children[0].get();
        const FormulaNode* right = n.children[1].get();
        QString op = n.op;
        // 5 < {R.N} becomes R.N > :p1, while = and <> have no entry in the table and stay as they
        // are. With a field on both sides nothing is turned, and the right one then fails as a
        // constant.
        if (!columnOf(*left) && columnOf(*right)) {  // literal op field: turn it round
            std::swap(left, right);
            static const QHash<QString, QString> mirrored = {{QStringLiteral("<"), QStringLiteral(">")},
                                                             {QStringLiteral(">"), QStringLiteral("<")},
                                                             {QStringLiteral("<="), QStringLiteral(">=")},
                                                             {QStringLiteral(">="), QStringLiteral("<=")}};
            op = mirrored.value(op, op);
        }
        const std::optional<PushdownColumn> c = columnOf(*left);
        if (!c)
            return std::nullopt;
        if (isMoment(*c))
            return momentComparison(*c, op, *right);
        const qsizetype mark = values.size();
        const std::optional<QString> value = literalFor(*c, *right, ordered);
        if (!value) {
            values.resize(mark);
            return std::nullopt;
        }
        return Part{c->sqlName + u' ' + op + u' ' + *value, true};
    }

    std::optional<Part> inList(const FormulaNode& n) {
        const std::optional<PushdownColumn> c = columnOf(*n.children[0]);
        if (!c)
            return std::nullopt;
        if (isMoment(*c))
            return momentList(*c, n);
        const qsizetype mark = values.size();
        QStringList items;
        for (size_t i = 1; i < n.children.size(); ++i) {
            const FormulaNode& item = *n.children[i];
            // literalFor() refuses a null, which would give up the whole list. Nor could a NULL go
            // into the SQL: an IN with one is never false, so its NOT would keep no row.
            if (const auto v = constant(item); v && v->isNull())
                continue;
            const std::optional<QString> v = literalFor(*c, item, false);
            if (!v) {
                // Earlier items are already bound: for the items 1, 2 and a field, :p1 and :p2
                // have to go, as no SQL text names them any more.
                values.resize(mark);
                return std::nullopt;
            }
            items << *v;
        }
        // Reached when the list held only nulls. An empty IN () is not standard SQL, so a
        // condition that no row meets takes its place.
        if (items.isEmpty())
            return Part{QStringLiteral("1 = 0"), true};
        return Part{c->sqlName + QStringLiteral(" IN (") + items.join(QStringLiteral(", ")) + u')', true};
    }

    std::optional<Part> inRange(const FormulaNode& n) {
        const std::optional<PushdownColumn> c = columnOf(*n.children[0]);
        if (!c)
            return std::nullopt;
        if (isMoment(*c)) {
            const std::optional<Part> low = momentComparison(*c, QStringLiteral(">="), *n.children[1]);
            const std::optional<Part> high =
                low ? momentComparison(*c, QStringLiteral("<="), *n.children[2]) : std::nullopt;
            if (!low || !high)
                return std::nullopt;
            return Part{u'(' + low->sql + QStringLiteral(") AND (") + high->sql + u')', low->exact && high->exact};
        }
        const qsizetype mark = values.size();
        // Passed as ordered, so a range on a text column is not pushed down.
        const std::optional<QString> low = literalFor(*c, *n.children[1], true);
        const std::optional<QString> high = low ? literalFor(*c, *n.children[2], true) : std::nullopt;
        if (!low || !high) {
            values.resize(mark);
            return std::nullopt;
        }
        return Part{c->sqlName + QStringLiteral(" BETWEEN ") + *low + QStringLiteral(" AND ") + *high, true};
    }

    static bool isMoment(const PushdownColumn& c) {
        return c.kind == QStringLiteral("date") || c.kind == QStringLiteral("datetime");
    }

    QString bind(const QVariant& value) {
        const QString name = QStringLiteral(":p%1").arg(values.size() + 1);
        values.append({name, value});
        return name;
    }

    // A day or moment compared as the formula compares it: a date column by
    // its day whatever time it holds, a moment by bounds that every stored
    // form of the rows the formula keeps lies within.
    std::optional<Part> momentComparison(const PushdownColumn& c, const QString& op, const FormulaNode& node) {
        const std::optional<FormulaValue> v = constant(node);
        if (!v)
            return std::nullopt;
        const QString& col = c.sqlName;
        // Binds a value at the moment it is called, so checks that may give up have to come first.
        const auto part = [&](const QString& sqlOp, const MomentBound& bound) {
            return Part{col + u' ' + sqlOp + u' ' + bind(bound.value), bound.exact};
        };
        const auto both = [](const Part& a, const Part& b, const QString& word) {
            return Part{u'(' + a.sql + u' ' + word + u' ' + b.sql + u')', a.exact && b.exact};
        };
        // Days are compared by half-open spans: = 5 March means from the start of 5 March and
        // before the start of 6 March, so a stored value of 5 March 14:30 still counts.
        if (c.kind == QStringLiteral("date")) {
            if (v->type() != FormulaValue::Type::Date)
                return std::nullopt;
            // The day's first moment and the next day's, each as a lower or an upper bound.
            const auto start = [&](bool lower) { return MomentBounds::dayStart(v->date(), m_form, lower); };
            const auto next = [&](bool lower) { return MomentBounds::dayStart(v->date().addDays(1), m_form, lower); };
            if (op == QStringLiteral("=")) {
                // Kept in a variable so that the lower bound gets the lower number; C++ does not
                // fix the order in which two arguments of one call are evaluated.
                const Part from = part(QStringLiteral(">="), start(true));
                return both(from, part(QStringLiteral("<"), next(false)), QStringLiteral("AND"));
            }
            if (op == QStringLiteral("<>")) {
                // The two halves have to leave out exactly one day, so both of its edges must be
                // exact. The check itself binds nothing.
                if (!start(false).exact || !next(true).exact)
                    return std::nullopt;
                const Part before = part(QStringLiteral("<"), start(false));
                return both(before, part(QStringLiteral(">="), next(true)), QStringLiteral("OR"));
            }
            if (op == QStringLiteral("<"))
                return part(QStringLiteral("<"), start(false));
            if (op == QStringLiteral("<="))
                return part(QStringLiteral("<"), next(false));
            // Later than a day means from the next day's start: > 5 March becomes >= 6 March, and
            // 5 March 14:30 is not taken as later.
            if (op == QStringLiteral(">"))
                return part(QStringLiteral(">="), next(true));
            return part(QStringLiteral(">="), start(true));
        }
        if (v->type() != FormulaValue::Type::DateTime)
            return std::nullopt;
        const QDateTime& moment = v->dateTime();
        // Typed moments are compared by the server as they are, so the operator goes down
        // unchanged and the part is exact.
        if (m_form == MomentForm::Typed)
            return part(op, MomentBound{moment, true});
        // In the text forms one moment may be stored in more than one way, so equality becomes a
        // span from the lowest to the highest form.
        const MomentBound lowest = MomentBounds::lowest(moment, m_form);
        if (op == QStringLiteral("=")) {
            const Part from = part(QStringLiteral(">="), lowest);
            return both(from, part(QStringLiteral("<="), MomentBounds::highest(moment, m_form, false)),
                        QStringLiteral("AND"));
        }
        // A span cannot be turned into a single <>, so this goes down only for ZonedText with an
        // exact bound.
        if (op == QStringLiteral("<>"))
            return lowest.exact && m_form == MomentForm::ZonedText ? std::optional(part(op, lowest)) : std::nullopt;
        // Upper limits take the highest form and lower limits the lowest, so a rough bound errs
        // towards too many rows, which the formula can still refuse.
        if (op == QStringLiteral("<") || op == QStringLiteral("<="))
            return part(op, MomentBounds::highest(moment, m_form, op == QStringLiteral("<")));
        return part(op, lowest);
    }

    // One equality per item joined by OR, since an item may need a span of two bounds and IN takes
    // only single values. One inexact item makes the whole list inexact.
    std::optional<Part> momentList(const PushdownColumn& c, const FormulaNode& n) {
        const qsizetype mark = values.size();
        QStringList items;
        bool exact = true;
        for (size_t i = 1; i < n.children.size(); ++i) {
            const FormulaNode& item = *n.children[i];
            if (const auto v = constant(item); v && v->isNull())
                continue;
            const std::optional<Part> equal = momentComparison(c, QStringLiteral("="), item);
            if (!equal) {
                values.resize(mark);
                return std::nullopt;
            }
            items << equal->sql;
            exact = exact && equal->exact;
        }
        if (items.isEmpty())
            return Part{QStringLiteral("1 = 0"), true};
        return Part{u'(' + items.join(QStringLiteral(" OR ")) + u')', exact};
    }

    // Held by reference, so the caller's function and scope have to outlive the Translator, which
    // PushDownSelection() keeps within one call.
    const Column& m_column;
    const FormulaScope& m_scope;
    MomentForm m_form;
};

}  // namespace

// Gives nothing when the tree as a whole yields no part; the formula then does all the choosing.
// The values have to be bound under the names used in the text.
std::optional<PushedCondition> PushDownSelection(const FormulaNode& selection, const Column& column,
                                                 const FormulaScope& scope, MomentForm moments) {
    Translator translator(column, scope, moments);
    const std::optional<Part> part = translator.translate(selection);
    if (!part)
        return std::nullopt;
    return PushedCondition{part->sql, translator.values};
}
