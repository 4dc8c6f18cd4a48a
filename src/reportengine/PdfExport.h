#pragma once

#include "PageModel.h"

#include <QByteArray>
#include <QString>

// Writes the pages as a PDF with the fonts embedded; EKymError when the file
// cannot be written.
void WritePdf(const PageModel& model, const QString& path, const QString& title = {});
// The same PDF in memory; safe to call from several threads at once.
QByteArray PdfDocument(const PageModel& model, const QString& title = {});

// The width in points of a text in a report font at its size: the sum of its
// glyphs' advances, as the PDF places them. Every output breaks lines by it.
double TextAdvance(const ReportFont& font, const QString& text);

// A line of a report font in points, as the PDF sets it: the baseline of the
// first line lies `ascent` below the top, and each next line `height` lower.
struct TextLineMetrics {
    double ascent = 0, height = 0;
};
TextLineMetrics TextLines(const ReportFont& font);
