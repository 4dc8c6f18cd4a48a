// libFuzzer target: a report SQL script and a placeholder value. The script
// is read by the program's one line rule with its placeholders, optional
// lines and macros replaced; a value always goes in as one SQL string
// literal, so it never changes the statement's shape. The statements also
// go through every dialect's date-literal rewriting.
#include "core/Dialect.h"
#include "core/SqlScriptReader.h"
#include "core/SqlText.h"
#include "execution/ScriptPlaceholders.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The line with its string literals taken out: what SQL makes of it.
QString shape(const QString& line) {
    QString outside;
    bool inLiteral = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\'') {
            if (inLiteral && i + 1 < line.size() && line[i + 1] == u'\'')
                ++i;  // a doubled quote inside a literal
            else
                inLiteral = !inLiteral;
            continue;
        }
        if (!inLiteral)
            outside += line[i];
    }
    return outside;
}

// As the runner and the parameter window prepare a line, a value as `literal` makes it.
QString prepared(const QString& line, const QString& value, QString (*literal)(const QString&) = &SqlString) {
    return ScriptPlaceholders::prepareLine(
        line, [&](const QString&, bool) { return std::optional<QString>(literal(value)); },
        [](const QString&) { return QString(); }, [](const QString& name) { return name.left(8); });
}

QString asIs(const QString& text) { return text; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf(u'\n');
    const QString value = split < 0 ? input : input.left(split);
    const QStringList lines = split < 0 ? QStringList() : input.mid(split + 1).split(u'\n');

    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // Where the script puts its placeholders outside its own literals, the
        // value stays a value (inside a literal the script itself is wrong).
        const QString marked = prepared(trimmed, QStringLiteral("\x02"), &asIs);
        if (shape(marked).count(u'\x02') != marked.count(u'\x02'))
            continue;
        if (shape(prepared(trimmed, value)) != shape(prepared(trimmed, QStringLiteral("x"))))
            std::abort();  // the value changed what the statement is
    }
    SqlScriptReader script(lines, [&value](const QString& line) { return prepared(line, value); });
    QStringList statement;
    const Dialect dialects[] = {Dialect::forConnection(QStringLiteral("QSQLITE"), QStringLiteral("SQLITE")),
                                Dialect::forConnection(QStringLiteral("QPSQL"), QStringLiteral("POSTGRESQL")),
                                Dialect::forConnection(QStringLiteral("QODBC"), QStringLiteral("ORACLE")),
                                Dialect::forConnection(QStringLiteral("QODBC"), QStringLiteral("IBM DB2 ODBC DRIVER"))};
    for (int guard = 0; script.next(&statement) && guard < 10000; ++guard)
        for (const Dialect& dialect : dialects)
            dialect.withNativeDateLiterals(SqlScriptReader::statementText(statement));
    return 0;
}
