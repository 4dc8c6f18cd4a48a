/*
 * Measures text from TrueType faces and writes pages as PDF files or bytes. If each text has such
 * a face, ModelWriter writes the PDF objects itself: pages go out as they come, pointing to a
 * shared resources object, while the fonts and the page list follow in finish(), when the glyphs
 * and pages are known. Otherwise the whole model is painted through QPdfWriter. PdfSink takes
 * pages one by one, holds the first few, and opens a stream once there are more. Faces and font
 * subsets are cached across documents behind mutexes.
 */
#include "PdfExport.h"

#include "PdfFile.h"
#include "TrueTypeFont.h"

#include "platform/Errors.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <deque>
#include <map>
#include <mutex>

namespace {

// An A4 page 210 mm wide is 210 * 72 / 25.4, about 595.3 points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// What tells report fonts apart in a PDF (their size does not).
QString fontKey(const ReportFont& font) {
    // Bold "Arial" becomes "arial|b-". Case is dropped as ReportQFont ignores it for its
    // substitutes; underline is left out because it is drawn as a line and needs no other face.
    return font.family.toLower() + u'|' + QChar(font.bold ? u'b' : u'-') + QChar(font.italic ? u'i' : u'-');
}

// Fonts are read once a process: a batch writes thousands of documents with them.
std::shared_ptr<const TrueTypeFont> trueTypeFont(const ReportFont& font) {
    // The last face this thread asked for: the layout asks at every word.
    thread_local struct {
        QString family;
        bool bold = false, italic = false;
        std::shared_ptr<const TrueTypeFont> face;
    } last;
    // Each thread has its own copy, so a hit takes no lock and builds no key. A font without a
    // face is not remembered here but in the map below, which keeps the null and spares a second
    // load.
    if (last.face && last.bold == font.bold && last.italic == font.italic && last.family == font.family)
        return last.face;
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const TrueTypeFont>> fonts;
    const QString key = fontKey(font);
    std::shared_ptr<const TrueTypeFont> face;
    {
        // Loading happens under the lock, so threads that ask for the same font at once load it a
        // single time.
        const std::lock_guard lock(mutex);
        const auto it = fonts.find(key);
        face = it != fonts.end() ? it->second : (fonts[key] = TrueTypeFont::load(ReportQFont(font)));
    }
    last = {font.family, font.bold, font.italic, face};
    return face;
}

// The sum of the glyphs' advances of a text, in font units.
double advanceUnits(const TrueTypeFont& face, QStringView text) {
    // Advances are added glyph by glyph with no kerning, as encode() writes one code per
    // character; the measured width is therefore the width shown.
    double units = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // A character beyond the 16-bit range takes two units: D83D DE00 is looked up once, as
        // U+1F600. A surrogate without its partner is looked up by its own value.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        units += face.advance(face.glyph(c));
    }
    return units;
}

}  // namespace

double TextAdvance(const ReportFont& font, const QString& text) {
    const std::shared_ptr<const TrueTypeFont> face = trueTypeFont(font);
    if (!face)
        return 0;
    // Font units become points: 1000 units at 12 points in a face of 2048 units an em give 1000 *
    // 12 / 2048, about 5.86.
    return advanceUnits(*face, text) * (font.size > 0 ? font.size : 10) / face->unitsPerEm;
}

// Descent is negative below the baseline, so subtracting it adds the two heights. Ascent 1800,
// descent -400 and 2048 units an em at 10 points give an ascent of 8.79 and a line height of
// 10.74.
static TextLineMetrics linesOf(const TrueTypeFont& face, double size) {
    const double unit = size / face.unitsPerEm;
    return {face.ascent * unit, (face.ascent - face.descent) * unit};
}

TextLineMetrics TextLines(const ReportFont& font) {
    const std::shared_ptr<const TrueTypeFont> face = trueTypeFont(font);
    const double size = font.size > 0 ? font.size : 10;
    // Without usable metrics the size alone gives an estimate: at 10 points the baseline is 8
    // below the top and the lines are 11.5 apart.
    if (!face || face->unitsPerEm <= 0)
        return {size * 0.8, size * 1.15};
    // The same calculation ModelWriter uses, so painted and written lines sit at the same heights.
    return linesOf(*face, size);
}

