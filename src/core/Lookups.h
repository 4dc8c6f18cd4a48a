#pragma once

#include "DataSet.h"

#include <QString>

// One-value look-ups and simple queries on the data module's database,
// composed as "Select <columns>" / "From <table>" / "Where (<condition>)"
// (no Where line for an empty condition).

// The column of the first row as text; empty when there is no row.
QString LookupValue(const QString& table, const QString& column, const QString& condition);
// All rows.
DataSet OpenQuery(const QString& table, const QString& columns, const QString& condition);
