#pragma once

#include <QString>

namespace SystemInfo {

// The machine's name; empty when it cannot be read.
QString computerName();
// The file version compiled into the program ("1.0.0.1").
QString fileVersion();

}  // namespace SystemInfo
