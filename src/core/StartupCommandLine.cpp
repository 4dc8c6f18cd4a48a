/*
 * Turns the program's arguments into startup values in separate passes over the same list: one for
 * login, driver and server, one for the values of an automatic run, and short ones for the
 * unattended check and the computer name. The database password comes from the /LOG group or,
 * through ResolveDbPassword, from a file, the environment or a systemd credential.
 * PasswordArgumentIndexes serves both the parser and the masked command line, so an argument read
 * as the password is also one that is masked.
 */
#include "StartupCommandLine.h"

#include "Dialect.h"
#include "platform/Errors.h"
#include "platform/Regional.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>

namespace {

// An index past the end gives an empty text, so a switch that comes last simply has no value.
QString argumentAt(const QStringList& arguments, qsizetype i) { return arguments.value(i); }

// The switches of the command line: after "/LOG user dbuser" one of them is no password.
bool isSwitch(const QString& argument) {
    // A new switch belongs in this list too; otherwise, directly after "/LOG user dbuser", it
    // would be taken for the password and masked.
    static const QStringList switches = {
        QStringLiteral("/LOG"),     QStringLiteral("/PRG"),      QStringLiteral("/CR"),     QStringLiteral("/TEST"),
        QStringLiteral("/AUTO"),    QStringLiteral("/IDREPORT"), QStringLiteral("/DAN"),    QStringLiteral("/DANDO"),
        QStringLiteral("/DJV"),     QStringLiteral("/RPTHST"),   QStringLiteral("/PWFILE"), QStringLiteral("/SQLIZVOZ"),
        QStringLiteral("/SQLUVOZ"), QStringLiteral("/COMPUTER"), QStringLiteral("/SHARD")};
    return switches.contains(argument.trimmed(), Qt::CaseInsensitive);
}

// The first line of an open file, without its line end.
QString firstLine(QFile& file) {
    // Only line ends are cut off; blanks at either end stay part of the password.
    QByteArray line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// The first line of a password file only its owner may read.
QString readPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw EKymError(QStringLiteral("Datoteke z geslom baze %1 ni.").arg(path));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One bit for the group or for others is enough to refuse the file, and this is checked before
    // anything is read from it.
    if (file.permissions() & others)
        throw EKymError(
            QStringLiteral("Datoteka z geslom baze %1 je dostopna tudi skupini ali drugim; geslo se iz nje ne bere "
                           "(dovolite jo samo lastniku: chmod 600).")
                .arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EKymError(QStringLiteral("Datoteke z geslom baze %1 ni mogoče brati: %2").arg(path, file.errorString()));
    return firstLine(file);
}

}  // namespace

// The password is the third argument after /LOG. A "-" in that place says that none is given, and
// a switch there means it was left out: "/LOG ANA DB /PRG X" yields no index.
QList<qsizetype> PasswordArgumentIndexes(const QStringList& arguments) {
    QList<qsizetype> found;
    for (qsizetype i = 0; i + 3 < arguments.size(); ++i)
        if (arguments[i].compare(QStringLiteral("/LOG"), Qt::CaseInsensitive) == 0 &&
            arguments[i + 3] != QStringLiteral("-") && !isSwitch(arguments[i + 3]))
            found << i + 3;
    return found;
}

// The last group counts, as in the parser, where a later /LOG replaces the values of an earlier
// one.
qsizetype PasswordArgumentIndex(const QStringList& arguments) {
    const QList<qsizetype> found = PasswordArgumentIndexes(arguments);
    return found.isEmpty() ? -1 : found.last();
}

// The first source that is present decides: the file named in the values, the file named in the
// environment, the password variable, then the systemd credential. A chosen file that cannot be
// used throws instead of passing on to the next source, and an empty result means that no source
// was there.
QString ResolveDbPassword(const StartupValues& values) {
    QString file = values.PasswordFile;
    if (file.isEmpty())
        file = qEnvironmentVariable("CRPRINT_DB_PASSWORD_FILE");
    if (!file.isEmpty())
        return readPasswordFile(file);
    // Tests for being set, not for having text, so an empty variable also ends the search.
    if (qEnvironmentVariableIsSet("CRPRINT_DB_PASSWORD")) {
        // The copy has to be taken before the bytes are overwritten.
        const QString password = qEnvironmentVariable("CRPRINT_DB_PASSWORD");
        // The value's own bytes, where the process list (/proc/PID/environ) reads them, overwritten first.
        if (char* value = std::getenv("CRPRINT_DB_PASSWORD"))
            std::memset(value, '*', std::strlen(value));
        // The variable can be read only once: a second call no longer finds it, so the caller must
        // keep the result.
        qunsetenv("CRPRINT_DB_PASSWORD");
        return password;
    }
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    if (!credentials.isEmpty() && QFileInfo::exists(credentials + QStringLiteral("/db-password"))) {
        QFile credential(credentials + QStringLiteral("/db-password"));  // systemd keeps it the service's own
        if (!credential.open(QIODevice::ReadOnly))
            throw EKymError(
                QStringLiteral("Poverilnice db-password ni mogoče brati: %1").arg(credential.errorString()));
        return firstLine(credential);
    }
    return {};
}

StartupValues ParseStartupCommandLine(const QStringList& arguments) {
    StartupValues v;
    const qsizetype n = arguments.size();
    auto has = [n](qsizetype i) { return i < n; };
    for (qsizetype i = 0; i < n; ++i) {
        const QString upper = arguments[i].toUpper();
        if (upper == QStringLiteral("/LOG")) {
            if (has(i + 1))
                v.User = arguments[i + 1];
            if (has(i + 2))
                v.DbUser = arguments[i + 2];
            // The slice starts at this /LOG and holds four arguments at most, so the index is
            // either 3 or -1. A later /LOG without a password clears one taken earlier.
            v.PasswordOnCommandLine = PasswordArgumentIndex(arguments.mid(i, 4)) == 3;
            v.DbPassword = v.PasswordOnCommandLine ? arguments[i + 3] : QString();
        }
        if (upper == QStringLiteral("/PWFILE") && has(i + 1))
            v.PasswordFile = arguments[i + 1];
        if (upper == QStringLiteral("/PRG") && has(i + 1))
            v.ProgramIdent = arguments[i + 1];
        if (upper == QStringLiteral("/TEST"))
            v.TestIni = true;
        if (upper == QStringLiteral("/CR")) {
            if (has(i + 2))
                v.ServerName = arguments[i + 2];
            if (has(i + 1)) {
                v.DriverName = arguments[i + 1];
                // "IBM DB2 ODBC <word>" may come unquoted, as four arguments.
                if (v.DriverName == QStringLiteral("IBM") && has(i + 4) && arguments[i + 2] == QStringLiteral("DB2") &&
                    arguments[i + 3] == QStringLiteral("ODBC")) {
                    // For "/CR IBM DB2 ODBC DRIVER SRV" the driver becomes "IBM DB2 ODBC DRIVER"
                    // and the server SRV, replacing the "DB2" taken as server above.
                    v.DriverName = arguments.mid(i + 1, 4).join(u' ');
                    v.ServerName = argumentAt(arguments, i + 5);
                    v.DbName = v.ServerName;
                }
            }
        }
    }
    // Done after the loop, when the last /CR has settled both driver and server.
    if (Dialect::fromDriverName(v.DriverName).kind() == Dialect::Kind::Db2)
        v.DbName = v.ServerName;
    return v;
}

// The parser fills DbPassword only from the command line, so a password from ResolveDbPassword
// must be stored there before this is asked.
bool StartupValues::usageMet(const QStringList& arguments) const {
    return !arguments.isEmpty() && !ProgramIdent.isEmpty() && !DbUser.isEmpty() && !DbPassword.isEmpty() &&
           !User.isEmpty() && !DriverName.isEmpty() && !ServerName.isEmpty();
}

QString StartupValues::usageText() const {
    return QStringLiteral(
               "Program je treba startati s parametri /LOG UPORABNIK DBUSER DBPASS /PRG IDENTSTRING /CR "
               "DRIVERNAME SERVERNAME [/AUTO /IDREPORT IdReport] [/DAN Datum] [/DJV Dejavnosti] ") +
           QStringLiteral("\rDRIVER=") + DriverName + QStringLiteral("\rSERVERNAME=") + ServerName +
           QStringLiteral("\rDATABASE=") + DbName;
}

ProgramBlockValues ScanProgramBlockArguments(const QStringList& arguments, const Regional& regional) {
    ProgramBlockValues v;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString next = argumentAt(arguments, i + 1);
        if (!v.AutoMode && argument == QStringLiteral("/AUTO"))
            v.AutoMode = true;
        const QString trimmed = argument.trimmed();
        if (trimmed == QStringLiteral("/DAN") || trimmed == QStringLiteral("/DANDO")) {
            const bool to = trimmed == QStringLiteral("/DANDO");
            QDate date;
            // A text that is no date leaves an invalid date while the text itself is kept below;
            // invalidDate needs both to tell a wrong date from one not given.
            if (!regional.tryStrToDate(next.trimmed(), &date))
                date = QDate();
            (to ? v.AutoDateTo : v.AutoDate) = date;  // the last one given counts
            (to ? v.AutoDateToText : v.AutoDateText) = next.trimmed();
        }
        if (trimmed == QStringLiteral("/DJV"))
            v.AutoLines = next;
        if (trimmed == QStringLiteral("/IDREPORT"))
            v.AutoReportId = next;
        if (trimmed.compare(QStringLiteral("/SHARD"), Qt::CaseInsensitive) == 0) {
            v.AutoShard = next.trimmed();
            // Tells a /SHARD with an empty value from no /SHARD at all.
            v.AutoShardGiven = true;
        }
        if (trimmed == QStringLiteral("/RPTHST"))
            v.HistoryId = next;
        if (trimmed == QStringLiteral("/SQLIZVOZ"))
            v.SqlExportFile = next;
        if (trimmed == QStringLiteral("/SQLUVOZ"))
            v.SqlImportFile = next;
    }
    return v;
}

