// A list typed for an "in [ ]" comparison, read as values: texts are quoted
// by the formula language's one rule, numbers and dates are checked, and
// nothing typed can leave the brackets.
#include "FormulaText.h"

#include "platform/Regional.h"

namespace {

// The items between separators: ';' when the text has one outside quotes
// (a number list with decimal commas), else ','. A quoted item ends at its
// closing quote (doubled inside); nothing may follow it but the separator.
std::optional<QStringList> items(const QString& typed) {
    QChar separator = u',';
    QChar open;
    for (const QChar c : typed) {
        if (!open.isNull()) {
            if (c == open)
                open = QChar();
        } else if (c == u'\'' || c == u'"') {
            open = c;
        } else if (c == u';') {
            separator = u';';
            break;
        }
    }
    QStringList found;
    qsizetype i = 0;
    const qsizetype n = typed.size();
    const auto skipSpaces = [&] {
        while (i < n && typed[i].isSpace())
            ++i;
    };
    while (true) {
        skipSpaces();
        QString item;
        if (i < n && (typed[i] == u'\'' || typed[i] == u'"')) {
            const QChar quote = typed[i++];
            bool closed = false;
            while (i < n) {
                if (typed[i] == quote) {
                    if (i + 1 < n && typed[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                item += typed[i++];
            }
            if (!closed)
                return std::nullopt;
            skipSpaces();
            if (i < n && typed[i] != separator)
                return std::nullopt;
        } else {
            const qsizetype start = i;
            while (i < n && typed[i] != separator)
                ++i;
            item = typed.mid(start, i - start).trimmed();
            if (item.isEmpty())
                return std::nullopt;
        }
        found << item;
        if (i >= n)
            return found;
        ++i;  // the separator: another item follows
    }
}

}  // namespace

namespace FormulaText {

std::optional<QString> list(const QString& typed, QChar kind) {
    if (typed.trimmed().isEmpty())
        return QString();
    const std::optional<QStringList> values = items(typed);
    if (!values)
        return std::nullopt;
    QStringList written;
    for (const QString& value : *values) {
        switch (kind.toUpper().unicode()) {
            case u'N':
                if (const std::optional<QString> number = plainNumber(value))
                    written << *number;
                else
                    return std::nullopt;
                break;
            case u'T':
                written << plainNumber(value).value_or(quoted(value));
                break;
            case u'D': {
                QDate day;
                if (!Regional::system().tryStrToDate(value, &day))
                    return std::nullopt;
                written << date(day);
                break;
            }
            default:
                written << quoted(value);
        }
    }
    return written.join(QStringLiteral(", "));
}

}  // namespace FormulaText
