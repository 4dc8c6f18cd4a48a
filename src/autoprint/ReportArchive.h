#pragma once

#include <QByteArray>
#include <QString>

// The single-entry ZIP archives of stored reports (libzip).
namespace ReportArchive {

// A name stored in an archive reduced to a bare file name: forward slashes
// read as backslashes, any drive part and folders dropped; "." and ".." are
// no name.
QString BareEntryName(QString stored);
// A standard ZIP archive in memory holding `data` as its one entry
// `entryName`, stored as it is: a PDF's streams are compressed already.
QByteArray Pack(const QString& entryName, const QByteArray& data);
// Unpacks the first entry with a name to `targetFile` through the scratch
// file `scratchName` in the target's folder: nothing is written anywhere
// else, whatever the entry's stored name.
void UnpackFirstEntry(const QString& archive, const QString& targetFile, const QString& scratchName);

}  // namespace ReportArchive
