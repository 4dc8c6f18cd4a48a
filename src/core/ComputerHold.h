#pragma once

#include <QString>

class Database;

// The lock row by which a batch holds its computer: its settings, key-table
// rows (REPORT_SQL of the computer) and PDF output file.
QString ComputerLockName(const QString& computer);

// Who holds the computer now, when a batch does and its heartbeat is fresh by
// the server's clock; empty when none does.
QString LiveComputerHolder(const Database& db, const QString& computer, int staleSeconds = 300);

// The condition, for a statement's WHERE, that no batch holds the computer
// named by the parameter :HOLDLOCK (bind ComputerLockName to it).
QString NoLiveComputerHolder(const Database& db, int staleSeconds = 300);
