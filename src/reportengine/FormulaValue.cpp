#include "FormulaValue.h"

#include "platform/Regional.h"

QDateTime FormulaValue::wallClock(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

QDateTime FormulaValue::wallClock(const QDateTime& value) {
    switch (value.timeSpec()) {
        case Qt::UTC:
            return value;
        case Qt::LocalTime:
            return wallClock(value.date(), value.time());
        default: {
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
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toDouble();
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::QDate:
            return value.toDate();
        case QMetaType::QDateTime:
            return value.toDateTime();
        default:
            return value.toString();
    }
}

QVariant FormulaValue::toVariant() const {
    switch (type()) {
        case Type::Null:
            return {};
        case Type::Number:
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

QString FormulaValue::display() const {
    const Regional& r = Regional::system();
    switch (type()) {
        case Type::Null:
            return {};
        case Type::Number:
            return r.formatFloat(QStringLiteral("#,##0.00"), number());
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
            return QStringLiteral("null");
        case Type::Number:
            return QStringLiteral("number");
        case Type::Text:
            return QStringLiteral("text");
        case Type::Boolean:
            return QStringLiteral("boolean");
        case Type::Date:
            return QStringLiteral("date");
        case Type::DateTime:
            return QStringLiteral("date-time");
    }
    return {};
}
