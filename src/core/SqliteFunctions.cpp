/*
 * Gives an SQLite connection the functions NVL, CHR, UPPER and TO_DATE. registerOn hands SQLite
 * the callbacks, which SQLite then calls with the arguments of each use in a statement and which
 * answer through the context. TO_DATE's callback only checks and converts its arguments; the
 * reading itself is done by toDate, which can also be called without a database.
 */
#include "SqliteFunctions.h"

#include "platform/Errors.h"
#include "reportengine/SqliteStatement.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>

#include <sqlite3.h>

namespace {

// Passes the chosen argument on with its type; an empty text is not NULL and is kept. The result
// is NULL when both are.
void nvl(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_result_value(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// CHR(code): the character of a code, as Oracle, DB2 and PostgreSQL have it.
void chr(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The code is taken as one UTF-16 unit, so CHR(13) is a carriage return and CHR(268) is "Č".
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are gone when the function returns.
    const QByteArray character = QString(QChar(char16_t(sqlite3_value_int(argv[0]) & 0xFFFF))).toUtf8();
    sqlite3_result_text(context, character.constData(), int(character.size()), SQLITE_TRANSIENT);
}

// UPPER(text) in the letters of every script, as Oracle, DB2 and PostgreSQL
// have it (SQLite's own knows ASCII alone): "kovačič" is "KOVAČIČ".
void upper(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length: sqlite3_value_text may convert the value to UTF-8,
    // and sqlite3_value_bytes then counts the converted bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    QByteArray upper(text, sqlite3_value_bytes(argv[0]));
    // Plain ASCII is raised byte by byte. The first byte from 0x80 up belongs to a longer UTF-8
    // character, so the loop stops and the whole text is done again from the original through
    // QString.
    bool ascii = true;
    for (char& c : upper) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    if (!ascii)
        upper = QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toUpper().toUtf8();
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

QString textOf(sqlite3_value* value) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(value)), sqlite3_value_bytes(value));
}

void sqlToDate(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // Registered for any number of arguments, so the count is checked here.
    if (argc < 1 || argc > 2) {
        sqlite3_result_error(context, "TO_DATE takes a text and a format", -1);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QString text = textOf(argv[0]);
    const QString format = argc > 1 ? textOf(argv[1]) : QStringLiteral("YYYY-MM-DD");
    const QByteArray result = SqliteFunctions::toDate(text, format).toUtf8();
    // An empty result means the text did not fit; the statement then fails with a message instead
    // of going on with NULL.
    if (result.isEmpty()) {
        const QByteArray message =
            QStringLiteral("TO_DATE: '%1' does not match the format '%2'").arg(text, format).toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    sqlite3_result_text(context, result.constData(), int(result.size()), SQLITE_TRANSIENT);
}

// Reads from one to maxDigits digits at pos and moves pos behind them; with no digit there it
// returns false and leaves pos and value as they were.
bool readNumber(const QString& text, qsizetype& pos, int maxDigits, int* value) {
    const qsizetype start = pos;
    while (pos < text.size() && pos - start < maxDigits && text[pos].isDigit())
        ++pos;
    if (pos == start)
        return false;
    *value = text.mid(start, pos - start).toInt();
    return true;
}

}  // namespace

namespace SqliteFunctions {

// Walks the format and the text side by side: "5.3.2024" with "DD.MM.YYYY" gives "2024-03-05".
// Parts the format does not name stay at 1 January of year 1, midnight.
QString toDate(const QString& text, const QString& format) {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    const QString f = format.toUpper();
    const QString t = text.trimmed();
    qsizetype fi = 0, ti = 0;
    // Consumes the name if the format has it at this place. Longer names must be tried before
    // their beginnings, YYYY before YY and HH24 before HH, or the rest would be taken for
    // something else.
    auto token = [&](QLatin1StringView name) {
        if (f.mid(fi, name.size()) != name)
            return false;
        fi += name.size();
        return true;
    };
    while (fi < f.size()) {
        bool ok = true;
        if (token(QLatin1StringView("YYYY")))
            ok = readNumber(t, ti, 4, &year);
        else if (token(QLatin1StringView("YY"))) {
            ok = readNumber(t, ti, 2, &year);
            // Two-digit years all fall in this century: 24 is 2024.
            year += 2000;
        } else if (token(QLatin1StringView("MM")))
            ok = readNumber(t, ti, 2, &month);
        else if (token(QLatin1StringView("DD")))
            ok = readNumber(t, ti, 2, &day);
        else if (token(QLatin1StringView("HH24")) || token(QLatin1StringView("HH")))
            ok = readNumber(t, ti, 2, &hour);
        else if (token(QLatin1StringView("MI")))
            ok = readNumber(t, ti, 2, &minute);
        else if (token(QLatin1StringView("SS")))
            ok = readNumber(t, ti, 2, &second);
        else {
            // A separator of the format matches any one non-digit of the text.
            ++fi;
            // The separator may also be absent from the text: "20240305" fits "YYYY-MM-DD".
            if (ti < t.size() && !t[ti].isDigit())
                ++ti;
        }
        if (!ok)
            return {};
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Text left over after the format is a mismatch, and so is a day or time that does not exist,
    // such as 31 February.
    if (ti != t.size() || !date.isValid() || !time.isValid())
        return {};
    QString result = date.toString(Qt::ISODate);
    // Midnight is stored as the date alone, otherwise the time follows: "2024-03-05 14:30:00".
    if (time != QTime(0, 0))
        result += u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    return result;
}

// SQLite keeps functions per connection, so this is needed for each one, once it is open and has a
// handle.
void registerOn(const QSqlDatabase& db) {
    sqlite3* connection = SqliteStatement::connectionOf(db.driver()->handle());
    if (!connection)
        throw EDatabaseError(QStringLiteral("Povezava SQLite nima ročaja za funkcije."));
    // Deterministic promises the same result for the same arguments, which lets SQLite evaluate a
    // constant call once. The callbacks must keep to that.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // UPPER with one argument replaces SQLite's own on this connection.
    if (sqlite3_create_function_v2(connection, "NVL", 2, flags, nullptr, nvl, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(connection, "CHR", 1, flags, nullptr, chr, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(connection, "UPPER", 1, flags, nullptr, upper, nullptr, nullptr, nullptr) !=
            SQLITE_OK ||
        sqlite3_create_function_v2(connection, "TO_DATE", -1, flags, nullptr, sqlToDate, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
        throw EDatabaseError(QStringLiteral("Funkcij NVL, CHR, UPPER in TO_DATE ni mogoče prijaviti: ") +
                             QString::fromUtf8(sqlite3_errmsg(connection)));
}

}  // namespace SqliteFunctions
