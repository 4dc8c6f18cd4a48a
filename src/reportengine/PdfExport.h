#pragma once

#include "PageModel.h"

#include <QString>

// Writes the pages as a PDF with the fonts embedded; EKymError when the file
// cannot be written.
void WritePdf(const PageModel& model, const QString& path, const QString& title = {});
