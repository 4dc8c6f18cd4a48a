#pragma once

#include <QString>

// A golden text kept under tests/ (e.g. "reportengine/golden/groups.txt"):
// its content, written from `actual` first when CRPRINT_UPDATE_GOLDEN=1.
QString Golden(const QString& path, const QString& actual);