namespace {

// The objects of a font subset that depend on its glyphs alone: made once a
// process for each set of glyphs, written in every document that uses it.
struct EmbeddedFont {
    QByteArray tag;      // six letters from the glyphs, before the font's name
    QByteArray widths;   // the /W array
    QByteArray program;  // the subset's TrueType file, packed
    qsizetype programLength = 0;
    QByteArray cidToGid;   // packed
    QByteArray toUnicode;  // packed
};

using GlyphUse = QMap<quint16, char32_t>;  // a glyph of the font and the character it first stood for

// Builds the table that lets a reader search and copy the text, whose codes are glyph numbers and
// not characters.
QByteArray toUnicodeMap(const GlyphUse& used) {
    QByteArray map =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    QList<QPair<quint16, char32_t>> entries;
    // Glyph 0 is drawn for any character the font lacks, so it stands for no single one and gets
    // no entry.
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        if (it.key() != 0)
            entries.append({it.key(), it.value()});
    // A bfchar block may hold at most 100 entries, so 250 glyphs are written as blocks of 100, 100
    // and 50.
    for (qsizetype first = 0; first < entries.size(); first += 100) {
        const qsizetype last = qMin(first + 100, entries.size());
        map += QByteArray::number(last - first) + " beginbfchar\n";
        for (qsizetype i = first; i < last; ++i) {
            // The target is UTF-16 in hex; U+1F600 needs two units and becomes d83dde00.
            QByteArray utf16;
            for (QChar c : QString::fromUcs4(&entries[i].second, 1))
                utf16 += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
            map += '<' + QByteArray::number(entries[i].first, 16).rightJustified(4, '0') + "> <" + utf16 + ">\n";
        }
        map += "endbfchar\n";
    }
    return map + "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

std::shared_ptr<const EmbeddedFont> makeEmbeddedFont(const TrueTypeFont& face, const GlyphUse& used) {
    auto font = std::make_shared<EmbeddedFont>();
    QList<quint16> glyphs = used.keys();  // glyph 0 first, then in the font's order
    // The tables below are built from this copy and not from the list handed to subset(). They
    // rely on the glyph at position i here being glyph i of the subset.
    const QList<quint16> shown = glyphs;
    const QByteArray program = face.subset(glyphs);
    font->program = PdfFile::pack(program);
    font->programLength = program.size();
    // A code is the font's glyph number; the map takes it to its place in the subset
    QByteArray cidToGid(2 * (qsizetype(shown.last()) + 1), '\0');
    // Two bytes for each code up to the highest glyph, high byte first. For glyphs 0, 36 and 40
    // the table has 82 bytes, and bytes 80 and 81 hold 0 and 2, the place of glyph 40. The glyphs
    // are never empty, as DocumentFont starts its set with glyph 0.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        cidToGid[2 * shown[i]] = char(i >> 8);
        cidToGid[2 * shown[i] + 1] = char(i & 0xFF);
    }
    font->cidToGid = PdfFile::pack(cidToGid);
    font->toUnicode = PdfFile::pack(toUnicodeMap(used));
    // PDF widths are thousandths of an em whatever the font's own units: glyph 36 with an advance
    // of 1024 in 2048 units is written as "36 [500] ".
    font->widths = "[";
    for (quint16 g : shown)
        font->widths +=
            QByteArray::number(g) + " [" + PdfFile::number(face.advance(g) * 1000.0 / face.unitsPerEm) + "] ";
    font->widths += ']';
    // The letters are base-26 digits of the hash, lowest first: 28 would give C, B and then four
    // times A.
    size_t hash = qHash(shown);
    for (int i = 0; i < 6; ++i, hash /= 26)
        font->tag += char('A' + hash % 26);
    return font;
}

// A batch writes thousands of documents with the same few sets of glyphs.
std::shared_ptr<const EmbeddedFont> embeddedFont(const std::shared_ptr<const TrueTypeFont>& face,
                                                 const GlyphUse& used) {
    QByteArray key(reinterpret_cast<const char*>(face.get()), sizeof(void*));
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        // The character belongs in the key beside the glyph, because the ToUnicode table differs
        // when another character was the first to use the glyph.
        const quint16 glyph = it.key();
        const quint32 character = it.value();
        key.append(reinterpret_cast<const char*>(&glyph), sizeof glyph)
            .append(reinterpret_cast<const char*>(&character), sizeof character);
    }
    static std::mutex mutex;
    static QHash<QByteArray, std::shared_ptr<const EmbeddedFont>> made;
    {
        const std::lock_guard lock(mutex);
        if (const auto it = made.constFind(key); it != made.cend())
            return *it;
    }
    // The subset is made outside the lock so that other threads need not wait for it. Two of them
    // may make the same one; the later insert replaces the earlier, which lives on for whoever
    // holds it.
    std::shared_ptr<const EmbeddedFont> font = makeEmbeddedFont(*face, used);
    const std::lock_guard lock(mutex);
    // Clearing drops only the cache's own references; a document still writing a subset keeps it
    // through its shared pointer.
    if (made.size() >= 256)  // a run of ever new sets: keep the memory bounded
        made.clear();
    made.insert(key, font);
    return font;
}

