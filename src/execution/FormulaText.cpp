#include "FormulaText.h"

#include "platform/Regional.h"

namespace {

QString pieces(const QDate& d, int width) {
    return QStringLiteral("%1,%2,%3").arg(d.year(), 4, 10, QChar(u'0')).arg(d.month(), width, 10, QChar(u'0')).arg(d.day(), width, 10, QChar(u'0'));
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

bool isNumber(const QString& text) {
    bool plain = false;
    text.trimmed().toDouble(&plain);
    double number = 0;
    return plain || Regional::system().tryStrToFloat(text.trimmed(), &number);
}

}  // namespace FormulaText
