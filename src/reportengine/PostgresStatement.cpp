/*
 * Runs one SQL statement through libpq and turns the server's text results into Qt values.
 * positional() first rewrites the named parameters as $1, $2, with quotedEnd() finding the
 * stretches to copy untouched; the constructor then pairs each name with a given value, writes it
 * as text through parameterText() and sends everything in one call. The whole result stays in
 * m_result, which the destructor frees. step() moves m_row through it and the column readers look
 * at that row, so they need a step() that returned true before them. value() picks the conversion
 * from the column's type number.
 */
#include "PostgresStatement.h"

#include "platform/Errors.h"
#include "platform/StoredDates.h"

#include <QDateTime>

#include <charconv>

#include <libpq-fe.h>

namespace {

bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Where a quoted part that starts at `i` ends: a literal ('' doubled
// inside), an E'' literal (backslash escapes too), a "quoted name", a -- line
// comment, a /* block comment */ (nested), a $tag$ dollar-quoted text $tag$.
// `i` itself when none starts there; the text's end when one is left open.
qsizetype quotedEnd(const QString& sql, qsizetype i) {
    const qsizetype n = sql.size();
    const QChar c = sql[i];
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    if (c == u'\'' || c == u'"' || ((c == u'E' || c == u'e') && next == u'\'')) {
        // Only the E'' form gets here with another first character than a quote; its content
        // starts two characters in, after E and the quote.
        const bool escapes = c != u'\'' && c != u'"';
        const QChar quote = escapes ? u'\'' : c;
        qsizetype end = escapes ? i + 2 : i + 1;
        // With escapes a backslash takes the next character with it, so the \' in E'a\'b' does not
        // end the literal. This can carry `end` past the text, which qMin below brings back to n.
        while (end < n && sql[end] != quote)
            end += escapes && sql[end] == u'\\' ? 2 : 1;
        // For 'it''s' the first call returns 4, just after the second quote, and the caller's next
        // call starts at the third quote and returns 7.
        return qMin(n, end + 1);  // a doubled quote ends one and starts another
    }
    if (c == u'-' && next == u'-') {
        // The line break itself is not part of the comment; the caller copies it as an ordinary
        // character.
        const qsizetype end = sql.indexOf(u'\n', i);
        return end < 0 ? n : end;
    }
    if (c == u'/' && next == u'*') {
        int depth = 0;
        for (qsizetype end = i; end + 1 < n; ++end) {
            if (sql[end] == u'/' && sql[end + 1] == u'*') {
                ++depth;
                ++end;
            } else if (sql[end] == u'*' && sql[end + 1] == u'/') {
                ++end;
                if (--depth == 0)
                    return end + 1;
            }
        }
        return n;
    }
    if (c == u'$') {
        // A tag may hold digits but not begin with one, so $1 is not taken for a dollar quote. An
        // empty tag is allowed: $$ gives the delimiter "$$".
        qsizetype tag = i + 1;
        while (tag < n && (sql[tag].isLetter() || sql[tag] == u'_' || (tag > i + 1 && sql[tag].isDigit())))
            ++tag;
        if (tag < n && sql[tag] == u'$') {
            const QStringView delimiter = QStringView(sql).sliced(i, tag + 1 - i);
            const qsizetype close = sql.indexOf(delimiter, tag + 1);
            return close < 0 ? n : close + delimiter.size();
        }
    }
    return i;
}

// A parameter's value in the text form the server reads for any type.
QByteArray parameterText(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::Bool:
            return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        case QMetaType::Double:
        case QMetaType::Float:
            // The shortest digits that read back as the same double, so 0.1 goes as 0.1 and no
            // precision is lost on the way.
            return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        case QMetaType::QDate:
            return StoredDates::dateText(value.toDate()).toLatin1();
        case QMetaType::QDateTime: {
            const QDateTime moment = value.toDateTime();
            // Milliseconds are padded to three digits: 7 ms is written .007, where a plain ".7"
            // would mean 700 ms.
            return (StoredDates::dateTimeText(moment) +
                    QStringLiteral(".%1").arg(moment.time().msec(), 3, 10, QChar(u'0')))
                .toLatin1();
        }
        case QMetaType::QTime:
            return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
        case QMetaType::QByteArray:
            // The hex form of a bytea, so zero bytes and bytes above 127 pass through a C string
            // unharmed.
            return QByteArrayLiteral("\\x") + value.toByteArray().toHex();
        default:
            return value.toString().toUtf8();
    }
}

// A null, or a day, moment or time that is none (Qt's driver binds those as NULL).
bool isNullValue(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::QDate:
            return !value.toDate().isValid();
        case QMetaType::QDateTime:
            return !value.toDateTime().isValid();
        case QMetaType::QTime:
            return !value.toTime().isValid();
        default:
            return value.isNull();
    }
}

}  // namespace

