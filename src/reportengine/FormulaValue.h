#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "platform/ExactNumber.h"

#include <variant>

// A value of the formula language: null, number, text, boolean, date or
// date-time. A number is kept exactly (an integer or a decimal column's
// value, a literal) or as a double (a floating column's value, a quotient);
// exact numbers stay exact through sums, differences, products and
// comparisons, and go over to double only with a double or a division.
class FormulaValue {
public:
    enum class Type { Null, Number, Text, Boolean, Date, DateTime };

    FormulaValue() = default;
    FormulaValue(double v) : m_value(v) {}
    FormulaValue(int v) : m_value(double(v)) {}
    FormulaValue(qint64 v) : m_value(ExactNumber::integer(v)) {}
    FormulaValue(const ExactNumber& v) : m_value(v) {}
    FormulaValue(const QString& v) : m_value(v) {}
    FormulaValue(const char16_t* v) : m_value(QString::fromUtf16(v)) {}
    FormulaValue(bool v) : m_value(v) {}
    FormulaValue(const QDate& v) : m_value(v) {}
    // A date-time is a wall-clock value, kept as a UTC-spec QDateTime so that
    // it compares by its date and time alone: the autumn hour that happens
    // twice and the spring hour that never happens stay as they were written.
    // A local time is taken by its date and time; an instant (with an offset
    // or a zone) as the program's local time of it.
    FormulaValue(const QDateTime& v) : m_value(wallClock(v)) {}
    static QDateTime wallClock(const QDate& date, const QTime& time);
    static QDateTime wallClock(const QDateTime& value);

    // A database value: numbers, texts, dates and date-times as they are;
    // an invalid or null variant is null.
    static FormulaValue fromVariant(const QVariant& value);
    QVariant toVariant() const;

    Type type() const { return isExact() ? Type::Number : Type(m_value.index()); }
    bool isNull() const { return m_value.index() == 0; }
    // A number's value as a double, whichever way it is kept.
    double number() const { return isExact() ? exact().toDouble() : std::get<double>(m_value); }
    bool isExact() const { return std::holds_alternative<ExactNumber>(m_value); }
    const ExactNumber& exact() const { return std::get<ExactNumber>(m_value); }
    // A number in a Delphi format: every digit of an exact one.
    QString formatNumber(const QString& format) const;
    // Two numbers' sum, difference and product: exact when both are and the
    // result fits, else in double; -1, 0 or 1 by their values.
    static FormulaValue plus(const FormulaValue& a, const FormulaValue& b);
    static FormulaValue minus(const FormulaValue& a, const FormulaValue& b);
    static FormulaValue times(const FormulaValue& a, const FormulaValue& b);
    static FormulaValue negated(const FormulaValue& a);
    static int compareNumbers(const FormulaValue& a, const FormulaValue& b);
    // A number literal or stored text: exact when it is a plain decimal, else a double.
    static FormulaValue numberOf(const QString& text);
    const QString& text() const { return std::get<QString>(m_value); }
    bool boolean() const { return std::get<bool>(m_value); }
    const QDate& date() const { return std::get<QDate>(m_value); }
    const QDateTime& dateTime() const { return std::get<QDateTime>(m_value); }

    // The value shown as text the way ToText shows it without a format.
    QString display() const;
    static QString typeName(Type type);

    // Numbers are equal by their value, however they are kept.
    bool operator==(const FormulaValue& other) const;

private:
    std::variant<std::monostate, double, QString, bool, QDate, QDateTime, ExactNumber> m_value;
};
