/*
 * Writes laid-out pages as HTML, RTF or XLSX. Each format is a sink that takes begin(), then the
 * pages, then finish(), and only finish() puts the file at its path. HTML places items where the
 * layout put them, while RTF and XLSX take only the texts, gathered into lines by readingLines().
 * The Export functions hand a sink to a caller that feeds it, and the Write functions drive one
 * through a whole model with writeAll().
 */
#include "DocumentExport.h"

#include "platform/Errors.h"
#include "platform/Regional.h"

#include <xlsxwriter.h>

#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {

QString mm(double v) { return QString::number(v, 'f', 2) + QStringLiteral("mm"); }

// Each part ends in a semicolon, so callers can append a height or border. Text gets no height and
// takes what its content needs.
QString htmlStyle(const PageItem& item) {
    // Indexed by the item's align value, so the order here must match that enum.
    static const char* const aligns[] = {"left", "center", "right", "justify"};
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
    // The pointers lead into the page's own items, so the lines are valid only while the page
    // exists.
    QList<const PageItem*> texts;
    for (const PageItem& item : page.items)
        if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
            texts << &item;
    // Tops within 1 mm count as level and are ordered from left to right: an item at top 10.4,
    // left 20 comes before one at top 10.0, left 50. Items that compare equal keep the page's
    // order.
    std::stable_sort(texts.begin(), texts.end(), [](const PageItem* a, const PageItem* b) {
        if (std::abs(a->rect.y() - b->rect.y()) > 1.0)
            return a->rect.y() < b->rect.y();
        return a->rect.x() < b->rect.x();
    });
    QList<QList<const PageItem*>> lines;
    for (const PageItem* item : texts) {
        // Measured against the first item of the line, not the previous one, so a line cannot
        // drift downwards. With tops 10.0, 10.8 and 11.6 from left to right, the third starts a
        // new line.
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

namespace {

// A file written as the pages come; nothing is left at its path unless it is finished.
class FileSink : public PageSink {
public:
    // Opening here makes an unwritable path fail before any page arrives. QSaveFile writes to a
    // temporary file, which is dropped if the sink is destroyed without commit().
    explicit FileSink(const QString& path) : m_file(path) {
        if (!m_file.open(QIODevice::WriteOnly))
            failed();
    }
    void counted(int, int) override {}

protected:
    void put(const QByteArray& bytes) {
        // A short write counts as a failure too, so a full disk does not pass unnoticed.
        if (m_file.write(bytes) != bytes.size())
            failed();
    }
    void commit() {
        if (!m_file.commit())
            failed();
    }

private:
    QSaveFile m_file;
    [[noreturn]] void failed() {
        throw EKymError(
            QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(m_file.fileName(), m_file.errorString()));
    }
};

class HtmlSink : public FileSink {
public:
    HtmlSink(const QString& path, const QString& title) : FileSink(path), m_title(title) {}
    // Page size and items share millimetres. The page is positioned relative, so the absolute
    // coordinates of its items count from its own corner, and pre-wrap keeps the spaces and line
    // breaks of the texts.
    void begin(const QSizeF& pageSize) override {
        put((QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + m_title.toHtmlEscaped() +
             QStringLiteral(
                 "</title>\n<style>.page{position:relative;margin:10px auto;background:#fff;border:1px solid "
                 "#999;"
                 "width:%1;height:%2}.page div{position:absolute;white-space:pre-wrap}</style></head><body>\n")
                 .arg(mm(pageSize.width()), mm(pageSize.height())))
                .toUtf8());
    }
    void page(Page&& page) override {
        QString html = QStringLiteral("<div class=\"page\">\n");
        for (const PageItem& item : page.items) {
            switch (item.kind) {
                case PageItem::Kind::Text:
                    // Both values go into one arg() call, so a report text that contains "%1" or
                    // "%2" is not taken for a placeholder.
                    html +=
                        QStringLiteral("<div style=\"%1\">%2</div>\n").arg(htmlStyle(item), item.text.toHtmlEscaped());
                    break;
                case PageItem::Kind::Line:
                    // A line is a box without height whose top border has the line's width.
                    html += QStringLiteral("<div style=\"%1height:0;border-top:%2 solid #000\"></div>\n")
                                .arg(htmlStyle(item), mm(item.lineWidth));
                    break;
                case PageItem::Kind::Rect:
                    html += QStringLiteral("<div style=\"%1height:%2;border:%3 solid #000\"></div>\n")
                                .arg(htmlStyle(item), mm(item.rect.height()), mm(item.lineWidth));
                    break;
                case PageItem::Kind::Image:
                    // An image item carries its source in the text, and its rectangle fixes both
                    // sizes.
                    html += QStringLiteral("<img style=\"position:absolute;%1height:%2\" src=\"%3\">\n")
                                .arg(htmlStyle(item), mm(item.rect.height()), item.text.toHtmlEscaped());
                    break;
            }
        }
        html += QStringLiteral("</div>\n");
        put(html.toUtf8());
    }
    void finish() override {
        put("</body></html>\n");
        commit();
    }

private:
    QString m_title;
};

class RtfSink : public FileSink {
public:
    using FileSink::FileSink;
    void begin(const QSizeF& pageSize) override {
        // RTF measures paper in twips, 1440 to the inch or 56.6929 to the millimetre: A4, 210 by
        // 297 mm, becomes 11906 by 16838. The outer brace opened here is closed by finish().
        put("{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n\\paperw" +
            QByteArray::number(qRound(pageSize.width() * 56.6929)) + "\\paperh" +
            QByteArray::number(qRound(pageSize.height() * 56.6929)) + "\n");
    }
    void page(Page&& page) override {
        // The break goes before every page but the first, so the document does not end with a
        // blank page.
        QByteArray rtf = m_pages++ > 0 ? "\\page\n" : "";
        for (const QList<const PageItem*>& line : readingLines(page)) {
            // RTF gives font sizes in half points, so 10 pt is written as 20. The line's first
            // item sets the size for the whole line.
            rtf += "\\pard\\plain\\f0\\fs" + QByteArray::number(qRound(line.first()->font.size * 2)) + ' ';
            for (int i = 0; i < line.size(); ++i) {
                // Items are parted by a tab, which keeps their order but not their distance on the
                // page.
                if (i > 0)
                    rtf += "\\tab ";
                if (line[i]->font.bold)
                    rtf += "{\\b " + rtfText(line[i]->text) + '}';
                else
                    rtf += rtfText(line[i]->text);
            }
            rtf += "\\par\n";
        }
        put(rtf);
    }
    void finish() override {
        put("}\n");
        commit();
    }

private:
    int m_pages = 0;
};

class XlsxSink : public PageSink {
public:
    // libxlsxwriter gathers the workbook and writes the file only when it is closed, so a path
    // that cannot be written shows up in finish(), not here.
    explicit XlsxSink(const QString& path) : m_path(path) {
        const QByteArray file = path.toLocal8Bit();
        m_workbook = workbook_new(file.constData());
        if (!m_workbook)
            throw EKymError(QStringLiteral("Datoteke %1 ni mogoče zapisati.").arg(path));
        m_sheet = workbook_add_worksheet(m_workbook, nullptr);
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
        const Regional& regional = Regional::system();
        m_thousands = regional.thousandSeparator;
        m_decimal = regional.decimalSeparator;
        // A number as the report shows it: 1.234,50 or -12 (not a date like 05.03.2024).
        const QString group = QRegularExpression::escape(QString(m_thousands));
        // Escaped because a separator may be a special character in a pattern, where a bare "."
        // would match anything. Groups need exactly three digits, so with "." for thousands
        // "12.34" stays text.
        const QString point = QRegularExpression::escape(QString(m_decimal));
        m_shownNumber = QRegularExpression(QStringLiteral("^-?(\\d{1,3}(%1\\d{3})+|\\d+)(%2\\d+)?$").arg(group, point));
    }
    ~XlsxSink() override {
        if (m_workbook)  // not finished: nothing is written
            lxw_workbook_free(m_workbook);
    }
    void begin(const QSizeF&) override {}
    void counted(int, int) override {}
    void page(Page&& page) override {
        // Rows run on from page to page without a gap. The column is the item's place within its
        // line, not its position on the page, so a line with fewer texts fills fewer columns from
        // the left.
        for (const QList<const PageItem*>& line : readingLines(page)) {
            for (int column = 0; column < line.size(); ++column) {
                const PageItem& item = *line[column];
                lxw_format* format = item.font.bold ? m_bold : nullptr;
                const QString text = item.text.trimmed();
                if (item.value.isValid()) {  // a date cell, shown in the field's format
                    const bool timed = item.value.typeId() == QMetaType::QDateTime;
                    // A plain date gets the start of its day as time, so both kinds can fill the
                    // same cell structure.
                    const QDateTime moment = timed ? item.value.toDateTime() : item.value.toDate().startOfDay();
                    // Milliseconds go in as a fraction of the seconds: 5 s and 250 ms give 5.25.
                    lxw_datetime cell{moment.date().year(),   moment.date().month(),
                                      moment.date().day(),    moment.time().hour(),
                                      moment.time().minute(), moment.time().second() + moment.time().msec() / 1000.0};
                    worksheet_write_datetime(m_sheet, m_row, lxw_col_t(column), &cell,
                                             dateFormat(item.format, timed, item.font.bold));
                } else if (m_shownNumber.match(text).hasMatch()) {
                    QString plain = text;
                    // The order matters: "1.234,50" loses its thousands separator first and then
                    // becomes "1234.50". The other way round, the new decimal point would be
                    // removed as well.
                    plain.remove(m_thousands).replace(m_decimal, u'.');
                    worksheet_write_number(m_sheet, m_row, lxw_col_t(column), plain.toDouble(), format);
                } else {
                    // The trimmed text serves only to recognise numbers; a text cell keeps its
                    // spaces.
                    worksheet_write_string(m_sheet, m_row, lxw_col_t(column), item.text.toUtf8().constData(), format);
                }
            }
            ++m_row;
        }
    }
    void finish() override {
        // workbook_close() frees the workbook even when it fails, so the pointer is cleared
        // beforehand and the destructor does not free it again.
        const lxw_error error = workbook_close(std::exchange(m_workbook, nullptr));
        if (error != LXW_NO_ERROR)
            throw EKymError(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2")
                                .arg(m_path, QString::fromLatin1(lxw_strerror(error))));
    }

private:
    // The workbook's format of a report's date format (as Regional reads
    // it: nn minutes, zzz milliseconds; empty: the short date, and the time
    // of a date-time), made once.
    lxw_format* dateFormat(const QString& reportFormat, bool timed, bool bold) {
        const Regional& regional = Regional::system();
        QString shown = reportFormat;
        if (shown.isEmpty())
            shown = timed ? regional.shortDateFormat + QStringLiteral(" hh:nn:ss") : regional.shortDateFormat;
        // Excel writes minutes as mm and tells them from months by the hours or seconds beside
        // them: "hh:nn:ss" becomes "hh:mm:ss".
        shown.replace(QStringLiteral("nn"), QStringLiteral("mm"), Qt::CaseInsensitive)
            .replace(QStringLiteral("zzz"), QStringLiteral("000"), Qt::CaseInsensitive);
        // Bold is part of the workbook's format, so the bold and the plain form of one date format
        // need separate entries. A line break parts the mark from the format text.
        const QString key = shown + (bold ? QStringLiteral("\nbold") : QString());
        // A new key starts as a null pointer, and the reference lets the code below fill that
        // entry in place.
        lxw_format*& format = m_dateFormats[key];
        if (!format) {
            format = workbook_add_format(m_workbook);  // the workbook owns it
            format_set_num_format(format, shown.toUtf8().constData());
            if (bold)
                format_set_bold(format);
        }
        return format;
    }

    QString m_path;
    QHash<QString, lxw_format*> m_dateFormats;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    QChar m_thousands, m_decimal;
    QRegularExpression m_shownNumber;
    // The next free row, carried across pages.
    lxw_row_t m_row = 0;
};

// The sink is a temporary that lives until this call ends. If a step throws, its destructor
// discards the unfinished output.
void writeAll(const PageModel& model, PageSink&& sink) {
    sink.begin(model.pageSize);
    // The sink takes over the page it is given, so it gets a copy and the model stays whole.
    for (const Page& page : model.pages)
        sink.page(Page(page));
    sink.counted(0, int(model.pages.size()));
    sink.finish();
}

}  // namespace

std::unique_ptr<PageSink> HtmlExport(const QString& path, const QString& title) {
    return std::make_unique<HtmlSink>(path, title);
}

std::unique_ptr<PageSink> RtfExport(const QString& path) { return std::make_unique<RtfSink>(path); }

std::unique_ptr<PageSink> XlsxExport(const QString& path) { return std::make_unique<XlsxSink>(path); }

void WriteHtml(const PageModel& model, const QString& path, const QString& title) {
    writeAll(model, HtmlSink(path, title));
}

void WriteRtf(const PageModel& model, const QString& path) { writeAll(model, RtfSink(path)); }

void WriteXlsx(const PageModel& model, const QString& path) { writeAll(model, XlsxSink(path)); }
