/*
 * Joins the system's printers with those an ini section maps to files. The section is read anew on
 * each call, so edits to it count at once; in the list and for the default, the system's printers
 * come first.
 */
#include "Printers.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QPrinterInfo>

namespace {

QList<IniFile::Entry> filePrinters() {
    return IniFile(AppPaths::programFolder() + QStringLiteral("Printers.ini"))
        .readSectionValues(QStringLiteral("FilePrinters"));
}

}  // namespace

namespace Printers {

QStringList names() {
    QStringList all = QPrinterInfo::availablePrinterNames();
    // A name the system already has, in any letter case, is not listed twice.
    for (const IniFile::Entry& e : filePrinters())
        if (!all.contains(e.first, Qt::CaseInsensitive))
            all << e.first;
    return all;
}

QString defaultPrinter() {
    const QString system = QPrinterInfo::defaultPrinterName();
    if (!system.isEmpty())
        return system;
    const QList<IniFile::Entry> files = filePrinters();
    return files.isEmpty() ? QString() : files.first().first;
}

std::optional<QString> fileTarget(const QString& printer) {
    for (const IniFile::Entry& e : filePrinters())
        if (e.first.compare(printer, Qt::CaseInsensitive) == 0)
            return AppPaths::nativePath(e.second);
    return std::nullopt;
}

}  // namespace Printers
