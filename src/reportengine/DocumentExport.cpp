/*
 * Turns a laid-out PageModel into an HTML, RTF or Excel file. HTML places each item by its own
 * rectangle, while RTF and Excel both go through readingLines, which keeps the non-empty texts and
 * gathers them into lines. HTML and RTF are built whole in memory and then handed to save; the
 * workbook is written by libxlsxwriter itself. Lengths in the model are taken as millimetres
 * throughout. A file that cannot be written ends in an EKymError.
 */
#include "DocumentExport.h"

#include "platform/Errors.h"
#include "platform/Regional.h"

#include <xlsxwriter.h>

#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

void save(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The order of the tests matters: commit runs only after the whole text was written. QSaveFile
    // collects the bytes in a temporary file and puts it in place of the target on commit, so a
    // failure before that leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EKymError(QStringLiteral("The file %1 cannot be written: %2").arg(path, file.errorString()));
}

QString mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }

QString htmlStyle(const PageItem& item) {
    // Indexed by the integer value of item.align, so the order here must follow the order of those
    // values.
    static const char* const aligns[] = {"left", "center", "right", "justify"};
    // No height is set here: lines, rectangles and images append their own after this text, and a
    // text box grows with its content. Each part ends in a semicolon so that the callers can
    // append directly.
    QString style =
        QStringLiteral("left:%1;top:%2;width:%3;").arg(mm(item.rect.x()), mm(item.rect.y()), mm(item.rect.width()));
    if (item.kind == PageItem::Kind::Text)
        style += QStringLiteral("font-family:'%1',sans-serif;font-size:%2pt;text-align:%3;")
                     .arg(item.font.family.toHtmlEscaped())
                     .arg(item.font.size)
                     .arg(QLatin1StringView(aligns[int(item.align)])) +
                 (item.font.bold ? QStringLiteral("font-weight:bold;") : QString()) +
                 (item.font.italic ? QStringLiteral("font-style:italic;") : QString());
    return style;
}

// Items of a page in reading order, gathered into lines of nearly equal top.
QList<QList<const PageItem*>> readingLines(const Page& page) {
    QList<const PageItem*> texts;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
            texts << &item;
    std::stable_sort(texts.begin(), texts.end(), [](const PageItem* a, const PageItem* b) {
        if (std::abs(a->rect.y() - b->rect.y()) > 1.0)
            return a->rect.y() < b->rect.y();
        return a->rect.x() < b->rect.x();
    });
    QList<QList<const PageItem*>> lines;
    for (const PageItem* item : texts) {
        // A line's first item sets its top, and later ones are measured against it, not against
        // their neighbour. After a first item at 10.0 mm, one at 10.8 joins the line and one at
        // 11.5 starts a new one.
        if (lines.isEmpty() || std::abs(lines.last().first()->rect.y() - item->rect.y()) > 1.0)
            lines.append(QList<const PageItem*>());
        lines.last() << item;
    }
    return lines;
}

QByteArray rtfText(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}')
            out += '\\' + char(u);
        else if (u == u'\n')
            out += "\\line ";
        else if (u < 0x80)
            out += char(u);
        else
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
    }
    return out;
}

}  // namespace

