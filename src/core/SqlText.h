#pragma once

#include <QString>

// A text as an SQL string literal: between single quotes, quotes doubled.
QString SqlString(const QString& text);
