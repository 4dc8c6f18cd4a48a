#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

QString FirstWord(const QString& text);       // before the first blank; all without one
QString AfterFirstWord(const QString& text);  // after the first blank; empty without one
// The first item whose first word (trimmed, upper-cased) equals the trimmed,
// upper-cased value; an item without a blank is compared whole. -1: none.
int FindFirstWordIndex(const QStringList& items, const QString& value);

// Literals of the report engine's formula language.
QString CrystalDate(const QDate& date);               // Date(2024,03,05)
QString CrystalStringList(const QStringList& items);  // 'a'+Chr(13)+'b'

// %YY%, %YYYY%, %MM%, %M%, %DD%, %D% in any letter case.
QString ExpandDatePattern(const QString& text, const QDate& date);
QString BoolToText(bool value);  // "1" or "0"
