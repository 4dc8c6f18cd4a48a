/*
 * Renders laid-out pages in two ways: as a stable text dump for layout tests, and as drawing calls
 * on a QPainter. Both walk a page's items in list order, so in painting a later item covers an
 * earlier one. Texts are measured in points with the PDF's glyph advances and split by BreakText;
 * only then are the positions scaled to the device. A page count travels inside the texts as a
 * mark until FillPageCount puts the number in.
 */
#include "PageModel.h"

#include "PdfExport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

namespace {

// One decimal is kept, so 12.34 shows as 12.3 and smaller shifts in a layout leave the dump
// unchanged.
QString mm(double v) { return QString::number(v, 'f', 1); }

QString itemLine(const PageItem& item) {
    // Both tables are indexed by the enum's value, so their order must follow the enumerators'.
    static const char* const kinds[] = {"text", "line", "rect", "image"};
    static const char* const aligns[] = {"left", "center", "right", "justify"};
    QString line = QLatin1StringView(kinds[int(item.kind)]) + u' ' + mm(item.rect.x()) + u',' + mm(item.rect.y()) +
                   u' ' + mm(item.rect.width()) + u'x' + mm(item.rect.height());
    if (item.kind == PageItem::Kind::Text) {
        line += u' ' + QLatin1StringView(aligns[int(item.align)]);
        if (item.font.bold)
            line += QStringLiteral(" bold");
        // A line break inside a text is written as the two characters \n, which keeps each item on
        // one line of the dump.
        QString text = item.text;
        text.replace(u'\n', QStringLiteral("\\n"));
        line += QStringLiteral(" \"") + text + u'"';
    } else if (item.kind == PageItem::Kind::Image) {
        line += u' ' + item.text;
    }
    if (!item.color.isEmpty())
        line += QStringLiteral(" color ") + item.color;
    if (!item.fill.isEmpty())
        line += QStringLiteral(" fill ") + item.fill;
    if (item.kind == PageItem::Kind::Rect && !item.stroked)
        line += QStringLiteral(" unframed");
    return line;
}

}  // namespace

QString PageModel::dump() const {
    QString out;
    for (int i = 0; i < pages.size(); ++i) {
        out += QStringLiteral("page %1\n").arg(i + 1);
        for (const PageItem& item : pages[i].items)
            out += QStringLiteral("  ") + itemLine(item) + u'\n';
    }
    return out;
}

QColor ReportColour(const QString& rgb) { return rgb.isEmpty() ? QColor(Qt::black) : QColor::fromString(rgb); }

