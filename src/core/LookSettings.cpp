/*
 * Reads the two look switches from an ini file anew on each call, with both on unless the file
 * says otherwise.
 */
#include "LookSettings.h"

#include "platform/IniFile.h"

#include <QDir>

LookSettings LookSettings::read(const QString& programFolder) {
    const IniFile ini(QDir(programFolder).filePath(QStringLiteral("NewLook.ini")));
    LookSettings look;
    look.NewLook = ini.readBool(QStringLiteral("KYM"), QStringLiteral("NEWLOOK"), true);
    look.UseColors = ini.readBool(QStringLiteral("KYM"), QStringLiteral("USECOLORS"), true);
    return look;
}