void WriteHtml(const PageModel& model, const QString& path, const QString& title) {
    // The arg call belongs to the last literal alone, so a "%1" in the title stays as it is.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + title.toHtmlEscaped() +
        QStringLiteral(
            "</title>\n<style>.page{position:relative;margin:10px auto;background:#fff;border:1px solid #999;"
            "width:%1;height:%2}.page div{position:absolute;white-space:pre-wrap}</style></head><body>\n")
            .arg(mm(model.pageSize.width()), mm(model.pageSize.height()));
    for (const Page& page : model.pages) {
        html += QStringLiteral("<div class=\"page\">\n");
        for (const PageItem& item : page.items) {
            switch (item.kind) {
                case PageItem::Kind::Text:
                    // Both values go in with one arg call, which does not look for place markers
                    // in inserted text; a report text such as "%2" therefore survives.
                    html +=
                        QStringLiteral("<div style=\"%1\">%2</div>\n").arg(htmlStyle(item), item.text.toHtmlEscaped());
                    break;
                case PageItem::Kind::Line:
                    // The line is the top border of a box without height: the rectangle gives its
                    // place and length, lineWidth its thickness.
                    html += QStringLiteral("<div style=\"%1height:0;border-top:%2 solid #000\"></div>\n")
                                .arg(htmlStyle(item), mm(item.lineWidth));
                    break;
                case PageItem::Kind::Rect:
                    html += QStringLiteral("<div style=\"%1height:%2;border:%3 solid #000\"></div>\n")
                                .arg(htmlStyle(item), mm(item.rect.height()), mm(item.lineWidth));
                    break;
                case PageItem::Kind::Image:
                    // For an image, item.text is not shown but becomes the source of the picture.
                    html += QStringLiteral("<img style=\"position:absolute;%1height:%2\" src=\"%3\">\n")
                                .arg(htmlStyle(item), mm(item.rect.height()), item.text.toHtmlEscaped());
                    break;
            }
        }
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body></html>\n");
    save(path, html.toUtf8());
}

void WriteRtf(const PageModel& model, const QString& path) {
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n";
    // RTF measures paper in twips, 1440 to the inch and so 56.6929 to the millimetre: a width of
    // 210 mm becomes 11906.
    rtf += "\\paperw" + QByteArray::number(qRound(model.pageSize.width() * 56.6929)) + "\\paperh" +
           QByteArray::number(qRound(model.pageSize.height() * 56.6929)) + "\n";
    for (int p = 0; p < model.pages.size(); ++p) {
        if (p > 0)
            rtf += "\\page\n";
        for (const QList<const PageItem*>& line : readingLines(model.pages[p])) {
            // \pard\plain drops what the previous paragraph set. \fs counts half points, so 10.5
            // pt becomes 21, and the first item's size holds for the whole line. The closing space
            // ends the control word; without it a text starting with a digit would run into the
            // number.
            rtf += "\\pard\\plain\\f0\\fs" + QByteArray::number(qRound(line.first()->font.size * 2)) + ' ';
            for (int i = 0; i < line.size(); ++i) {
                if (i > 0)
                    rtf += "\\tab ";
                if (line[i]->font.bold)
                    rtf += "{\\b " + rtfText(line[i]->text) + '}';
                else
                    rtf += rtfText(line[i]->text);
            }
            rtf += "\\par\n";
        }
    }
    rtf += "}\n";
    save(path, rtf);
}

void WriteXlsx(const PageModel& model, const QString& path) {
    const QByteArray file = path.toLocal8Bit();
    lxw_workbook* workbook = workbook_new(file.constData());
    // A null workbook means that libxlsxwriter could not create it; most failures to write show up
    // at workbook_close instead.
    if (!workbook)
        throw EKymError(QStringLiteral("The file %1 cannot be written.").arg(path));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    const Regional& regional = Regional::system();
    // A number as the report shows it: 1.234,50 or -12 (not a date like 05.03.2024).
    const QString group = QRegularExpression::escape(QString(regional.thousandSeparator));
    const QString point = QRegularExpression::escape(QString(regional.decimalSeparator));
    // Groups need exactly three digits after each separator. With "." for thousands and "," for
    // decimals, "1.234,50" and "1234,5" match, while "12.5" does not and stays text.
    const QRegularExpression shownNumber(QStringLiteral("^-?(\\d{1,3}(%1\\d{3})+|\\d+)(%2\\d+)?$").arg(group, point));
    // The row number runs on across pages, so the sheet has no gap or mark where a page ends.
    lxw_row_t row = 0;
    for (const Page& page : model.pages)
        for (const QList<const PageItem*>& line : readingLines(page)) {
            // The column is the item's rank in its line, not its horizontal place on the page.
            for (int column = 0; column < line.size(); ++column) {
                const PageItem& item = *line[column];
                lxw_format* format = item.font.bold ? bold : nullptr;
                const QString text = item.text.trimmed();
                if (shownNumber.match(text).hasMatch()) {
                    QString plain = text;
                    plain.remove(regional.thousandSeparator).replace(regional.decimalSeparator, u'.');
                    worksheet_write_number(sheet, row, lxw_col_t(column), plain.toDouble(), format);
                } else {
                    worksheet_write_string(sheet, row, lxw_col_t(column), item.text.toUtf8().constData(), format);
                }
            }
            ++row;
        }
    // The file is written here, and the workbook is freed with its sheet and formats, so none of
    // them may be used afterwards.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        throw EKymError(
            QStringLiteral("The file %1 cannot be written: %2").arg(path, QString::fromLatin1(lxw_strerror(error))));
}
