/*
 * Builds the pieces of SQL text and the parameter values that differ between Oracle, DB2, SQLite
 * and PostgreSQL; nothing is run here, the caller sends what it gets. The kind is settled when the
 * object is made, from the Qt driver or else from the driver name, and the non-static functions
 * branch on it. Dates travel either as literals inside the text or as bound values, and for SQLite
 * both go through StoredDates so that they compare equal as text. The empty return after a switch
 * is reached only by a kind outside the enum.
 */
#include "Dialect.h"

#include "SqlText.h"
#include "platform/StoredDates.h"

#include <QRegularExpression>

namespace {

// Fills with zeros on the left and never cuts: 7 at width 2 gives "07", while a longer number
// stays whole.
QString pad(int value, int width) { return QString::number(value).rightJustified(width, u'0'); }

QString mmddyyyy(const QDate& d) { return pad(d.month(), 2) + u'/' + pad(d.day(), 2) + u'/' + pad(d.year(), 4); }

QString isoTime(const QTime& t) { return pad(t.hour(), 2) + u':' + pad(t.minute(), 2) + u':' + pad(t.second(), 2); }

const QString kActivitySequence = QStringLiteral("ACT_IDACT_SEQ");

}  // namespace

Dialect Dialect::fromDriverName(const QString& driverName) {
    // The search inside the name is case-sensitive, the comparison of the whole name is not: "db2"
    // alone is DB2, but a longer name holding "db2" in small letters goes on to the tests below.
    if (driverName.contains(QStringLiteral("DB2")) || driverName.toUpper() == QStringLiteral("DB2"))
        return Dialect(Kind::Db2);
    const QString upper = driverName.toUpper();
    if (upper.contains(QStringLiteral("SQLITE")))
        return Dialect(Kind::Sqlite);
    if (upper.contains(QStringLiteral("POSTGRES")))
        return Dialect(Kind::PostgreSql);
    // An empty or unknown name also ends here, so this function cannot fail.
    return Dialect(Kind::Oracle);
}

Dialect Dialect::forConnection(const QString& qtDriver, const QString& driverName) {
    if (qtDriver == QStringLiteral("QSQLITE"))
        return Dialect(Kind::Sqlite);
    if (qtDriver == QStringLiteral("QPSQL"))
        return Dialect(Kind::PostgreSql);
    if (qtDriver == QStringLiteral("QOCI"))
        return Dialect(Kind::Oracle);
    if (qtDriver == QStringLiteral("QDB2"))
        return Dialect(Kind::Db2);
    // Reached for QODBC and for any other Qt driver, since these do not tell which server is
    // behind them.
    return fromDriverName(driverName);
}

QString Dialect::name() const {
    switch (m_kind) {
        case Kind::Oracle:
            return QStringLiteral("ORACLE");
        case Kind::Db2:
            return QStringLiteral("DB2");
        case Kind::Sqlite:
            return QStringLiteral("SQLITE");
        case Kind::PostgreSql:
            return QStringLiteral("POSTGRESQL");
    }
    return {};
}

QString Dialect::dateLiteral(const QDate& date) const {
    switch (m_kind) {
        case Kind::Oracle:
            // The mask is spelled out so that the session's own date format has no say: 5 March
            // 2024 becomes TO_DATE('03/05/2024','mm/dd/yyyy').
            return QStringLiteral("TO_DATE('") + mmddyyyy(date) + QStringLiteral("','mm/dd/yyyy')");
        case Kind::Db2:
            return u'\'' + mmddyyyy(date) + u'\'';
        case Kind::Sqlite:
            return u'\'' + StoredDates::dateText(date) + u'\'';
        case Kind::PostgreSql:
            return QStringLiteral("DATE '") + StoredDates::dateText(date) + u'\'';
    }
    return {};
}

