/*
 * Formats error messages and appends them to a log file through AppendLine. append() lets a write
 * failure reach its caller, appendToProgramLog() passes over an EKymError, and note() stops every
 * exception.
 */
#include "ErrorLog.h"

#include <cstdio>

#include "AppPaths.h"
#include "Errors.h"
#include "LogFile.h"
#include "Regional.h"
#include "SystemInfo.h"

#include <QDateTime>

namespace ErrorLog {

QString line(const QString& computerName, const QString& message) {
    return Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY HH:NN:SS"), QDateTime::currentDateTime()) +
           u' ' + computerName + QStringLiteral(" : ") + message;
}

void append(const QString& file, const QString& computerName, const QString& message) {
    AppendLine(file, line(computerName, message));
}

void appendToProgramLog(const QString& message) {
    QString computer = SystemInfo::computerName();
    if (computer.isEmpty())
        computer = QStringLiteral("BLANK");
    try {
        append(AppPaths::programFolder() + QStringLiteral("Crerror.log"), computer, message);
    } catch (const EKymError&) {
        // the message is shown or answered all the same
    }
}

// An exception leaving a noexcept function would end the process, so all are caught. If
// appendToProgramLog() throws, standard error is skipped as well.
void note(const QString& message) noexcept {
    try {
        appendToProgramLog(message);
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
    } catch (...) {
        // nowhere left to say it
    }
}

}  // namespace ErrorLog