// The names must match in upper case, though blanks around them are ignored.
bool IsUnattendedCommandLine(const QStringList& arguments) {
    for (const QString& argument : arguments)
        for (const char* unattended : {"/AUTO", "/RPTHST", "/SQLIZVOZ", "/SQLUVOZ"})
            if (argument.trimmed() == QLatin1StringView(unattended))
                return true;
    return false;
}

// An empty result means there is nothing to report; when both dates are wrong, only /DAN is named.
QString ProgramBlockValues::invalidDate() const {
    if (!AutoDateText.isEmpty() && !AutoDate.isValid())
        return QStringLiteral("/DAN \"%1\" ni datum (dd.mm.llll).").arg(AutoDateText);
    if (!AutoDateToText.isEmpty() && !AutoDateTo.isValid())
        return QStringLiteral("/DANDO \"%1\" ni datum (dd.mm.llll).").arg(AutoDateToText);
    return {};
}

QString MaskedCommandLine(const QString& program, const QStringList& arguments) {
    QStringList parts{program};
    // Covers the password of every /LOG group, including those the parser later replaces.
    const QList<qsizetype> passwords = PasswordArgumentIndexes(arguments);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        // The mask has a fixed length, so it does not show how long the password is.
        if (passwords.contains(i))
            argument = QStringLiteral("******");
        parts << (argument.contains(u' ') ? u'"' + argument + u'"' : argument);
    }
    return parts.join(u' ');
}

// The first /COMPUTER followed by a value that is not blank wins; a blank one is passed over, and
// the environment is asked last. The result is empty when neither gives a name.
QString ComputerNameOverride(const QStringList& arguments) {
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i].trimmed().compare(QStringLiteral("/COMPUTER"), Qt::CaseInsensitive) == 0 &&
            !arguments[i + 1].trimmed().isEmpty())
            return arguments[i + 1].trimmed();
    return qEnvironmentVariable("CRPRINT_COMPUTER").trimmed();
}
