/*
 * Implements the built-in functions of the formula language and the table that finds them by name.
 * An evaluator receives its arguments already computed, checks their types through number(),
 * text() or dateOf(), and returns a value; a null argument mostly makes the result null. Problems
 * are thrown as FormulaFunctionError, without the formula's name or position, which are not known
 * here. The evaluators index the arguments directly, so a caller must first keep their count
 * within the limits in the table.
 */
#include "FormulaFunctions.h"

#include "platform/Regional.h"

#include <cmath>

using Type = FormulaValue::Type;
using Args = std::vector<FormulaValue>;

namespace {

// Tested before the arguments are read, because number() and text() throw on a null instead of
// passing it on.
bool anyNull(const Args& a) {
    return std::any_of(a.begin(), a.end(), [](const FormulaValue& v) { return v.isNull(); });
}

// The argument is counted from 1 here, while the helpers below index from 0 and add one: number(a,
// 1, "Left") complains about argument 2.
[[noreturn]] void wrong(const QString& function, int argument, Type needed, const FormulaValue& got) {
    throw FormulaFunctionError{QStringLiteral("%1: argument %2 mora biti %3, ne %4")
                                   .arg(function)
                                   .arg(argument)
                                   .arg(FormulaValue::typeName(needed), FormulaValue::typeName(got.type()))};
}

double number(const Args& a, int i, const char* function) {
    if (a[i].type() != Type::Number)
        wrong(QLatin1StringView(function), i + 1, Type::Number, a[i]);
    return a[i].number();
}

const QString& text(const Args& a, int i, const char* function) {
    if (a[i].type() != Type::Text)
        wrong(QLatin1StringView(function), i + 1, Type::Text, a[i]);
    return a[i].text();
}

// Accepts a date with time too and drops the time. No return is needed after wrong(), which always
// throws.
QDate dateOf(const Args& a, int i, const char* function) {
    if (a[i].type() == Type::Date)
        return a[i].date();
    if (a[i].type() == Type::DateTime)
        return a[i].dateTime().date();
    wrong(QLatin1StringView(function), i + 1, Type::Date, a[i]);
}

// The bounds lie inside the range of int, so the cast cannot overflow: 3e10 becomes 2000000000.
// The fraction is cut towards zero, so -2.7 gives -2.
int wholeNumber(double value) { return int(qBound(-2e9, std::trunc(value), 2e9)); }

// Decimals a number can be shown or rounded with.
int decimalsOf(double value) { return qBound(0, wholeNumber(value), 15); }

// Half away from zero, on the value's 15 significant digits; negative
// decimals round to tens, hundreds, ….
double roundTo(double value, int decimals) {
    // Shifts the wanted digit to the units, rounds to a whole number and shifts back. For 1250 and
    // -2 the scale is 100, 12.5 rounds to 13 and the result is 1300. The inner call has 0
    // decimals, so the recursion ends there.
    if (decimals < 0) {
        const double scale = std::pow(10.0, qMin(-decimals, 15));
        return roundTo(value / scale, 0) * scale;
    }
    decimals = qMin(decimals, 15);
    const QString fixed = Regional::slovenian().formatFloat(
        decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0"), value);
    return QString(fixed).replace(u',', u'.').toDouble();
}

FormulaValue chr(const Args& a) {
    if (anyNull(a))
        return {};
    // Makes a single UTF-16 unit; 65 gives "A", and so does 65.9, as the fraction is cut.
    return QString(QChar(char16_t(wholeNumber(number(a, 0, "Chr")))));
}

FormulaValue toText(const Args& a) {
    if (a[0].isNull())
        return {};
    const Regional& r = Regional::system();
    if (a.size() == 1)
        return a[0].display();
    // For a number the second argument is either a count of decimals or a format text; for dates
    // it must be a format text. A null here is an error, not a null result, as only the first
    // argument was tested.
    const FormulaValue& how = a[1];
    switch (a[0].type()) {
        case Type::Number:
            // 2 gives the mask "#,##0.00". Zero and negative counts give whole numbers, because
            // decimalsOf() keeps the count between 0 and 15.
            if (how.type() == Type::Number)  // number of decimals
                return a[0].formatNumber(decimalsOf(how.number()) > 0
                                             ? QStringLiteral("#,##0.") + QString(decimalsOf(how.number()), u'0')
                                             : QStringLiteral("#,##0"));
            return a[0].formatNumber(text(a, 1, "ToText"));
        case Type::Date:
            return r.formatDateTime(text(a, 1, "ToText"), a[0].date());
        case Type::DateTime:
            return r.formatDateTime(text(a, 1, "ToText"), a[0].dateTime());
        // Other types have no formats, so the second argument is ignored without a type check.
        default:
            return a[0].display();
    }
}

FormulaValue trim(const Args& a) { return a[0].isNull() ? FormulaValue() : FormulaValue(text(a, 0, "Trim").trimmed()); }
FormulaValue upper(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(text(a, 0, "UpperCase").toUpper());
}
FormulaValue lower(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(text(a, 0, "LowerCase").toLower());
}
FormulaValue length(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(double(text(a, 0, "Length").size()));
}

FormulaValue left(const Args& a) {
    if (anyNull(a))
        return {};
    // QString::left() returns the whole text for a negative count, so the count is raised to 0 and
    // the result is empty. Right does the same.
    return text(a, 0, "Left").left(qMax(0, wholeNumber(number(a, 1, "Left"))));
}

FormulaValue right(const Args& a) {
    if (anyNull(a))
        return {};
    return text(a, 0, "Right").right(qMax(0, wholeNumber(number(a, 1, "Right"))));
}

FormulaValue mid(const Args& a) {
    if (anyNull(a))
        return {};
    const QString& s = text(a, 0, "Mid");
    // Positions count from 1 in formulas and from 0 in QString: Mid("formula", 3, 2) takes
    // s.mid(2, 2), which is "rm". A start below 1 means the beginning.
    const int start = qMax(1, wholeNumber(number(a, 1, "Mid")));
    // Without a count the full length is passed, and mid() stops at the end of the text. A
    // negative count becomes 0, since QString reads -1 as "to the end".
    const int count = a.size() > 2 ? qMax(0, wholeNumber(number(a, 2, "Mid"))) : int(s.size());
    return s.mid(start - 1, count);
}

FormulaValue isNull(const Args& a) { return a[0].isNull(); }
FormulaValue year(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(double(dateOf(a, 0, "Year").year()));
}
FormulaValue month(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(double(dateOf(a, 0, "Month").month()));
}
FormulaValue day(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(double(dateOf(a, 0, "Day").day()));
}

FormulaValue date(const Args& a) {
    if (anyNull(a))
        return {};
    if (a.size() == 1)
        return dateOf(a, 0, "Date");
    // The table admits one to three arguments, so two must be refused here.
    if (a.size() != 3)
        throw FormulaFunctionError{QStringLiteral("Date sprejme datum ali leto, mesec in dan")};
    const QDate d(wholeNumber(number(a, 0, "Date")), wholeNumber(number(a, 1, "Date")),
                  wholeNumber(number(a, 2, "Date")));
    // QDate does not correct impossible days; 30 February is reported as an error.
    if (!d.isValid())
        throw FormulaFunctionError{
            QStringLiteral("Date(%1,%2,%3) ni datum").arg(a[0].number()).arg(a[1].number()).arg(a[2].number())};
    return d;
}

FormulaValue dateTime(const Args& a) {
    if (anyNull(a))
        return {};
    if (a.size() == 1)
        return a[0].type() == Type::DateTime
                   ? a[0]
                   : FormulaValue(FormulaValue::wallClock(dateOf(a, 0, "DateTime"), QTime(0, 0)));
    // One argument was handled above, so this refuses exactly two; the time parts may be left out
    // from the right.
    if (a.size() < 3)
        throw FormulaFunctionError{
            QStringLiteral("DateTime sprejme datum ali leto, mesec, dan [, uro, minuto, sekundo]")};
    // Missing time parts stay 0: DateTime(2024, 5, 6, 7) means 07:00:00. The array has room for
    // six, the maximum in the table, and both must change together.
    int parts[6] = {0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < a.size(); ++i)
        parts[i] = wholeNumber(number(a, int(i), "DateTime"));
    const QDateTime dt =
        FormulaValue::wallClock(QDate(parts[0], parts[1], parts[2]), QTime(parts[3], parts[4], parts[5]));
    if (!dt.isValid())
        throw FormulaFunctionError{QStringLiteral("DateTime: deli ne dajo datuma s časom")};
    return dt;
}

FormulaValue round(const Args& a) {
    if (anyNull(a))
        return {};
    return roundTo(number(a, 0, "Round"), a.size() > 1 ? qBound(-15, wholeNumber(number(a, 1, "Round")), 15) : 0);
}

FormulaValue truncate(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(std::trunc(number(a, 0, "Truncate")));
}
FormulaValue absolute(const Args& a) {
    return a[0].isNull() ? FormulaValue() : FormulaValue(std::fabs(number(a, 0, "Abs")));
}

FormulaValue toNumber(const Args& a) {
    if (a[0].isNull())
        return {};
    if (a[0].type() == Type::Number)
        return a[0];
    if (a[0].type() == Type::Boolean)
        return a[0].boolean() ? 1.0 : 0.0;
    // Plain notation with a decimal point is tried first and wins; the regional separators matter
    // only when it fails.
    QString t = text(a, 0, "ToNumber").trimmed();
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok) {
        // Thousand separators must go before the decimal one becomes a point. Where they are "."
        // and ",", "1.234,5" turns into "1234,5" and then "1234.5"; in the reverse order the new
        // decimal point would be removed too.
        t.replace(Regional::system().thousandSeparator, QString()).replace(Regional::system().decimalSeparator, u'.');
        v = t.toDouble(&ok);
    }
    if (!ok)
        throw FormulaFunctionError{QStringLiteral("ToNumber: '%1' ni število").arg(a[0].text())};
    return v;
}

FormulaValue currentDate(const Args&) { return QDate::currentDate(); }
FormulaValue currentDateTime(const Args&) { return QDateTime::currentDateTime(); }
// Fills the evaluator column for summaries, whose values come from the layout through
// FormulaRow::summary(). Called directly it gives null.
FormulaValue summaryOutsideLayout(const Args&) { return {}; }

}  // namespace

