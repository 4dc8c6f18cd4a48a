#pragma once

#include <QString>

namespace Shell {

// Opens a file with the program associated with its kind; false when the
// desktop has no such program or the file does not exist.
bool openWithAssociatedProgram(const QString& path);
// The same for a file a person asked to see: EKymError saying so when the
// desktop has no program for it.
void openDocument(const QString& path);

}  // namespace Shell