QFont ReportQFont(const ReportFont& f) {
    QString family = f.family;
    // Liberation Sans, Serif and Mono share their advance widths with Arial, Times New Roman and
    // Courier New, so a text keeps its length. A family not named here goes to Qt as it stands.
    if (family.compare(QStringLiteral("Arial Narrow"), Qt::CaseInsensitive) == 0)
        family = QStringLiteral("Liberation Sans Narrow");
    else if (family.compare(QStringLiteral("Arial"), Qt::CaseInsensitive) == 0 ||
             family.compare(QStringLiteral("Tahoma"), Qt::CaseInsensitive) == 0 ||
             family.compare(QStringLiteral("MS Sans Serif"), Qt::CaseInsensitive) == 0)
        family = QStringLiteral("Liberation Sans");
    else if (family.compare(QStringLiteral("Times New Roman"), Qt::CaseInsensitive) == 0)
        family = QStringLiteral("Liberation Serif");
    else if (family.compare(QStringLiteral("Courier New"), Qt::CaseInsensitive) == 0)
        family = QStringLiteral("Liberation Mono");
    QFont font(family);
    // Qt refuses a point size of zero or less; 10 is also the fallback of TextAdvance and
    // TextLines, so measuring and drawing agree.
    font.setPointSizeF(f.size > 0 ? f.size : 10);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    // Glyph outlines as designed: the same on every device, and no hinting
    // program to run for each size a page uses.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Fills lines greedily; `width`, `space` and the results of `widthOf` must share one unit. With
// width 10, space 1 and words of 4, 4 and 3, the first two make 9, the third would make 13, so the
// lines are [0, 2) of width 9 and [2, 3) of width 3.
std::vector<TextParagraph> BreakText(const QString& text, double width, double space,
                                     const std::function<double(const QString& word)>& widthOf) {
    std::vector<TextParagraph> paragraphs;
    for (const QString& part : text.split(u'\n')) {
        // Empty parts are kept: two blanks in a row give an empty word between them, and an empty
        // paragraph gives one empty word and so one line, which still takes its height.
        TextParagraph paragraph{part.split(u' '), {}};
        const QStringList& words = paragraph.words;
        qsizetype first = 0;
        while (first < words.size()) {
            // The first word is taken without a test, so each turn moves on even when that word is
            // wider than the line.
            double lineWidth = widthOf(words[first]);
            qsizetype end = first + 1;
            while (end < words.size()) {
                const double w = widthOf(words[end]);
                // The small tolerance keeps rounding in the sums from breaking a text that fills
                // its box exactly.
                if (lineWidth + space + w > width + 1e-6)
                    break;
                lineWidth += space + w;
                ++end;
            }
            paragraph.lines.push_back({first, end, lineWidth, end == words.size()});
            first = end;
        }
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

const QString& PageCountMark() {
    // The control characters at both ends keep an ordinary text containing the word from being
    // taken for the mark.
    static const QString mark = QStringLiteral("\x01PAGES\x01");
    return mark;
}

bool HasPageCount(const Page& page) {
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Text && item.text.contains(PageCountMark()))
            return true;
    return false;
}

void FillPageCount(Page& page, int count) {
    const QString text = QString::number(count);
    // Once replaced the mark is gone, so a later call with another count changes nothing.
    for (PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Text)
            item.text.replace(PageCountMark(), text);
}

void paintPage(const PageModel& model, int index, QPainter& painter) {
    if (index >= 0 && index < model.pages.size())
        paintPage(model.pages[index], painter);
}

void paintPage(const Page& page, QPainter& painter) {
    const QPaintDevice* device = painter.device();
    // Millimetres to the device's pixels.
    const double scale = device->logicalDpiX() / 25.4;
    const double scaleY = device->logicalDpiY() / 25.4;
    // Each axis has its own resolution. At 300 dots an inch, 10 mm become 10 * 300 / 25.4, about
    // 118 pixels.
    const auto px = [&](const QRectF& r) {
        return QRectF(r.x() * scale, r.y() * scaleY, r.width() * scale, r.height() * scaleY);
    };
    // Items change the font, pen and brush; the restore at the end gives the caller's painter back
    // as it was.
    painter.save();
    for (const PageItem& item : page.items) {
        switch (item.kind) {
            case PageItem::Kind::Text: {
                const QFont font = ReportQFont(item.font);
                painter.setFont(font);
                painter.setPen(ReportColour(item.color));
                // Measured as the PDF measures them (the glyphs' advances in points); drawn on the device.
                const auto widthOf = [&item](const QString& word) { return TextAdvance(item.font, word); };
                // BreakText works in points here because TextAdvance answers in points; the result
                // is scaled afterwards.
                const double boxWidth = item.rect.width() * 72.0 / 25.4;
                const QRectF box = px(item.rect);
                const double toDevice = box.width() / boxWidth;  // device pixels a point
                const TextLineMetrics lines = TextLines(item.font);
                // drawText takes the baseline, so the first line lies one ascent below the top of
                // the box. Nothing stops the lines at the bottom of the box.
                double y = box.top() + lines.ascent * toDevice;
                for (const TextParagraph& paragraph :
                     BreakText(item.text, boxWidth, widthOf(QStringLiteral(" ")), widthOf)) {
                    for (const TextLine& line : paragraph.lines) {
                        // Negative when a single word is wider than the box; a right-aligned one
                        // then begins left of the box and still ends at its right edge.
                        const double free = (boxWidth - line.width) * toDevice;
                        // The last line of a paragraph keeps its natural blanks, and a line of one
                        // word has no gap to widen and would divide by zero below.
                        if (item.align == ReportObject::Align::Justify && !line.lastOfParagraph &&
                            line.end - line.first > 1) {
                            // The line's width already counts normal blanks, so a gap is one blank
                            // plus its share of the rest: with three words and 12 pixels free,
                            // each of the two gaps grows by 6.
                            const double gap =
                                (widthOf(QStringLiteral(" ")) * toDevice) + free / double(line.end - line.first - 1);
                            double x = box.left();
                            for (qsizetype w = line.first; w < line.end; ++w) {
                                painter.drawText(QPointF(x, y), paragraph.words[w]);
                                x += widthOf(paragraph.words[w]) * toDevice + gap;
                            }
                        } else {
                            double x = box.left();
                            if (item.align == ReportObject::Align::Right)
                                x += free;
                            else if (item.align == ReportObject::Align::Center)
                                x += free / 2;
                            painter.drawText(QPointF(x, y),
                                             paragraph.words.mid(line.first, line.end - line.first).join(u' '));
                        }
                        y += lines.height * toDevice;
                    }
                }
                break;
            }
            case PageItem::Kind::Line: {
                painter.setPen(QPen(ReportColour(item.color), item.lineWidth * scale));
                const QRectF r = px(item.rect);
                painter.drawLine(r.topLeft(), r.bottomRight());
                break;
            }
            case PageItem::Kind::Rect:
                // Pen and brush are both set for each rectangle, since the painter would otherwise
                // keep those of an item before it.
                painter.setPen(item.stroked ? QPen(ReportColour(item.color), item.lineWidth * scale) : QPen(Qt::NoPen));
                painter.setBrush(item.fill.isEmpty() ? QBrush(Qt::NoBrush) : QBrush(ReportColour(item.fill)));
                painter.drawRect(px(item.rect));
                break;
            case PageItem::Kind::Image: {
                // The picture kept at layout comes first; the file is read only without one, and
                // if that fails the area stays empty.
                const QImage image = item.picture.isNull() ? QImage(item.text) : item.picture;
                if (!image.isNull())
                    painter.drawImage(px(item.rect), image);
                break;
            }
        }
    }
    painter.restore();
}