// One font as one document uses it. A text's codes are the font's glyph
// numbers, so the font's objects depend only on the set of glyphs used.
class DocumentFont {
public:
    DocumentFont(std::shared_ptr<const TrueTypeFont> face, QByteArray name, int id)
        : face(std::move(face)),
          name(std::move(name)),
          id(id) {}

    std::shared_ptr<const TrueTypeFont> face;
    QByteArray name;  // in the page resources
    // The object number is reserved when the font is first used, so it can be named before its
    // object is written.
    int id;

    // The same formula as TextAdvance, so lines break here at the words where the painter breaks
    // them. The caller has already replaced a size of zero or less.
    double width(QStringView text, double size) const { return advanceUnits(*face, text) * size / face->unitsPerEm; }

    // The glyphs of `text` as a hex string of two-byte codes.
    QByteArray encode(QStringView text) {
        static constexpr char kDigits[] = "0123456789abcdef";
        QByteArray hex;
        hex.reserve(text.size() * 4 + 2);
        hex += '<';
        // toUcs4 joins surrogate pairs, so one character gives one code, as advanceUnits counts
        // them.
        for (char32_t c : text.toUcs4()) {
            const quint16 glyph = face->glyph(c);
            // When two characters share a glyph, the first one used is kept and is what copied
            // text will give for both.
            if (!m_used.contains(glyph))
                m_used.insert(glyph, c);
            // Four hex digits, high byte first: glyph 291 is written as 0123.
            const char digits[4] = {kDigits[glyph >> 12], kDigits[(glyph >> 8) & 15], kDigits[(glyph >> 4) & 15],
                                    kDigits[glyph & 15]};
            hex.append(digits, 4);
        }
        hex += '>';
        return hex;
    }

