/*
 * Builds the pieces of SQL that are composed as text: quoted literals, bare numbers, the one-line
 * form of memos and the column side of prefix searches. The functions keep no state, and the
 * caller joins their results into a statement.
 */
#include "SqlText.h"

#include "platform/Regional.h"

#include <QRegularExpression>
#include <cmath>

QString SqlString(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

bool IsPlainSqlNumber(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?$"));
    if (!plain.match(text).hasMatch())
        return false;
    bool ok = false;
    // The pattern sets no limit on size: "1e999" matches it but overflows a double, so it is
    // refused here.
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value);
}

QString SqlKeyLiteral(const QString& key) {
    const QString trimmed = key.trimmed();
    // Blanks are dropped only from a number: " 12 " becomes 12, while " A1 " becomes ' A1 ' with
    // its blanks kept.
    return IsPlainSqlNumber(trimmed) ? trimmed : SqlString(key);
}

QString QuoteEscape(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("''"));
    escaped.replace(u'"', QStringLiteral("\"\""));
    return escaped;
}

QString JoinEscapedLines(const QStringList& lines) {
    QString joined;
    for (const QString& line : lines)
        joined += QuoteEscape(line);
    return joined;
}

QString StoredOneLine(const QStringList& lines) {
    QString joined = lines.join(QString());
    joined.replace(u'"', QStringLiteral("\"\""));
    return joined;
}

QString FromStoredOneLine(const QString& stored) {
    QString text = stored;
    text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

QString FloatToSql(double value) {
    QString text = Regional::system().formatFloat(QStringLiteral("0.0000"), value);
    // The format has no thousands separator, so a comma can only be the decimal sign: "12,5000"
    // becomes "12.5000".
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    return text;
}

QString StartsWithColumn(const QString& column, bool number) {
    return number ? QStringLiteral("CAST(%1 AS VARCHAR(40))").arg(column) : QStringLiteral("UPPER(%1)").arg(column);
}
