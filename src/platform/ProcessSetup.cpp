/*
 * Tunes the C library's time zone lookup and heap for the process, leaving a preset TZ untouched.
 */
#include "ProcessSetup.h"

#include <QFileInfo>
#include <QtGlobal>

#include <malloc.h>

void PrepareProcess() {
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}