    // Call this once, after the last encode(): the subset holds just the glyphs gathered until
    // now.
    void write(PdfFile& file) {
        const std::shared_ptr<const EmbeddedFont> subset = embeddedFont(face, m_used);
        const QByteArray baseFont = subset->tag + '+' + face->postScriptName.toLatin1();
        // The numbers are reserved together because the objects name one another before they are
        // written.
        const int cidFont = file.reserve(), descriptor = file.reserve(), program = file.reserve(),
                  toUnicode = file.reserve(), cidToGid = file.reserve();
        // Descriptor values, like the widths, are given in thousandths of an em.
        const auto units = [this](double v) { return PdfFile::number(v * 1000 / face->unitsPerEm); };
        file.write(id, "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont +
                           " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
                           " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
        file.write(cidFont,
                   "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + baseFont +
                       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
                       QByteArray::number(descriptor) + " 0 R /CIDToGIDMap " + QByteArray::number(cidToGid) +
                       " 0 R /W " + subset->widths + " >>");
        const QRect& box = face->boundingBox;
        // Fixed pitch adds 1 and a slant adds 64, so a slanted font of fixed pitch gets 32 + 1 +
        // 64 = 97.
        const int flags = 32 | (face->fixedPitch ? 1 : 0) | (face->italicAngle != 0 ? 64 : 0);
        file.write(descriptor,
                   "<< /Type /FontDescriptor /FontName /" + baseFont + " /Flags " + QByteArray::number(flags) +
                       " /FontBBox [" + units(box.left()) + ' ' + units(box.top()) + ' ' + units(box.right()) + ' ' +
                       units(box.bottom()) + "] /ItalicAngle " + PdfFile::number(face->italicAngle) + " /Ascent " +
                       units(face->ascent) + " /Descent " + units(face->descent) + " /CapHeight " +
                       units(face->capHeight) + " /StemV 80 /FontFile2 " + QByteArray::number(program) + " 0 R >>");
        // Length1 is the length of the font program before packing, which PDF asks for beside the
        // stream's own length.
        file.writePackedStream(program, subset->program, " /Length1 " + QByteArray::number(subset->programLength));
        file.writePackedStream(toUnicode, subset->toUnicode);
        file.writePackedStream(cidToGid, subset->cidToGid);
    }

private:
    // Glyph 0 is there from the start, so a subset has the font's missing-character glyph and at
    // least one entry.
    GlyphUse m_used{{0, 0}};
};

// Writes pages with the fonts embedded as subsets, read once a process;
// much faster than a painter for many small documents. Each page is written
// as it comes; the texts that show its page count wait, alone, in a second
// content stream written once the count is known.
class ModelWriter {
public:
    ModelWriter(QIODevice& out, const QString& name, const QSizeF& pageSize) : m_file(out, name) {
        // These four are written only in finish(), but their numbers are needed earlier: each page
        // points to its parent and to the shared resources.
        m_catalog = m_file.reserve();
        m_pagesId = m_file.reserve();
        m_resources = m_file.reserve();
        m_info = m_file.reserve();
        m_width = pageSize.width() * kPointsPerMm;
        m_height = pageSize.height() * kPointsPerMm;
    }

    void add(const Page& page) {
        const int pageId = m_file.reserve(), content = m_file.reserve();
        QByteArray contents = QByteArray::number(content) + " 0 R";
        if (HasPageCount(page)) {
            // The content stream's number is reserved now so that the page can name it; m_count is
            // still this page's index, counted from 0.
            Waiting waiting{m_count, m_file.reserve(), {}};
            QList<PageItem> rest;
            for (const PageItem& item : page.items)
                (item.kind == PageItem::Kind::Text && item.text.contains(PageCountMark()) ? waiting.items : rest)
                    .append(item);
            m_file.writeStream(content, pageContent(rest, false));
            // A reader takes the streams of the array as one, in this order, so the texts with the
            // count are drawn over the rest of the page.
            contents = '[' + contents + ' ' + QByteArray::number(waiting.id) + " 0 R]";
            m_waiting.push_back(std::move(waiting));
        } else {
            m_file.writeStream(content, pageContent(page.items, false));
        }
        m_file.write(pageId, "<< /Type /Page /Parent " + QByteArray::number(m_pagesId) + " 0 R /MediaBox [0 0 " +
                                 PdfFile::number(m_width) + ' ' + PdfFile::number(m_height) + "] /Contents " +
                                 contents + " /Resources " + QByteArray::number(m_resources) + " 0 R >>");
        m_kids += QByteArray::number(pageId) + " 0 R ";
        ++m_count;
    }

    // The waiting texts of the pages [first, first + count) with their count.
    void counted(int first, int count) {
        // Pages are queued in ascending order, so looking at the front is enough. One still
        // waiting from before `first` is written as well, with 0 as its count.
        while (!m_waiting.empty() && m_waiting.front().page < first + count) {
            Waiting& waiting = m_waiting.front();
            Page page{std::move(waiting.items)};
            FillPageCount(page, waiting.page >= first ? count : 0);
            m_file.writeStream(waiting.id, pageContent(page.items, true));
            m_waiting.pop_front();
        }
    }

