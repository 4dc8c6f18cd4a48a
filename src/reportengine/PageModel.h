#pragma once

#include <functional>
#include <vector>

#include "ReportDefinition.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QPainter;

// The laid-out report: pages of positioned primitives in millimetres from
// the page's top left corner. Layout makes it; preview, printer, PDF and the
// exporters only read it.
struct PageItem {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QRectF rect;     // a line runs from the top left to the bottom right corner
    QString text;    // Text: the text (lines separated by '\n'); Image: the file
    QImage picture;  // Image: the file's picture as it was when laid out
    ReportFont font;
    ReportObject::Align align = ReportObject::Align::Left;
    double lineWidth = 0.2;
    QString color;        // of the text or the line, "#rrggbb"; empty: black
    QString fill;         // Rect: its area filled, "#rrggbb"; empty: none
    bool stroked = true;  // Rect: its outline drawn
    // Text of a field whose value is a date or a date-time: the value (QDate,
    // QDateTime as the clock showed it) and the field's display format, for
    // the exports that keep dates as dates.
    QVariant value;
    QString format;
    bool operator==(const PageItem&) const = default;
};

struct Page {
    QList<PageItem> items;
};

struct PageModel {
    QSizeF pageSize{210, 297};
    QList<Page> pages;

    // One line per item, page by page, in a stable text form: the golden
    // format of layout tests.
    QString dump() const;
};

// Where a page's count stands in its texts while it is not yet known.
const QString& PageCountMark();
bool HasPageCount(const Page& page);
void FillPageCount(Page& page, int count);

// Paints one page on a painter whose device is the page (any resolution).
void paintPage(const PageModel& model, int index, QPainter& painter);
void paintPage(const Page& page, QPainter& painter);

// A text's lines in a width: each paragraph broken at blanks, as many words
// a line as fit (a word wider than the width stands alone). The one rule of
// every output, so the preview, the printer and the PDF break at the same words.
struct TextLine {
    qsizetype first = 0, end = 0;  // the paragraph's words [first, end)
    double width = 0;              // of the words and the blanks between them
    bool lastOfParagraph = false;
};
struct TextParagraph {
    QStringList words;
    std::vector<TextLine> lines;
};
std::vector<TextParagraph> BreakText(const QString& text, double width, double space,
                                     const std::function<double(const QString& word)>& widthOf);

// A report's colour "#rrggbb"; empty: black, as texts and lines are by default.
QColor ReportColour(const QString& rgb);

// The font a report font is drawn with: its family, or a substitute installed
// with the program (Liberation Sans for Arial and Tahoma, Liberation Sans
// Narrow for Arial Narrow).
QFont ReportQFont(const ReportFont& font);
