#pragma once

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// A statement prepared on an SQLite connection through SQLite's own
// interface, its named parameters (":NAME") bound as Qt's driver binds them;
// finalized when it goes. Throws EDatabaseError with SQLite's message.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* connection, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Values for the parameters named in the text; one not given stays NULL.
    void bind(const QList<QPair<QString, QVariant>>& values);
    sqlite3_stmt* get() const { return m_statement; }

    // The next row; false after the last one.
    bool step();
    int columnCount() const;
    // A column's name as Qt's driver gives it (without double quotes).
    QString columnName(int column) const;
    QString declaredType(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int storedType(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;         // from the stored UTF-8, converted once
    QByteArrayView utf8(int column) const;  // valid until the next step
    // The value as Qt's driver hands it over: qint64, double, QString,
    // QByteArray, or null.
    QVariant value(int column) const;

    // The connection of a Qt SQLite database's driver handle; null for another driver.
    static sqlite3* connectionOf(const QVariant& driverHandle);

private:
    sqlite3* m_connection;
    sqlite3_stmt* m_statement = nullptr;
    [[noreturn]] void fail() const;
};