    void finish(const QString& title) {
        // Texts still waiting get the document's number of pages, and with that each reserved
        // content stream is written.
        counted(0, m_count);
        m_file.write(m_pagesId, "<< /Type /Pages /Kids [" + m_kids + "] /Count " + QByteArray::number(m_count) + " >>");
        QByteArray fonts, images;
        for (auto& [key, font] : m_fonts) {
            // Written only now, since any page up to the last could still add glyphs.
            font.write(m_file);
            fonts += '/' + font.name + ' ' + QByteArray::number(font.id) + " 0 R ";
        }
        for (auto it = m_images.cbegin(); it != m_images.cend(); ++it)
            if (it->id)
                images += '/' + it->name + ' ' + QByteArray::number(it->id) + " 0 R ";
        m_file.write(m_resources,
                     "<< /ProcSet [/PDF /Text /ImageC] /Font << " + fonts + ">> /XObject << " + images + ">> >>");
        m_file.write(m_catalog, "<< /Type /Catalog /Pages " + QByteArray::number(m_pagesId) + " 0 R >>");
        m_file.write(m_info,
                     "<< /Title " + PdfFile::text(title) + " /Creator (crprint) /Producer (crprint) /CreationDate (D:" +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ") >>");
        // Comes last, once the objects reserved above have been written.
        m_file.finish(m_catalog, m_info);
    }

private:
    struct Waiting {
        int page;
        int id;  // of its content stream
        QList<PageItem> items;
    };
    struct Image {
        int id = 0;  // 0: the file cannot be read
        QByteArray name;
    };
    PdfFile m_file;
    int m_catalog = 0, m_pagesId = 0, m_resources = 0, m_info = 0;
    double m_width = 0, m_height = 0;
    int m_count = 0;
    QByteArray m_kids;
    std::deque<Waiting> m_waiting;
    // A std::map keeps its entries in place as others are added, so m_lastFont and returned
    // references stay valid; a container that moves its entries would break them.
    std::map<QString, DocumentFont> m_fonts;
    ReportFont m_lastReportFont;  // the font of the text before, and its entry
    DocumentFont* m_lastFont = nullptr;
    QHash<QString, Image> m_images;

    static QByteArray pt(double mm) { return PdfFile::number(mm * kPointsPerMm); }

    DocumentFont& font(const ReportFont& f) {
        // The quick test compares the whole font with its size, while the key below leaves the
        // size out, so 9 and 12 points share one entry.
        if (m_lastFont && f == m_lastReportFont)
            return *m_lastFont;
        const QString key = fontKey(f);
        auto it = m_fonts.find(key);
        // The new entry takes the next name, F1, F2 and so on. Its face must exist; writeTo and
        // PdfSink look for the faces before they choose this writer.
        if (it == m_fonts.end())
            it = m_fonts
                     .try_emplace(key, trueTypeFont(f), "F" + QByteArray::number(m_fonts.size() + 1), m_file.reserve())
                     .first;
        m_lastReportFont = f;
        m_lastFont = &it->second;
        return it->second;
    }

    // "#rrggbb" as the PDF's red, green and blue; empty: black.
    static QByteArray rgb(const QString& colour) {
        // Components run from 0 to 1, so "#ff0000" gives 1, 0 and 0.
        const QColor c = ReportColour(colour);
        return PdfFile::number(c.redF()) + ' ' + PdfFile::number(c.greenF()) + ' ' + PdfFile::number(c.blueF());
    }