QString Dialect::dateTimeLiteral(const QDateTime& value) const {
    const QDate d = value.date();
    const QTime t = value.time();
    switch (m_kind) {
        case Kind::Oracle:
            return QStringLiteral("TO_DATE('") + mmddyyyy(d) + u' ' + isoTime(t) +
                   QStringLiteral("','mm/dd/yyyy hh24:mi:ss')");
        case Kind::Db2:
            // DB2's own timestamp form, with a hyphen before the hour and dots between the parts,
            // for example 2024-03-05-14.07.09.250. This branch adds the milliseconds; Oracle's
            // stops at seconds.
            return u'\'' + StoredDates::dateText(d) + u'-' + pad(t.hour(), 2) + u'.' + pad(t.minute(), 2) + u'.' +
                   pad(t.second(), 2) + u'.' + pad(t.msec(), 3) + u'\'';
        case Kind::Sqlite:
            return u'\'' + StoredDates::dateTimeText(value) + u'\'';
        case Kind::PostgreSql:
            return QStringLiteral("TIMESTAMP '") + StoredDates::dateTimeText(value) + u'\'';
    }
    return {};
}

QString Dialect::standardDateLiteral(const QDate& date) {
    return QStringLiteral("DATE '") + date.toString(QStringLiteral("yyyy-MM-dd")) + u'\'';
}

QString Dialect::standardDateTimeLiteral(const QDateTime& value) {
    return QStringLiteral("TIMESTAMP '") + value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
}

// Copies the statement character by character and leaves out the word DATE or TIMESTAMP where a
// literal of the standard form follows. SQLite has no typed literals, so DATE '2024-03-05' has to
// become '2024-03-05'.
QString Dialect::withNativeDateLiterals(const QString& sql) const {
    if (m_kind != Kind::Sqlite)
        return sql;
    // The lookahead checks the quoted date without consuming it, so a match covers only the
    // keyword and the spaces after it. A literal of another shape, such as one with fractions of a
    // second, does not match and keeps its keyword.
    static const QRegularExpression typed(
        QStringLiteral("^(DATE|TIMESTAMP)\\s+(?='\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?')"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    result.reserve(sql.size());
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'') {
            // For the doubled quote in 'it''s' the flag flips twice, so the rest still counts as
            // quoted.
            quoted = !quoted;  // a doubled quote closes and opens again
        } else if (!quoted && (c == u'D' || c == u'd' || c == u'T' || c == u't') &&
                   (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == u'_'))) {
            const QRegularExpressionMatch match = typed.match(QStringView(sql).mid(i));
            if (match.hasMatch()) {
                // Stops on the last matched character, as the loop adds one more: "DATE " at 0 has
                // length 5, i becomes 4 and the next turn copies the opening quote and sets the
                // flag.
                i += match.capturedLength() - 1;
                continue;
            }
        }
        result += c;
    }
    return result;
}

QString Dialect::nextSequenceValueSql(const QString& sequence) const {
    switch (m_kind) {
        case Kind::Oracle:
            return QStringLiteral("SELECT ") + sequence + QStringLiteral(".NEXTVAL AS NewId FROM dual");
        case Kind::Db2:
            return QStringLiteral("SELECT NEXTVAL FOR ") + sequence + QStringLiteral(" AS NewId FROM SYSIBM.SYSDUMMY1");
        case Kind::Sqlite:
            // SQLite has no sequences, so a table row holds the counter. One statement raises and
            // returns it: a LAST_VALUE of 41 is stored as 42 and 42 comes back. The row must exist
            // under its upper-case name, otherwise no row is returned.
            return QStringLiteral("UPDATE KYM_SEQUENCES SET LAST_VALUE = LAST_VALUE + 1 WHERE SEQ_NAME = UPPER('") +
                   sequence + QStringLiteral("') RETURNING LAST_VALUE AS NewId");
        case Kind::PostgreSql:
            return QStringLiteral("SELECT nextval('") + sequence + QStringLiteral("') AS NewId");
    }
    return {};
}

// The column is named NewId on only two of the servers, so the id must be read by position.
QString Dialect::activityIdSql() const {
    switch (m_kind) {
        case Kind::Oracle:
            return QStringLiteral("SELECT ") + kActivitySequence + QStringLiteral(".NEXTVAL FROM dual");
        case Kind::Db2:
            return QStringLiteral("SELECT NEXT VALUE FOR ") + kActivitySequence +
                   QStringLiteral(" FROM SYSIBM.SYSDUMMY1");
        case Kind::Sqlite:
        case Kind::PostgreSql:
            return nextSequenceValueSql(kActivitySequence);
    }
    return {};
}

QString Dialect::nvlFunction() const {
    return m_kind == Kind::Db2 ? QStringLiteral("COALESCE") : QStringLiteral("NVL");
}

