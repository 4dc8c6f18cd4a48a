#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class Regional;

// What the data module takes from the command line ("/LOG", "/PRG", "/CR",
// "/TEST"; switches in any letter case).
struct StartupValues {
    QString User, DbUser, DbPassword, ProgramIdent, DriverName, ServerName, DbName;
    bool TestIni = false;
    // "/LOG user dbuser" without its password (or "-" in its place): the
    // password comes from ResolveDbPassword.
    bool PasswordOnCommandLine = false;
    QString PasswordFile;  // "/PWFILE path"

    // Everything the program needs to start is there.
    bool usageMet(const QStringList& arguments) const;
    QString usageText() const;
};

// `arguments` are the command line's arguments without the program.
StartupValues ParseStartupCommandLine(const QStringList& arguments);

// Where the database password stands among the arguments ("/LOG user dbuser
// password"); -1 when it is not there (left out, "-", or a switch follows).
qsizetype PasswordArgumentIndex(const QStringList& arguments);
// Every such place: a command line with two "/LOG" carries two passwords, and neither is shown.
QList<qsizetype> PasswordArgumentIndexes(const QStringList& arguments);

// The password of a command line that does not carry it, from the first of:
// the file of "/PWFILE" or of CRPRINT_DB_PASSWORD_FILE (refused when its
// group or others may read it), the variable CRPRINT_DB_PASSWORD, systemd's
// credential "$CREDENTIALS_DIRECTORY/db-password". Empty when none has it;
// raises EKymError for a file that is refused or cannot be read. The
// variable is removed once read, so no program started later inherits it.
QString ResolveDbPassword(const StartupValues& values);

// What the program block takes: the batch and stored-report switches,
// compared exactly ("/AUTO") or trimmed ("/DAN", "/DANDO", "/DJV",
// "/IDREPORT", "/RPTHST", "/SQLIZVOZ", "/SQLUVOZ"; "/SHARD" in any letter case).
struct ProgramBlockValues {
    bool AutoMode = false;
    QDate AutoDate, AutoDateTo;            // invalid: none given, or not a date
    QString AutoDateText, AutoDateToText;  // as given, to tell "none" from "no date"
    QString AutoLines, AutoReportId, HistoryId;
    QString AutoShard;  // "/SHARD k/N", "/SHARD N" or "/SHARD status"; a given switch without a value is an error
    bool AutoShardGiven = false;
    QString SqlExportFile, SqlImportFile;  // "/SQLIZVOZ file", "/SQLUVOZ file"

    // A date switch given with a text that is no date; empty when none.
    QString invalidDate() const;
};

ProgramBlockValues ScanProgramBlockArguments(const QStringList& arguments, const Regional& regional);

// The command line as one text, the database password after "/LOG" masked.
QString MaskedCommandLine(const QString& program, const QStringList& arguments);

// The command line asks for a run with no window and nobody to answer (the
// batch, a stored report, a transfer of definitions).
bool IsUnattendedCommandLine(const QStringList& arguments);

// The computer's name a site gives for its settings and locks ("/COMPUTER name",
// else the variable CRPRINT_COMPUTER): a container's host name changes every
// run. Empty when neither gives one (the system's name counts).
QString ComputerNameOverride(const QStringList& arguments);