    // `more`: the page's second stream, after colours the first one set.
    QByteArray pageContent(const QList<PageItem>& items, bool more) {
        // PDF measures upwards from the bottom of the page, the model downwards from the top. On a
        // page of 297 mm, 20 mm from the top is 841.89 - 56.69 = 785.20 points.
        const double height = m_height;
        QByteArray out;
        // The colours set so far on the page (each page starts black)
        QString strokeNow = more ? QStringLiteral("?") : QString(), fillNow = strokeNow;
        // An operator is written only when the colour changes. In the first stream the empty start
        // value is PDF's own initial black; the start value of a second stream equals no colour,
        // so its first text sets both.
        const auto stroke = [&](const QString& colour) {
            if (colour != strokeNow)
                out += rgb(colour) + " RG\n";
            strokeNow = colour;
        };
        const auto fill = [&](const QString& colour) {
            if (colour != fillNow)
                out += rgb(colour) + " rg\n";
            fillNow = colour;
        };
        for (const PageItem& item : items) {
            const QRectF& r = item.rect;
            switch (item.kind) {
                case PageItem::Kind::Text:
                    fill(item.color);
                    stroke(item.color);  // its underline
                    out += text(item, height);
                    break;
                case PageItem::Kind::Line:
                    stroke(item.color);
                    out += pt(item.lineWidth) + " w " + pt(r.left()) + ' ' +
                           PdfFile::number(height - r.top() * kPointsPerMm) + " m " + pt(r.right()) + ' ' +
                           PdfFile::number(height - r.bottom() * kPointsPerMm) + " l S\n";
                    break;
                case PageItem::Kind::Rect: {
                    const bool filled = !item.fill.isEmpty();
                    if (!filled && !item.stroked)
                        break;
                    // Colours are set before the rectangle is begun, since PDF allows no colour
                    // operator between building a path and painting it.
                    if (filled)
                        fill(item.fill);
                    if (item.stroked) {
                        stroke(item.color);
                        out += pt(item.lineWidth) + " w ";
                    }
                    // A PDF rectangle starts at its lower left corner, hence the bottom edge. B
                    // fills and strokes, f only fills, S only strokes.
                    out += pt(r.left()) + ' ' + PdfFile::number(height - r.bottom() * kPointsPerMm) + ' ' +
                           pt(r.width()) + ' ' + pt(r.height()) +
                           (filled && item.stroked ? " re B\n"
                            : filled               ? " re f\n"
                                                   : " re S\n");
                    break;
                }
                case PageItem::Kind::Image: {
                    const Image& image = this->image(item);
                    // An image is drawn in a unit square, which the matrix stretches to the
                    // rectangle; q and Q keep that matrix from acting on the items after it. An
                    // unreadable image leaves its place empty.
                    if (image.id)
                        out += "q " + pt(r.width()) + " 0 0 " + pt(r.height()) + ' ' + pt(r.left()) + ' ' +
                               PdfFile::number(height - r.bottom() * kPointsPerMm) + " cm /" + image.name + " Do Q\n";
                    break;
                }
            }
        }
        return out;
    }

    // A text in its rectangle: lines wrapped at spaces, aligned, from the top.
    QByteArray text(const PageItem& item, double pageHeight) {
        DocumentFont& f = font(item.font);
        const double size = item.font.size > 0 ? item.font.size : 10;
        const double width = item.rect.width() * kPointsPerMm;
        const double space = f.width(u" ", size);
        const TextLineMetrics lines = linesOf(*f.face, size);
        double baseline = pageHeight - item.rect.top() * kPointsPerMm - lines.ascent;
        const double lineHeight = lines.height;
        QByteArray out;
        const auto widthOf = [&](const QString& word) { return f.width(word, size); };
        const double left = item.rect.left() * kPointsPerMm;
        for (const TextParagraph& paragraph : BreakText(item.text, width, space, widthOf)) {
            const QStringList& words = paragraph.words;
            for (const TextLine& line : paragraph.lines) {
                if (item.align == ReportObject::Align::Justify && !line.lastOfParagraph && line.end - line.first > 1) {
                    // The line's width already holds normal blanks. Three words of width 90 in a
                    // box of 100 with a blank of 3 get gaps of 3 + 10 / 2 = 8.
                    const double gap = space + (width - line.width) / double(line.end - line.first - 1);
                    double x = left;
                    for (qsizetype i = line.first; i < line.end; ++i) {
                        out += run(f, size, x, baseline, words[i]);
                        x += f.width(words[i], size) + gap;
                    }
                } else {
                    double x = left;
                    if (item.align == ReportObject::Align::Right)
                        x = left + width - line.width;
                    else if (item.align == ReportObject::Align::Center)
                        x = left + (width - line.width) / 2;
                    out += run(f, size, x, baseline, words.mid(line.first, line.end - line.first).join(u' '));
                    // At 10 points the line is 0.5 thick and runs 1 below the baseline, in the
                    // stroke colour pageContent set before this text.
                    if (item.font.underline)
                        out += PdfFile::number(size / 20) + " w " + PdfFile::number(x) + ' ' +
                               PdfFile::number(baseline - size / 10) + " m " + PdfFile::number(x + line.width) + ' ' +
                               PdfFile::number(baseline - size / 10) + " l S\n";
                }
                // Down the page means a smaller y here.
                baseline -= lineHeight;
            }
        }
        return out;
    }