// Walks the text piece by piece; each turn sets `end` past one piece and copies it, or puts a
// number in place of a parameter. "a = :X AND b = :Y OR c = :X" becomes "a = $1 AND b = $2 OR c =
// $1", with `names` holding ":X" and ":Y", colons included.
QString PostgresStatement::positional(const QString& sql, QStringList* names) {
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype end = quotedEnd(sql, i);
        // A cast is taken as a pair; one colon at a time, the second one in x::date would look
        // like the parameter :date.
        if (end == i && sql[i] == u':' && i + 1 < n && sql[i + 1] == u':') {
            end = i + 2;
        } else if (end == i && sql[i] == u':' && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == u'_')) {
            end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            const QString name = sql.mid(i, end - i);
            // A name used again keeps its first number, so its value is sent once. Numbers count
            // from 1, list positions from 0.
            qsizetype number = names->indexOf(name);
            if (number < 0) {
                names->append(name);
                number = names->size() - 1;
            }
            out += u'$' + QString::number(number + 1);
            i = end;
            continue;
        } else if (end == i && isNameChar(sql[i])) {
            // A word whole: no quote starts inside a name (x$y$, abcE'').
            while (end < n && (isNameChar(sql[end]) || sql[end] == u'$'))
                ++end;
        } else if (end == i) {
            end = i + 1;
        }
        out += QStringView(sql).sliced(i, end - i);
        i = end;
    }
    return out;
}

pg_conn* PostgresStatement::connectionOf(const QVariant& driverHandle) {
    if (qstrcmp(driverHandle.typeName(), "pg_conn*") != 0 && qstrcmp(driverHandle.typeName(), "PGconn*") != 0)
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of a PGconn*. Reading
    // it this way is valid only after the type name check above.
    return *static_cast<PGconn* const*>(driverHandle.constData());
}

PostgresStatement::PostgresStatement(pg_conn* connection, const QString& sql,
                                     const QList<QPair<QString, QVariant>>& values) {
    QStringList names;
    const QByteArray text = positional(sql, &names).toUtf8();
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    texts.reserve(size_t(names.size()));
    for (const QString& name : names) {
        // Values may be named with or without the colon. When several match, the last one wins; a
        // name with no match is sent as NULL.
        const QVariant* value = nullptr;
        for (const auto& [given, bound] : values)
            if (given.startsWith(u':') ? given == name : QStringView(name).sliced(1) == given)
                value = &bound;
        const bool given = value && !isNullValue(*value);
        texts.push_back(given ? parameterText(*value) : QByteArray());
        // The pointers lead into the arrays held by `texts`, which must therefore live until
        // PQexecParams returns. A null pointer means SQL NULL, while an empty string goes as a
        // pointer to an empty text.
        pointers.push_back(given ? texts.back().constData() : nullptr);
    }
    // No parameter types are given, so the server infers them from the SQL. Null lengths and
    // formats mean text parameters, and the last 0 asks for text results, which the parsers below
    // rely on.
    m_result =
        PQexecParams(connection, text.constData(), int(pointers.size()), nullptr, pointers.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(m_result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // The message is copied before PQclear frees it. The clearing has to happen here, since
        // the destructor does not run for an object whose constructor throws.
        const QString message =
            QString::fromUtf8(m_result ? PQresultErrorMessage(m_result) : PQerrorMessage(connection)).trimmed();
        PQclear(m_result);
        m_result = nullptr;
        throw EDatabaseError(message);
    }
    m_rows = PQntuples(m_result);
    for (int c = 0, count = PQnfields(m_result); c < count; ++c)
        m_columns.push_back(
            {QString::fromUtf8(PQfname(m_result, c)), PQftype(m_result, c), PQfmod(m_result, c), PQfsize(m_result, c)});
}

PostgresStatement::~PostgresStatement() { PQclear(m_result); }

// m_row starts at -1, so the first call reaches row 0. With two rows the calls give true, true,
// false, and then stay false because m_row stops at m_rows.
bool PostgresStatement::step() {
    if (m_row < m_rows)
        ++m_row;
    return m_row < m_rows;
}

// libpq gives the count as text, empty for a command that has none, which toInt() turns into 0.
int PostgresStatement::rowsChanged() const { return QByteArray(PQcmdTuples(m_result)).toInt(); }

bool PostgresStatement::isNull(int column) const { return PQgetisnull(m_result, m_row, column); }

// A view into m_result, without a copy. A null column reads as empty text here, so isNull() is
// needed to tell the two apart.
QByteArrayView PostgresStatement::text(int column) const {
    return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

QByteArray PostgresStatement::bytes(int column) const {
    size_t length = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, m_row, column)), &length);
    // Copies the bytes, since the unescaped buffer belongs to libpq and goes back through
    // PQfreemem.
    const QByteArray result(reinterpret_cast<const char*>(raw), qsizetype(length));
    PQfreemem(raw);
    return result;
}

