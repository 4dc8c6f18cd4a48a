/*
 * Logs an error first and shows its box second, and supplies the folder for SQL traces and the
 * computer's name.
 */
#include "LogRoutines.h"

#include "Data.h"
#include "platform/AppPaths.h"
#include "platform/ErrorLog.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/SystemInfo.h"
#include "uikit/SloDial3.h"

namespace {

// The error is shown all the same when the log cannot be written.
void appendErrorLine(const EKymError& error) {
    // D may still be null when an error comes early, so the log file and the computer name have
    // fallbacks that do not need it.
    const QString file = D ? D->ErrorLogFile : AppPaths::programFolder() + QStringLiteral("Crerror.log");
    const QString computer = D ? D->ComputerName : SystemInfo::computerName();
    try {
        ErrorLog::append(file, computer, error.message());
    } catch (const EKymError&) {}
}

}  // namespace

QString SqlLogDir() {
    const QString folder = AppPaths::programFolder();
    // The default ends in a separator because callers such as TLangQuery::trace join a file name
    // straight onto the result.
    return AppPaths::nativePath(ReadIniString(folder + QStringLiteral("Login.ini"), QStringLiteral("SQL_LOG"),
                                              QStringLiteral("PATH"), folder + QStringLiteral("Log\\")));
}

void LogError(const EKymError& error) {
    appendErrorLine(error);
    ErrorDlg(error.message());
}

// The prefix goes only to the box, not into the log line.
void LogErrorWithText(const QString& prefix, const EKymError& error) {
    appendErrorLine(error);
    ErrorDlg(prefix + QStringLiteral("\r\r") + error.message());
}

QString ComputerNameText() {
    const QString name = SystemInfo::computerName();
    if (!name.isEmpty())
        return name;
    ErrorDlg(QStringLiteral("Imena računalnika ni mogoče prebrati."));
    return QStringLiteral("BLANK");
}

QString ConstText(const QString& key, const QString& defaultText) {
    Q_UNUSED(key);
    return defaultText;
}
