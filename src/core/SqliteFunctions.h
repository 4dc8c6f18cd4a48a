#pragma once

#include <QString>

class QSqlDatabase;

// Functions that report scripts written for Oracle call, made available on an
// SQLite connection: NVL(a, b), CHR(code), TO_DATE(text, format), and UPPER in
// every script's letters (the look-ups compare by it).
namespace SqliteFunctions {

void registerOn(const QSqlDatabase& db);

// TO_DATE's conversion: the text read with an Oracle date format (YYYY, YY,
// MM, DD, HH24, HH, MI, SS) as SQLite's stored form; empty when it does not fit.
QString toDate(const QString& text, const QString& format);

}  // namespace SqliteFunctions
