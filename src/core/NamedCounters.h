#pragma once

#include <QString>

// The named counter `name` of table s_kljuci: its current value with the
// row's prefix and suffix; consuming moves the counter on. A missing counter
// is created and gives "1". The draw is a conditional update, so two
// processes drawing at once never get the same value.
QString NextKey(const QString& name, bool consume);

// The next value of the named counter, at least `atLeast`: never a value it
// gave before, whatever was deleted since, and never one value to two
// processes drawing at once.
qint64 DrawCounter(const QString& name, qint64 atLeast);
