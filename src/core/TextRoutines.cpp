/*
 * Cuts texts at their first blank, finds a list item by the word before it, and turns dates, lists
 * and flags into text for formulas and name patterns. The functions share no state and leave their
 * arguments unchanged; the list search reuses the same first-word cut.
 */
#include "TextRoutines.h"

QString FirstWord(const QString& text) {
    const qsizetype blank = text.indexOf(u' ');
    // A text that begins with a blank has an empty first word, since the cut falls at position 0.
    return blank < 0 ? text : text.left(blank);
}

QString AfterFirstWord(const QString& text) {
    const qsizetype blank = text.indexOf(u' ');
    // One blank is dropped, so further blanks stay: "a  b" gives " b".
    return blank < 0 ? QString() : text.mid(blank + 1);
}

int FindFirstWordIndex(const QStringList& items, const QString& value) {
    for (int i = 0; i < items.size(); ++i) {
        const QString& item = items[i];
        const bool match = item.contains(u' ') ? FirstWord(item).trimmed().toUpper() == value.trimmed().toUpper()
                                               : item.toUpper() == value.toUpper();
        if (match)
            return i;
    }
    return -1;
}

QString CrystalDate(const QDate& date) {
    return QStringLiteral("Date(%1,%2,%3)")
        .arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'));
}

QString CrystalStringList(const QStringList& items) {
    QStringList quoted;
    for (const QString& item : items)
        quoted << u'\'' + item + u'\'';
    return quoted.join(QStringLiteral("+Chr(13)+"));
}

QString ExpandDatePattern(const QString& text, const QDate& date) {
    const QString two = QStringLiteral("%1");
    QString result = text;
    // Both percent signs belong to the match, so %YY% cannot hit the inside of %YYYY%. For 5 March
    // 2024, "R%YY%%M%" becomes "R243".
    result.replace(QStringLiteral("%YY%"), two.arg(date.year() % 100, 2, 10, QChar(u'0')), Qt::CaseInsensitive);
    result.replace(QStringLiteral("%YYYY%"), two.arg(date.year(), 4, 10, QChar(u'0')), Qt::CaseInsensitive);
    result.replace(QStringLiteral("%MM%"), two.arg(date.month(), 2, 10, QChar(u'0')), Qt::CaseInsensitive);
    result.replace(QStringLiteral("%M%"), QString::number(date.month()), Qt::CaseInsensitive);
    result.replace(QStringLiteral("%DD%"), two.arg(date.day(), 2, 10, QChar(u'0')), Qt::CaseInsensitive);
    result.replace(QStringLiteral("%D%"), QString::number(date.day()), Qt::CaseInsensitive);
    return result;
}

QString BoolToText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
