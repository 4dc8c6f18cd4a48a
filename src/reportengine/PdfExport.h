#pragma once

#include "PageModel.h"
#include "ReportLayout.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Writes the pages as a PDF with the fonts embedded; EKymError when the file
// cannot be written.
void WritePdf(const PageModel& model, const QString& path, const QString& title = {});
// The same PDF in memory; safe to call from several threads at once.
QByteArray PdfDocument(const PageModel& model, const QString& title = {});

// A PDF file written while the report is laid out: pages are written as
// they come and forgotten. A short report is written as WritePdf writes it;
// one with a font without TrueType outlines is held and painted at the end.
// Nothing is left at `path` unless finish() is reached.
class PdfSink : public PageSink {
public:
    PdfSink(const QString& path, const QString& title, const ReportDefinition& report);
    ~PdfSink() override;
    void begin(const QSizeF& pageSize) override;
    void page(Page&& page) override;
    void counted(int first, int count) override;
    void finish() override;

private:
    struct Stream;
    QString m_path, m_title;
    bool m_streams;  // every font of the report has TrueType outlines
    PageModel m_held;
    std::unique_ptr<Stream> m_stream;
};

// The width in points of a text in a report font at its size: the sum of its
// glyphs' advances, as the PDF places them. Every output breaks lines by it.
double TextAdvance(const ReportFont& font, const QString& text);

// A line of a report font in points, as the PDF sets it: the baseline of the
// first line lies `ascent` below the top, and each next line `height` lower.
struct TextLineMetrics {
    double ascent = 0, height = 0;
};
TextLineMetrics TextLines(const ReportFont& font);
