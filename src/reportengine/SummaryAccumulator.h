/*
 * Running totals over a series of values: add updates sum, count, minimum and maximum together,
 * and result picks one of them by its function name in any letter case, so one pass over the
 * values serves several functions.
 */
#pragma once

#include "FormulaValue.h"

#include <QString>

// What Sum, Count, Min, Max and Average answer for the values added (nulls
// are not counted).
struct SummaryAccumulator {
    FormulaValue sum = qint64(0);  // exact while every value is
    int count = 0;
    FormulaValue min, max;

    void add(const FormulaValue& v) {
        if (v.isNull())
            return;
        ++count;
        if (v.type() == FormulaValue::Type::Number)
            sum = FormulaValue::plus(sum, v);
        if (min.isNull() || lessThan(v, min))
            min = v;
        if (max.isNull() || lessThan(max, v))
            max = v;
    }
    static bool lessThan(const FormulaValue& a, const FormulaValue& b) {
        // Values of different types have no order here: once a Text value is the minimum, a later
        // Number replaces neither min nor max.
        if (a.type() != b.type())
            return false;
        switch (a.type()) {
            case FormulaValue::Type::Number:
                return FormulaValue::compareNumbers(a, b) < 0;
            case FormulaValue::Type::Text:
                return a.text() < b.text();
            case FormulaValue::Type::Date:
                return a.date() < b.date();
            case FormulaValue::Type::DateTime:
                return a.dateTime() < b.dateTime();
            default:
                return false;
        }
    }
    FormulaValue result(const QString& function) const {
        const QString f = function.toUpper();
        if (f == QStringLiteral("SUM"))
            return sum;
        if (f == QStringLiteral("COUNT"))
            return double(count);
        if (f == QStringLiteral("MIN"))
            return min;
        if (f == QStringLiteral("MAX"))
            return max;
        // Any other name is answered with the average. With no value added it is null instead of a
        // division by zero; 1, 2 and 6 give 9 / 3 = 3.
        return count == 0 ? FormulaValue() : FormulaValue(sum.number() / count);
    }
};
