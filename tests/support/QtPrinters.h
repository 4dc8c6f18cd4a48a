/*
 * Makes failed GoogleTest comparisons of Qt values readable by giving each type a PrintTo
 * overload, which GoogleTest finds through the argument's namespace.
 */
#pragma once

// GoogleTest printers for the Qt values our assertions compare.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <ostream>

// Qt can be built inside a namespace; the overloads must then stand in it to be found.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Bytes need not be printable, so they appear in hex: "AB" prints as QByteArray(41 42).
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "QByteArray(" << b.toHex(' ').toStdString() << ')';
}
inline void PrintTo(const QDate& d, std::ostream* os) { *os << d.toString(Qt::ISODate).toStdString(); }
inline void PrintTo(const QDateTime& d, std::ostream* os) { *os << d.toString(Qt::ISODateWithMs).toStdString(); }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
    *os << ']';
}
// The type name tells apart values with the same text, such as the number 1 and the string "1".
inline void PrintTo(const QVariant& v, std::ostream* os) {
    *os << "QVariant(" << (v.isValid() ? v.typeName() : "invalid") << ", " << v.toString().toStdString() << ')';
}
QT_END_NAMESPACE