qint64 PostgresStatement::integerOf(QByteArrayView text) {
    qint64 value = 0;
    // from_chars leaves `value` as it was when nothing can be read or the number does not fit, so
    // both give 0. It stops at the first character that is no digit: "12.7" gives 12.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double PostgresStatement::realOf(QByteArrayView text) {
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
    if (begin != end && *begin == '+')
        ++begin;
    if (std::from_chars(begin, end, value).ec != std::errc())
        return QString::fromLatin1(text).toDouble();  // "Infinity" and the like
    return value;
}

// The length is tested first, so texts of other sizes are refused without parsing: 10 characters
// hold "2024-05-01", 19 add a time to the second, and longer ones leave room for a fraction. `day`
// and `time` are to be used only when the result is true.
bool PostgresStatement::momentOf(QByteArrayView text, QDate* day, QTime* time) {
    return (text.size() == 10 || text.size() == 13 || (text.size() >= 19 && text.size() <= 26)) &&
           StoredDates::parseParts(text, day, time) && day->isValid() && time->isValid();
}

QDateTime PostgresStatement::instantOf(QByteArrayView text) {
    QDate day;
    QTime time;
    if (!StoredDates::parseParts(text, &day, &time) || !day.isValid() || !time.isValid())
        return {};
    // The written time is taken as UTC and the offset subtracted: 12:00:00+02 has an offset of
    // 7200 seconds and becomes 10:00 UTC, then local time. A text without an offset counts as UTC.
    const int offset = StoredDates::zoneOffset(QString::fromLatin1(text)).value_or(0);
    return QDateTime(day, time, Qt::UTC).addSecs(-offset).toLocalTime();
}

QVariant PostgresStatement::value(int column) const {
    // Must come first: a null's empty text would otherwise turn into false, 0 or an empty string.
    if (isNull(column))
        return {};
    const QByteArrayView raw = text(column);
    switch (type(column)) {
        case Bool:
            return raw.startsWith('t');
        case Int2:
        case Int4:
        case Int8:
            return integerOf(raw);
        case Float4:
        case Float8:
        case Numeric:
            return realOf(raw);
        case Bytea:
            return bytes(column);
        case Date:
            return StoredDates::parseDate(QString::fromLatin1(raw));  // also a day before the common era
        case Time:
            return QTime::fromString(QString::fromLatin1(raw), Qt::ISODateWithMs);
        case Timestamp:
            return QDateTime::fromString(QString::fromLatin1(raw), Qt::ISODateWithMs);
        case TimestampTz:  // an instant in the program's zone
            return instantOf(raw);
        // Types without a case of their own, text among them, are handed over as the server wrote
        // them.
        default:
            return QString::fromUtf8(raw);
    }
}
