#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// The SQL flavour of the connected server. Every piece of SQL text that
// differs between servers is answered here; no other code looks at the
// dialect's name to decide what to write.
class Dialect {
public:
    enum class Kind { Oracle, Db2, Sqlite, PostgreSql };

    Dialect() = default;
    explicit Dialect(Kind kind) : m_kind(kind) {}

    // From the driver name of the command line: "DB2" anywhere in it, or the
    // name db2 in any letter case, is DB2; SQLITE and POSTGRESQL name
    // themselves; everything else is ORACLE.
    static Dialect fromDriverName(const QString& driverName);
    // From the Qt driver that serves the connection; ODBC leaves the choice to
    // the command line's driver name.
    static Dialect forConnection(const QString& qtDriver, const QString& driverName);

    Kind kind() const { return m_kind; }
    QString name() const;  // "ORACLE", "DB2", "SQLITE", "POSTGRESQL"

    QString dateLiteral(const QDate& date) const;
    QString dateTimeLiteral(const QDateTime& value) const;
    // The standard's typed literals (DATE 'YYYY-MM-DD', TIMESTAMP 'YYYY-MM-DD
    // HH:MM:SS'), which Oracle, DB2 and PostgreSQL read alike: the form of
    // dates in scripts that go from one server to another.
    static QString standardDateLiteral(const QDate& date);
    static QString standardDateTimeLiteral(const QDateTime& value);
    // A statement of such a script as this server reads it: SQLite gets the
    // quoted text alone. Quoted texts of the statement are left as they are.
    QString withNativeDateLiterals(const QString& sql) const;

    // SELECT giving the next value of a sequence in the column NewId.
    QString nextSequenceValueSql(const QString& sequence) const;
    // SELECT giving the next activity id in its first column.
    QString activityIdSql() const;
    // The function that replaces a null (the script macro {@NVL}).
    QString nvlFunction() const;
    // What ends an ordered SELECT of which only the first row is read (DB2).
    QString firstRowOnly() const;
    // What ends an ordered SELECT of which rows from `offset` on, `count` at
    // most, are read.
    QString rowsLimited(int count, int offset = 0) const;
    // Expression of the server's current date and time.
    QString serverTime() const;
    // The server's clock in UTC, as a timestamp without zone: the one clock of
    // times that coordinate processes (locks), whatever zone each client keeps.
    QString serverUtcTime() const;
    // The same clock `seconds` earlier.
    QString serverUtcTimeBefore(int seconds) const;
    // A day bound as a parameter: a date, in the form the day columns hold it,
    // never a moment with a zone.
    QVariant dayValue(const QDate& day) const;
    // The statement that sets a new connection's time zone to the program's
    // (an IANA name); empty where the server has no such setting.
    QString sessionTimeZone(const QString& zone) const;
    // A parameter value in the form the server stores it: SQLite keeps dates
    // as ISO text ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS").
    QVariant bindValue(const QVariant& value) const;

    bool operator==(const Dialect&) const = default;

private:
    Kind m_kind = Kind::Oracle;
};
