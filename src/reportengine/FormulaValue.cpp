/*
 * Converts formula values to and from database variants, does their arithmetic and comparison, and
 * shows them as text. Numbers take the exact path when both sides are exact and drop to double
 * otherwise. The variant's first six alternatives stand in the order of Type, so type() can use
 * the index; an exact number is a seventh one that type() maps to Number. The number operations
 * expect numbers: on another type number() throws std::bad_variant_access.
 */
#include "FormulaValue.h"

#include "platform/Regional.h"

// UTC has no clock changes, so each date and time of day stays valid and is not shifted.
QDateTime FormulaValue::wallClock(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

QDateTime FormulaValue::wallClock(const QDateTime& value) {
    switch (value.timeSpec()) {
        case Qt::UTC:
            // A value already in UTC is taken as it stands, so one that has been through here
            // before comes back unchanged.
            return value;
        case Qt::LocalTime:
            return wallClock(value.date(), value.time());
        default: {
            // An offset or zone marks an instant, which is first turned into local time: 12:00 at
            // +05:00 becomes 09:00 on a machine at +02:00.
            const QDateTime local = value.toLocalTime();
            return wallClock(local.date(), local.time());
        }
    }
}

FormulaValue FormulaValue::fromVariant(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return ExactNumber::integer(value.toLongLong());
        case QMetaType::ULongLong:
            // Above 9223372036854775807 the value does not fit a qint64, and the double that
            // replaces it keeps only about 16 digits.
            if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
                return ExactNumber::integer(value.toLongLong());
            return value.toDouble();
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::QDate:
            return value.toDate();
        case QMetaType::QDateTime:
            return value.toDateTime();
        default:
            // The id of a custom type is known only at run time, so it cannot be a case label.
            // Types not handled above, QString among them, end as text.
            if (value.metaType() == QMetaType::fromType<ExactNumber>())
                return value.value<ExactNumber>();
            return value.toString();
    }
}

QVariant FormulaValue::toVariant() const {
    switch (type()) {
        case Type::Null:
            return {};
        case Type::Number:
            if (isExact()) {  // an integer as one, a decimal as its text: every digit bound
                // Both conditions are needed: a number with decimals in its scale, such as 12.00,
                // goes out as text even though it is whole, and so does an integer for which
                // toInteger gives nothing.
                if (const std::optional<qint64> whole = exact().toInteger(); whole && exact().scale() == 0)
                    return *whole;
                return exact().toText();
            }
            return number();
        case Type::Text:
            return text();
        case Type::Boolean:
            return boolean();
        case Type::Date:
            return date();
        case Type::DateTime:
            return dateTime();
    }
    return {};
}

QString FormulaValue::formatNumber(const QString& format) const {
    const Regional& r = Regional::system();
    return isExact() ? r.formatExact(format, exact()) : r.formatFloat(format, number());
}

namespace {

using Exact = std::optional<ExactNumber> (ExactNumber::*)(const ExactNumber&) const;

// The caller has already worked out inDouble, which is used when a side is a double or the exact
// operation gives no result. 0.1 + 0.2 is 0.3 when exact, but 0.30000000000000004 in double.
FormulaValue exactly(const FormulaValue& a, const FormulaValue& b, Exact operation, double inDouble) {
    if (a.isExact() && b.isExact())
        if (const std::optional<ExactNumber> result = (a.exact().*operation)(b.exact()))
            return *result;
    return inDouble;
}

}  // namespace

FormulaValue FormulaValue::plus(const FormulaValue& a, const FormulaValue& b) {
    return exactly(a, b, &ExactNumber::plus, a.number() + b.number());
}

FormulaValue FormulaValue::minus(const FormulaValue& a, const FormulaValue& b) {
    return exactly(a, b, &ExactNumber::minus, a.number() - b.number());
}

FormulaValue FormulaValue::times(const FormulaValue& a, const FormulaValue& b) {
    return exactly(a, b, &ExactNumber::times, a.number() * b.number());
}

FormulaValue FormulaValue::negated(const FormulaValue& a) {
    return a.isExact() ? FormulaValue(a.exact().negated()) : FormulaValue(-a.number());
}

// One double is enough to compare both as doubles. A NaN is neither less nor greater, so it gives
// 0.
int FormulaValue::compareNumbers(const FormulaValue& a, const FormulaValue& b) {
    if (a.isExact() && b.isExact())
        return a.exact().compare(b.exact());
    return a.number() < b.number() ? -1 : a.number() > b.number() ? 1 : 0;
}

FormulaValue FormulaValue::numberOf(const QString& text) {
    if (const std::optional<ExactNumber> exact = ExactNumber::parse(text))
        return *exact;
    // Text that is no number at all gives 0 here, not null and not an error.
    return text.toDouble();
}

// An exact 2 and a double 2.0 are different alternatives of the variant and would compare unequal
// there, so numbers are compared by value first. For the rest the alternatives must match too: two
// nulls are equal, texts differ by letter case, and a date never equals a date-time.
bool FormulaValue::operator==(const FormulaValue& other) const {
    if (type() == Type::Number && other.type() == Type::Number)
        return isExact() && other.isExact() ? exact() == other.exact() : number() == other.number();
    return m_value == other.m_value;
}

// Numbers are shown with two decimals, and dates follow the regional settings. Null gives an empty
// text, and booleans read as the literals of the formula language.
QString FormulaValue::display() const {
    const Regional& r = Regional::system();
    switch (type()) {
        case Type::Null:
            return {};
        case Type::Number:
            return formatNumber(QStringLiteral("#,##0.00"));
        case Type::Text:
            return text();
        case Type::Boolean:
            return boolean() ? QStringLiteral("True") : QStringLiteral("False");
        case Type::Date:
            return r.dateToStr(date());
        case Type::DateTime:
            return r.dateTimeToStr(dateTime());
    }
    return {};
}

QString FormulaValue::typeName(Type type) {
    switch (type) {
        case Type::Null:
            return QStringLiteral("prazna vrednost");
        case Type::Number:
            return QStringLiteral("število");
        case Type::Text:
            return QStringLiteral("besedilo");
        case Type::Boolean:
            return QStringLiteral("logična vrednost");
        case Type::Date:
            return QStringLiteral("datum");
        case Type::DateTime:
            return QStringLiteral("datum s časom");
    }
    return {};
}
