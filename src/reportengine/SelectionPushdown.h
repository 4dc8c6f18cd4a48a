#pragma once

#include "Formula.h"
#include "FormulaAst.h"
#include "MomentBounds.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The part of a record-selection formula that SQL can say, as a WHERE
// condition with bound values. The condition never excludes a row that the
// formula selects (it is a pre-filter: the formula still judges every row).
struct PushedCondition {
    QString sql;
    QList<QPair<QString, QVariant>> values;  // :p1, :p2, … in order
};

struct PushdownColumn {
    QString sqlName;  // alias.FIELD as the SELECT writes it
    QString kind;     // the declared kind: integer, number, text, memo, date, datetime, boolean, blob
};

// `column` gives the SQL column of {alias.field}, nothing for a field that
// cannot be pushed down. Returns nothing when no part of the formula can be.
// Constant parts (literals, Date(…) and other calls on constants, parameters
// of `scope`) count as values. `moments` tells how the server compares the
// days and moments bound.
std::optional<PushedCondition> PushDownSelection(
    const FormulaNode& selection,
    const std::function<std::optional<PushdownColumn>(const QString& alias, const QString& field)>& column,
    const FormulaScope& scope, MomentForm moments = MomentForm::Typed);
