#include "StartupCommandLine.h"

#include "Dialect.h"
#include "platform/Regional.h"

namespace {

QString argumentAt(const QStringList& arguments, qsizetype i) { return arguments.value(i); }

}  // namespace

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
            if (has(i + 3))
                v.DbPassword = arguments[i + 3];
        }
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
                    v.DriverName = arguments.mid(i + 1, 4).join(u' ');
                    v.ServerName = argumentAt(arguments, i + 5);
                    v.DbName = v.ServerName;
                }
            }
        }
    }
    if (Dialect::fromDriverName(v.DriverName).kind() == Dialect::Kind::Db2)
        v.DbName = v.ServerName;
    return v;
}

bool StartupValues::usageMet(const QStringList& arguments) const {
    return !arguments.isEmpty() && !ProgramIdent.isEmpty() && !DbUser.isEmpty() && !DbPassword.isEmpty() &&
           !User.isEmpty() && !DriverName.isEmpty() && !ServerName.isEmpty();
}

QString StartupValues::usageText() const {
    return QStringLiteral("Program je treba startati s parametri /LOG UPORABNIK DBUSER DBPASS /PRG IDENTSTRING /CR "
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
            if (!regional.tryStrToDate(next.trimmed(), &date))
                date = QDate();
            (to ? v.AutoDateTo : v.AutoDate) = date;  // the last one given counts
            (to ? v.AutoDateToText : v.AutoDateText) = next.trimmed();
        }
        if (trimmed == QStringLiteral("/DJV"))
            v.AutoLines = next;
        if (trimmed == QStringLiteral("/IDREPORT"))
            v.AutoReportId = next;
        if (trimmed == QStringLiteral("/RPTHST"))
            v.HistoryId = next;
    }
    return v;
}

QString ProgramBlockValues::invalidDate() const {
    if (!AutoDateText.isEmpty() && !AutoDate.isValid())
        return QStringLiteral("/DAN \"%1\" ni datum (dd.mm.llll).").arg(AutoDateText);
    if (!AutoDateToText.isEmpty() && !AutoDateTo.isValid())
        return QStringLiteral("/DANDO \"%1\" ni datum (dd.mm.llll).").arg(AutoDateToText);
    return {};
}

QString MaskedCommandLine(const QString& program, const QStringList& arguments) {
    QStringList parts{program};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (i >= 3 && arguments[i - 3].toUpper() == QStringLiteral("/LOG"))
            argument = QStringLiteral("******");
        parts << (argument.contains(u' ') ? u'"' + argument + u'"' : argument);
    }
    return parts.join(u' ');
}
