#pragma once

#include <QString>

namespace Shell {

// Opens a file with the program associated with its kind; false when the
// desktop has no such program or the file does not exist.
bool openWithAssociatedProgram(const QString& path);

}  // namespace Shell
