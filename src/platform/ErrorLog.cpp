#include "ErrorLog.h"

#include "LogFile.h"
#include "Regional.h"

#include <QDateTime>

namespace ErrorLog {

QString line(const QString& computerName, const QString& message) {
    return Regional::system().formatDateTime(QStringLiteral("DD.MM.YYYY HH:NN:SS"), QDateTime::currentDateTime()) +
           u' ' + computerName + QStringLiteral(" : ") + message;
}

void append(const QString& file, const QString& computerName, const QString& message) {
    AppendLine(file, line(computerName, message));
}

}  // namespace ErrorLog
