#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <variant>

// A value of the formula language: null, number, text, boolean, date or
// date-time.
class FormulaValue {
public:
    enum class Type { Null, Number, Text, Boolean, Date, DateTime };

    FormulaValue() = default;
    FormulaValue(double v) : m_value(v) {}
    FormulaValue(int v) : m_value(double(v)) {}
    FormulaValue(qint64 v) : m_value(double(v)) {}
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

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return m_value.index() == 0; }
    double number() const { return std::get<double>(m_value); }
    const QString& text() const { return std::get<QString>(m_value); }
    bool boolean() const { return std::get<bool>(m_value); }
    const QDate& date() const { return std::get<QDate>(m_value); }
    const QDateTime& dateTime() const { return std::get<QDateTime>(m_value); }

    // The value shown as text the way ToText shows it without a format.
    QString display() const;
    static QString typeName(Type type);

    bool operator==(const FormulaValue& other) const { return m_value == other.m_value; }

private:
    std::variant<std::monostate, double, QString, bool, QDate, QDateTime> m_value;
};
