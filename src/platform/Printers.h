#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The printers a job can go to: the system's (CUPS) and the file printers
// of "Printers.ini" in the program folder, whose every job is written as a
// PDF to their file:
//   [FilePrinters]
//   PDF tiskalnik=/home/ana/izpisi/izpis.pdf
namespace Printers {

QStringList names();
// The system's default printer; without one, the first file printer.
QString defaultPrinter();
// The file a file printer writes to; nothing for another printer.
std::optional<QString> fileTarget(const QString& printer);

}  // namespace Printers
