/*
 * Hands out the host name Qt reports and the version compiled in.
 */
#include "SystemInfo.h"

#include "Version.h"

#include <QSysInfo>

namespace SystemInfo {

QString computerName() { return QSysInfo::machineHostName(); }

QString fileVersion() { return QStringLiteral(CRPRINT_FILE_VERSION); }

}  // namespace SystemInfo
