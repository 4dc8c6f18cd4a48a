// libFuzzer target: PostgreSQL's named-parameter rewriting. Any text is
// rewritten without a fault; without a '$' of its own, every $n it holds is a
// parameter's and putting the names back gives the text again. The text
// quoted every way PostgreSQL quotes (literal, E'' literal, "name", dollar
// quotes, both comments) comes out unchanged, with the parameter after it $1.
#include "reportengine/PostgresStatement.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The rewritten text with each $n back as its name; every n is one of the names.
QString named(const QString& positional, const QStringList& names) {
    QString text;
    for (qsizetype i = 0; i < positional.size();) {
        if (positional[i] != u'$') {
            text += positional[i++];
            continue;
        }
        qsizetype end = i + 1;
        while (end < positional.size() && positional[end].isDigit() && end - i < 8)
            ++end;
        bool ok = false;
        const int number = positional.mid(i + 1, end - i - 1).toInt(&ok);
        check(ok && number >= 1 && number <= names.size());
        text += names[number - 1];
        i = end;
    }
    return text;
}

void quotedStaysUnchanged(const QString& quoted) {
    QStringList names;
    const QString sql = QStringLiteral("SELECT ") + quoted + QStringLiteral(", :P");
    check(PostgresStatement::positional(sql, &names) == QStringLiteral("SELECT ") + quoted + QStringLiteral(", $1"));
    check(names == QStringList{QStringLiteral(":P")});
}

// A dollar quote with `tag`, when the text does not close it early.
void dollarQuoted(const QString& text, const QString& tag) {
    const QString delimiter = u'$' + tag + u'$';
    const QString quoted = delimiter + text + delimiter;
    if (quoted.indexOf(delimiter, delimiter.size()) == delimiter.size() + text.size())
        quotedStaysUnchanged(quoted);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList names;
    PostgresStatement::positional(input, &names);

    QString plain = input;
    plain.remove(u'$');
    names.clear();
    const QString positional = PostgresStatement::positional(plain, &names);
    check(named(positional, names) == plain);
    for (qsizetype i = 0; i < names.size(); ++i) {
        check(names.indexOf(names[i]) == i);
        check(positional.contains(u'$' + QString::number(i + 1)));
    }

    QString literal = input;
    quotedStaysUnchanged(u'\'' + literal.replace(u'\'', QStringLiteral("''")) + u'\'');
    QString escaped = input;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    quotedStaysUnchanged(QStringLiteral("E'") + escaped + u'\'');
    QString name = input;
    quotedStaysUnchanged(u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"');
    dollarQuoted(input, QString());
    dollarQuoted(input, QStringLiteral("q1"));
    QString line = input;
    quotedStaysUnchanged(QStringLiteral("-- ") + line.remove(u'\n') + u'\n');
    if (!input.contains(QStringLiteral("/*")) && !input.contains(QStringLiteral("*/")))
        quotedStaysUnchanged(QStringLiteral("/* ") + input + QStringLiteral(" */"));
    return 0;
}
