#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>
#include <QVariant>

#include <vector>

struct pg_conn;
struct pg_result;

// A SELECT run on a PostgreSQL connection through libpq, each value in the
// server's text form. The named parameters of the text (":NAME") go as
// separate values, never into the SQL. The rows arrive whole, so the
// connection is free for other statements (a subreport's) while they are
// walked. Throws EDatabaseError with the server's message.
class PostgresStatement {
public:
    PostgresStatement(pg_conn* connection, const QString& sql, const QList<QPair<QString, QVariant>>& values = {});
    ~PostgresStatement();
    PostgresStatement(const PostgresStatement&) = delete;
    PostgresStatement& operator=(const PostgresStatement&) = delete;

    // The next row; false after the last one.
    bool step();
    // The rows an INSERT, UPDATE or DELETE changed.
    int rowsChanged() const;

    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return m_columns[size_t(column)].name; }
    unsigned type(int column) const { return m_columns[size_t(column)].type; }
    // The type modifier: a varchar's length + 4, a numeric's (precision << 16 | scale) + 4; -1 when none.
    int modifier(int column) const { return m_columns[size_t(column)].modifier; }
    int storedSize(int column) const { return m_columns[size_t(column)].size; }  // -1 for a varying size

    bool isNull(int column) const;
    QByteArrayView text(int column) const;  // valid until the next step
    QByteArray bytes(int column) const;     // a bytea's bytes
    // The value as Qt's driver hands it over: bool, qint64, double, QString,
    // QDate, QDateTime, QTime, QByteArray, or null.
    QVariant value(int column) const;
    // A number in the server's text form; 0 for none.
    static qint64 integerOf(QByteArrayView text);
    static double realOf(QByteArrayView text);
    // A date's or timestamp's day and time from the server's ISO form, when
    // it is one to the millisecond at most and valid; false for any other
    // (those go through value()).
    static bool momentOf(QByteArrayView text, QDate* day, QTime* time);
    // A timestamptz's instant in the program's local time, whatever offset
    // the server wrote ("+02", "+01:05:21"); invalid for anything else.
    static QDateTime instantOf(QByteArrayView text);
    static bool isText(unsigned type) {
        return type == Text || type == Varchar || type == Bpchar || type == Name || type == Char;
    }
    static bool isWhole(unsigned type) { return type == Int2 || type == Int4 || type == Int8; }
    static bool isReal(unsigned type) { return type == Float4 || type == Float8 || type == Numeric; }

    // PostgreSQL's type numbers the readers tell apart.
    enum Type : unsigned {
        Bool = 16,
        Bytea = 17,
        Char = 18,
        Name = 19,
        Int8 = 20,
        Int2 = 21,
        Int4 = 23,
        Text = 25,
        Float4 = 700,
        Float8 = 701,
        Bpchar = 1042,
        Varchar = 1043,
        Date = 1082,
        Time = 1083,
        Timestamp = 1114,
        TimestampTz = 1184,
        Numeric = 1700,
    };

    // The text with its named parameters as $1, $2, ...; `names` gets the
    // name of each number. Literals ('', E'' with its backslashes, $tag$
    // dollar quotes), "quoted names", comments and "::" casts are left alone.
    static QString positional(const QString& sql, QStringList* names);
    // The connection of a Qt PostgreSQL database's driver handle; null for another driver.
    static pg_conn* connectionOf(const QVariant& driverHandle);

private:
    struct Column {
        QString name;
        unsigned type;
        int modifier;
        int size;
    };
    pg_result* m_result = nullptr;
    int m_rows = 0;
    int m_row = -1;
    std::vector<Column> m_columns;
};