const std::vector<FormulaFunction>& FormulaFunctions() {
    // Built on the first call and kept until the program ends, so pointers into it stay valid.
    // Aliases such as ToText and CStr share an evaluator. Min and Max leave out the result type,
    // which stays Null because it follows their argument.
    static const std::vector<FormulaFunction> functions = {
        {"Chr", 1, 1, false, false, chr, Type::Text},
        {"ToText", 1, 2, false, false, toText, Type::Text},
        {"CStr", 1, 2, false, false, toText, Type::Text},
        {"Trim", 1, 1, false, false, trim, Type::Text},
        {"UpperCase", 1, 1, false, false, upper, Type::Text},
        {"UCase", 1, 1, false, false, upper, Type::Text},
        {"LowerCase", 1, 1, false, false, lower, Type::Text},
        {"LCase", 1, 1, false, false, lower, Type::Text},
        {"Length", 1, 1, false, false, length, Type::Number},
        {"Len", 1, 1, false, false, length, Type::Number},
        {"Left", 2, 2, false, false, left, Type::Text},
        {"Right", 2, 2, false, false, right, Type::Text},
        {"Mid", 2, 3, false, false, mid, Type::Text},
        {"IsNull", 1, 1, false, false, isNull, Type::Boolean},
        {"Year", 1, 1, false, false, year, Type::Number},
        {"Month", 1, 1, false, false, month, Type::Number},
        {"Day", 1, 1, false, false, day, Type::Number},
        {"Date", 1, 3, false, false, date, Type::Date},
        {"DateTime", 1, 6, false, false, dateTime, Type::DateTime},
        {"Round", 1, 2, false, false, round, Type::Number},
        {"Truncate", 1, 1, false, false, truncate, Type::Number},
        {"Abs", 1, 1, false, false, absolute, Type::Number},
        {"ToNumber", 1, 1, false, false, toNumber, Type::Number},
        {"CurrentDate", 0, 0, false, true, currentDate, Type::Date},
        {"CurrentDateTime", 0, 0, false, true, currentDateTime, Type::DateTime},
        {"Sum", 1, 2, true, false, summaryOutsideLayout, Type::Number},
        {"Count", 1, 2, true, false, summaryOutsideLayout, Type::Number},
        {"Min", 1, 2, true, false, summaryOutsideLayout},
        {"Max", 1, 2, true, false, summaryOutsideLayout},
        {"Average", 1, 2, true, false, summaryOutsideLayout, Type::Number},
        {"PercentOfSum", 1, 2, true, false, summaryOutsideLayout, Type::Number},
    };
    return functions;
}

// Points into the static table; the caller must not delete it.
const FormulaFunction* FindFormulaFunction(const QString& name) {
    for (const FormulaFunction& f : FormulaFunctions())
        if (name.compare(QLatin1StringView(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}
