#include "FormulaText.h"

#include "platform/ExactNumber.h"
#include "platform/Regional.h"

#include <QRegularExpression>

namespace {

// A width of 0 leaves month and day unpadded; the year is always filled to four digits.
QString pieces(const QDate& d, int width) {
    return QStringLiteral("%1,%2,%3")
        .arg(d.year(), 4, 10, QChar(u'0'))
        .arg(d.month(), width, 10, QChar(u'0'))
        .arg(d.day(), width, 10, QChar(u'0'));
}

}  // namespace

namespace FormulaText {

QString date(QDate value, bool padded) {
    if (!value.isValid())
        value = QDate(1899, 12, 30);
    return QStringLiteral("Date(") + pieces(value, padded ? 2 : 0) + u')';
}

QString parameterDate(const QDate& value) { return pieces(value, 2); }

QString inQuotes(const QString& text) { return QString(text).replace(u'\'', QStringLiteral("''")); }

QString quoted(const QString& text) { return u'\'' + inQuotes(text) + u'\''; }

QString quotedWithBreaks(const QString& text) {
    QString s = inQuotes(text);
    // The pair goes before the lone CR, or its line feed would stay behind. Quotes are doubled
    // earlier still, since the inserted text brings quotes of its own.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("'+Chr(13)+'"));
    s.replace(u'\r', QStringLiteral("'+Chr(13)+'"));
    return u'\'' + s + u'\'';
}

std::optional<QString> plainNumber(const QString& text) {
    const Regional& regional = Regional::system();
    QString t = text.trimmed();
    // Thousands marks in their groups (1.234.567 or 1.234,5) go; a lone point
    // after a number of other length is a decimal point (75.5).
    const QString group = QRegularExpression::escape(QString(regional.thousandSeparator));
    const QRegularExpression grouped(QStringLiteral("^[-+]?\\d{1,3}(%1\\d{3})+(%2\\d*)?$")
                                         .arg(group, QRegularExpression::escape(QString(regional.decimalSeparator))));
    if (regional.thousandSeparator != regional.decimalSeparator && grouped.match(t).hasMatch())
        t.remove(regional.thousandSeparator);
    if (!t.contains(u'.'))
        t.replace(regional.decimalSeparator, u'.');
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok || !qIsFinite(number))
        return std::nullopt;
    // Every digit typed, as the formula language and SQL write a number: no sign
    // of its own for a positive one, no exponent.
    if (const std::optional<ExactNumber> exact = ExactNumber::parse(t))
        return exact->toText();
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
}

}  // namespace FormulaText