    // Each run is a text object of its own with an absolute position, so no run depends on the one
    // before. An empty word, as between two blanks, writes nothing, though the caller still moves
    // on by its gap.
    static QByteArray run(DocumentFont& f, double size, double x, double y, QStringView text) {
        if (text.isEmpty())
            return {};
        return "BT /" + f.name + ' ' + PdfFile::number(size) + " Tf " + PdfFile::number(x) + ' ' + PdfFile::number(y) +
               " Td " + f.encode(text) + " Tj ET\n";
    }

    // Writes a picture at its first use and afterwards returns its entry. The reference points
    // into a hash that may move its entries at the next insert, so it must be used at once.
    const Image& image(const PageItem& item) {
        const QString& path = item.text;
        auto it = m_images.find(path);
        if (it != m_images.end())
            return *it;
        // A picture that cannot be read is entered too, with id 0, so its file is not tried again
        // on later pages.
        Image image;
        const QImage source = item.picture.isNull() ? QImage(path) : item.picture;
        if (!source.isNull()) {
            image.id = m_file.reserve();
            image.name = "Im" + QByteArray::number(m_images.size() + 1);
            QByteArray mask;
            // An RGB image in PDF carries no transparency, so the alpha channel becomes a grey
            // image of its own that the picture names as its soft mask.
            if (source.hasAlphaChannel()) {
                const QImage alpha = source.convertToFormat(QImage::Format_Alpha8);
                const int maskId = m_file.reserve();
                m_file.writeStream(maskId, pixels(alpha, 1), dictionary(alpha, "/DeviceGray"));
                mask = " /SMask " + QByteArray::number(maskId) + " 0 R";
            }
            const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
            m_file.writeStream(image.id, pixels(rgb, 3), dictionary(rgb, "/DeviceRGB") + mask);
        }
        return *m_images.insert(path, image);
    }

    static QByteArray dictionary(const QImage& image, const QByteArray& colours) {
        return " /Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width()) + " /Height " +
               QByteArray::number(image.height()) + " /ColorSpace " + colours + " /BitsPerComponent 8";
    }

    static QByteArray pixels(const QImage& image, int bytesPerPixel) {
        QByteArray data;
        data.reserve(qsizetype(image.width()) * image.height() * bytesPerPixel);
        // QImage pads each row to a multiple of four bytes and PDF does not: a row of five RGB
        // pixels takes 16 bytes in memory, of which 15 are copied.
        for (int y = 0; y < image.height(); ++y)
            data.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                        qsizetype(image.width()) * bytesPerPixel);
        return data;
    }
};

// The painter's road, for fonts without TrueType outlines.
void writeWithPainter(const PageModel& model, QIODevice& out, const QString& name, const QString& title) {
    QPdfWriter writer(&out);
    writer.setResolution(300);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("crprint"));
    writer.setPageSize(QPageSize(model.pageSize, QPageSize::Millimeter));
    // Without margins the painter's origin is the corner of the page, from which the model's
    // millimetres count.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&writer))
        throw EKymError(QStringLiteral("PDF datoteke %1 ni mogoče zapisati.").arg(name));
    for (int i = 0; i < model.pages.size(); ++i) {
        // The writer begins with its first page open, so a new one is started only between pages.
        if (i > 0)
            writer.newPage();
        paintPage(model, i, painter);
    }
    // Ending the painter completes the document, while the writer and its device still exist.
    painter.end();
}

void writeTo(const PageModel& model, QIODevice& out, const QString& name, const QString& title) {
    // The fonts are checked before the first byte goes out: one text without a TrueType face sends
    // the whole document to the painter, as the two ways cannot be mixed in one file.
    for (const Page& page : model.pages)
        for (const PageItem& item : page.items)
            if (item.kind == PageItem::Kind::Text && !trueTypeFont(item.font)) {
                writeWithPainter(model, out, name, title);
                return;
            }
    ModelWriter writer(out, name, model.pageSize);
    for (const Page& page : model.pages)
        writer.add(page);
    writer.finish(title);
}

}  // namespace