// Starts with a space because it is appended to a finished SELECT. Elsewhere it is empty and the
// result is not cut, so the caller must stop after the first row itself.
QString Dialect::firstRowOnly() const {
    return m_kind == Kind::Db2 ? QStringLiteral(" fetch first 1 rows only") : QString();
}

// The two forms take the numbers in opposite order: count 10 and offset 20 give LIMIT 10 OFFSET
// 20, or OFFSET 20 ROWS FETCH FIRST 10 ROWS ONLY.
QString Dialect::rowsLimited(int count, int offset) const {
    if (m_kind == Kind::Sqlite || m_kind == Kind::PostgreSql)
        return QStringLiteral(" LIMIT %1 OFFSET %2").arg(count).arg(offset);
    return QStringLiteral(" OFFSET %1 ROWS FETCH FIRST %2 ROWS ONLY").arg(offset).arg(count);
}

QString Dialect::serverTime() const {
    switch (m_kind) {
        case Kind::Oracle:
        case Kind::Db2:
            return QStringLiteral("SYSDATE");
        case Kind::Sqlite:
            // SQLite's 'now' is UTC, so 'localtime' is needed here and left out in
            // serverUtcTime().
            return QStringLiteral("datetime('now','localtime')");
        case Kind::PostgreSql:
            return QStringLiteral("LOCALTIMESTAMP(0)");
    }
    return {};
}

QString Dialect::serverUtcTime() const {
    switch (m_kind) {
        case Kind::Oracle:
            return QStringLiteral("SYS_EXTRACT_UTC(SYSTIMESTAMP)");
        case Kind::Db2:
            // CURRENT TIMEZONE is the server's offset from UTC, so taking it away leaves UTC.
            return QStringLiteral("(CURRENT TIMESTAMP - CURRENT TIMEZONE)");
        case Kind::Sqlite:
            return QStringLiteral("datetime('now')");
        case Kind::PostgreSql:
            return QStringLiteral("(CURRENT_TIMESTAMP(0) AT TIME ZONE 'UTC')");
    }
    return {};
}

// Must stay in step with serverUtcTime(), since both stand for the same clock. The minus sign is
// part of the text, so seconds has to be zero or more: 90 gives '-90 seconds' on SQLite.
QString Dialect::serverUtcTimeBefore(int seconds) const {
    switch (m_kind) {
        case Kind::Oracle:
            return QStringLiteral("(SYS_EXTRACT_UTC(SYSTIMESTAMP) - NUMTODSINTERVAL(%1, 'SECOND'))").arg(seconds);
        case Kind::Db2:
            return QStringLiteral("(CURRENT TIMESTAMP - CURRENT TIMEZONE - %1 SECONDS)").arg(seconds);
        case Kind::Sqlite:
            return QStringLiteral("datetime('now', '-%1 seconds')").arg(seconds);
        case Kind::PostgreSql:
            return QStringLiteral("(CURRENT_TIMESTAMP(0) AT TIME ZONE 'UTC' - INTERVAL '%1 seconds')").arg(seconds);
    }
    return {};
}

QVariant Dialect::dayValue(const QDate& day) const {
    // SQLite's timestamp columns keep a day as its midnight's text, the form every
    // earlier run wrote, so a day written before is found again.
    if (m_kind == Kind::Sqlite)
        return StoredDates::dateTimeText(QDateTime(day, QTime(0, 0)));
    return day;
}

QString Dialect::sessionTimeZone(const QString& zone) const {
    // Empty text means there is nothing to send, so the caller has to test for it.
    if (m_kind != Kind::PostgreSql || zone.isEmpty())
        return {};
    return QStringLiteral("SET TIME ZONE ") + SqlString(zone);
}

QVariant Dialect::bindValue(const QVariant& value) const {
    if (m_kind != Kind::Sqlite)
        return value;
    switch (value.metaType().id()) {
        case QMetaType::QDate:
            // A null date becomes a null string, so the parameter stays NULL and does not turn
            // into empty text.
            return value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                                  : QVariant(StoredDates::dateText(value.toDate()));
        case QMetaType::QDateTime:
            return value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                                  : QVariant(StoredDates::dateTimeText(value.toDateTime()));
        default:
            return value;
    }
}
