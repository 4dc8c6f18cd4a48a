#pragma once

#include "Field.h"

#include <QSqlRecord>
#include <QString>
#include <QStringList>

class QSqlQuery;

// Reads what a server says of a result's columns and gives the same field
// kinds for the same declared column on SQLite, PostgreSQL and ODBC.
class ColumnKinds {
public:
    ColumnKinds(const QSqlQuery& query, const QString& qtDriver);

    FieldDef describe(int column) const;

    // The kind of a column that the server did not declare (an expression on
    // SQLite), from its values: text in the stored date form is a date.
    static FieldKind kindOfValues(const QList<QVariant>& values);
    // A value of the server in the form the kind holds: qint64, double,
    // QString, QDate, QDateTime, QTime, bool or QByteArray; null stays null.
    static QVariant normalise(const QVariant& value, FieldKind kind);
    // A kind from a PostgreSQL type number and the column's length and
    // precision as Qt's driver gives them; Unknown for a type it has none for.
    static FieldKind kindOfPostgresType(unsigned type, int length, int precision);
    // A kind from a declared SQL type such as "VARCHAR(30)" or "NUMBER(10)".
    static FieldKind kindOfDeclaredType(const QString& declared, int* size);

private:
    QSqlRecord m_record;
    QString m_driver;
    QStringList m_declaredTypes;  // SQLite only
};