void WritePdf(const PageModel& model, const QString& path, const QString& title) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EKymError(QStringLiteral("PDF datoteke %1 ni mogoče zapisati.").arg(path));
    writeTo(model, file, path, title);
    // Flushing pushes out buffered bytes, so a full disk shows here; the error state also covers
    // writes that failed earlier.
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw EKymError(QStringLiteral("PDF datoteke %1 ni mogoče zapisati.").arg(path));
}

namespace {

// Pages held before a PDF is streamed: a short report is written whole.
constexpr int kHeldPages = 16;

bool hasTrueTypeFonts(const QList<ReportSection>& sections) {
    for (const ReportSection& section : sections)
        for (const ReportObject& o : section.objects)
            if (o.kind != ReportObject::Kind::Line && o.kind != ReportObject::Kind::Box &&
                o.kind != ReportObject::Kind::Picture && o.kind != ReportObject::Kind::Subreport &&
                !trueTypeFont(o.font))
                return false;
    return true;
}

}  // namespace

struct PdfSink::Stream {
    // Must stay declared before the writer, which is built on the opened file. QSaveFile writes
    // beside the target and replaces it only on commit, so a stream given up halfway leaves an
    // earlier file as it was.
    QSaveFile file;
    ModelWriter writer;
    Stream(const QString& path, const QSizeF& pageSize) : file(path), writer(open(file, path), path, pageSize) {}
    static QIODevice& open(QSaveFile& file, const QString& path) {
        if (!file.open(QIODevice::WriteOnly))
            throw EKymError(QStringLiteral("PDF datoteke %1 ni mogoče zapisati.").arg(path));
        return file;
    }
};

PdfSink::PdfSink(const QString& path, const QString& title, const ReportDefinition& report)
    : m_path(path),
      m_title(title),
      m_streams(hasTrueTypeFonts(report.sections)) {
    // Decided before any page arrives, because a document once streamed cannot change to the
    // painter. One missing face, in the report or a subreport, keeps the pages held until
    // finish().
    for (const SubreportDefinition& sub : report.subreports)
        m_streams = m_streams && hasTrueTypeFonts(sub.sections);
}

// Defined here, where Stream is complete, as the unique pointer needs to delete it.
PdfSink::~PdfSink() = default;

// Only noted here; the file is opened in page() or finish(), which need the size then.
void PdfSink::begin(const QSizeF& pageSize) { m_held.pageSize = pageSize; }

void PdfSink::page(Page&& page) {
    if (m_stream) {
        m_stream->writer.add(page);
        return;
    }
    m_held.pages.append(std::move(page));
    // Sixteen pages are still held; the seventeenth opens the stream, and those held go in first,
    // in order. Counts already filled in stay in their texts, and marks still open wait in the
    // writer.
    if (m_streams && m_held.pages.size() > kHeldPages) {
        m_stream = std::make_unique<Stream>(m_path, m_held.pageSize);
        for (const Page& held : std::as_const(m_held.pages))
            m_stream->writer.add(held);
        m_held.pages.clear();
    }
}

void PdfSink::counted(int first, int count) {
    if (m_stream)
        m_stream->writer.counted(first, count);
    else
        for (int p = first; p < first + count; ++p)
            FillPageCount(m_held.pages[p], count);
}

void PdfSink::finish() {
    // Reached by short reports and by those that cannot stream. Their pages are written in one go,
    // and writeTo chooses the way by the fonts used.
    if (!m_stream) {
        WritePdf(m_held, m_path, m_title);
        return;
    }
    m_stream->writer.finish(m_title);
    // Only the commit puts the finished file in its place; it also fails if an earlier write did.
    if (!m_stream->file.commit())
        throw EKymError(QStringLiteral("PDF datoteke %1 ni mogoče zapisati.").arg(m_path));
}

QByteArray PdfDocument(const PageModel& model, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // There is no path here, so the title also serves as the name for error messages.
    writeTo(model, buffer, title, title);
    return bytes;
}
