#pragma once

#include <QString>

// The single-entry ZIP archives of stored reports (libzip).
namespace ReportArchive {

// A name stored in an archive reduced to a bare file name: forward slashes
// read as backslashes, any drive part and folders dropped; "." and ".." are
// no name.
QString BareEntryName(QString stored);
// Unpacks the first entry with a name to `targetFile` through the scratch
// file `scratchName` in the target's folder: nothing is written anywhere
// else, whatever the entry's stored name.
void UnpackFirstEntry(const QString& archive, const QString& targetFile, const QString& scratchName);

}  // namespace ReportArchive
