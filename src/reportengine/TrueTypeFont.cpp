/*
 * Decodes the tables of a TrueType font and writes smaller font files from it. load gets the
 * tables from Qt and passes them to fromTables, which checks them, fills the metrics and lets
 * readCmap build the map from characters to glyph numbers. The lookups then work on these fields
 * alone. subset builds new glyf, loca and hmtx tables, patches copies of head, hhea and maxp, and
 * joins the six into a file.
 */
#include "TrueTypeFont.h"

#include <QFont>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

// Big-endian reads that answer 0 outside the data: a damaged table gives
// wrong glyphs, never a read out of bounds.
quint32 bigEndian(const QByteArray& d, qsizetype at, int bytes) {
    if (at < 0 || at + bytes > d.size())
        return 0;
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | uchar(d.at(at + i));
    return value;
}
quint16 u16(const QByteArray& d, qsizetype at) { return quint16(bigEndian(d, at, 2)); }
qint16 i16(const QByteArray& d, qsizetype at) { return qint16(u16(d, at)); }
quint32 u32(const QByteArray& d, qsizetype at) { return bigEndian(d, at, 4); }
void put16(QByteArray& d, qsizetype at, quint16 v) {
    // A write that would not fit is dropped, as the counterpart of the reads that answer 0.
    if (at >= 0 && at + 2 <= d.size())
        qToBigEndian<quint16>(v, d.data() + at);
}
void append16(QByteArray& d, quint16 v) {
    char b[2];
    qToBigEndian<quint16>(v, b);
    d.append(b, 2);
}
void append32(QByteArray& d, quint32 v) {
    char b[4];
    qToBigEndian<quint32>(v, b);
    d.append(b, 4);
}

quint32 checksum(const QByteArray& table) {
    // Adds the table up as big-endian 32-bit words, letting the sum wrap. A short last word counts
    // as if filled with zeros (bytes 01 02 give 0x01020000), so padding the table later does not
    // change its sum.
    quint32 sum = 0;
    for (qsizetype i = 0; i < table.size(); i += 4) {
        quint32 word = 0;
        for (int k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < table.size() ? quint8(table[i + k]) : 0);
        sum += word;
    }
    return sum;
}

QString postScriptNameOf(const QByteArray& name) {
    const int count = u16(name, 2);
    const int strings = u16(name, 4);
    for (int i = 0; i < count; ++i) {
        // The header takes 6 bytes and each record 12, so record 2 starts at byte 30. Only records
        // with name id 6, the PostScript name, are looked at, and the first that leaves usable
        // characters wins.
        const qsizetype r = 6 + qsizetype(i) * 12;
        if (u16(name, r + 6) != 6)
            continue;
        const int platform = u16(name, r);
        const QByteArray raw = name.mid(strings + u16(name, r + 10), u16(name, r + 8));
        QString text;
        // These platforms store UTF-16, two bytes a character; the others are read as one byte a
        // character.
        if (platform == 3 || platform == 0) {
            for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
                text += QChar(u16(raw, k));
        } else {
            text = QString::fromLatin1(raw);
        }
        QString clean;
        // Keeps printable ASCII without blanks and without the delimiters of PDF syntax: "Arial
        // (Bold)" becomes "ArialBold".
        for (QChar c : text)
            if (c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("[](){}<>/%#").contains(c))
                clean += c;
        if (!clean.isEmpty())
            return clean;
    }
    return {};
}

constexpr quint16 kArgsAreWords = 0x0001, kHaveScale = 0x0008, kMoreComponents = 0x0020, kXYScale = 0x0040,
                  kTwoByTwo = 0x0080;

// Calls `visit` with the offset of each component's glyph index in a composite glyph.
template <typename Visit>
void forEachComponent(const QByteArray& glyph, Visit visit) {
    // A negative contour count marks a composite glyph. Empty data reads as 0 and returns here
    // too.
    if (i16(glyph, 0) >= 0)
        return;
    // The components follow the contour count and the bounding box, 10 bytes together.
    qsizetype at = 10;
    for (int guard = 0; guard < 1000 && at + 4 <= glyph.size(); ++guard) {
        const quint16 flags = u16(glyph, at);
        visit(at + 2);
        // Flags and glyph index take 4 bytes, the two arguments 4 or 2 more, then comes an
        // optional transform. A component with word arguments and a single scale is 4 + 4 + 2 = 10
        // bytes long.
        at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHaveScale)
            at += 2;
        else if (flags & kXYScale)
            at += 4;
        else if (flags & kTwoByTwo)
            at += 8;
        if (!(flags & kMoreComponents))
            break;
    }
}

}  // namespace

std::shared_ptr<const TrueTypeFont> TrueTypeFont::load(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return nullptr;
    return fromTables([&raw](const char* tag) { return raw.fontTable(tag); });
}

std::shared_ptr<const TrueTypeFont> TrueTypeFont::fromTables(const std::function<QByteArray(const char*)>& table) {
    auto font = std::make_shared<TrueTypeFont>();
    font->m_head = table("head");
    font->m_hhea = table("hhea");
    font->m_maxp = table("maxp");
    font->m_glyf = table("glyf");
    font->m_hmtx = table("hmtx");
    const QByteArray loca = table("loca");
    // Besides refusing fonts without glyf outlines, these lengths are what subset relies on when
    // it writes into its copy of head without a bounds check. A missing hmtx is accepted and reads
    // as zero widths.
    if (font->m_head.size() < 54 || font->m_hhea.size() < 36 || font->m_maxp.size() < 6 || font->m_glyf.isEmpty() ||
        loca.isEmpty())
        return nullptr;
    const int glyphs = u16(font->m_maxp, 4);
    const bool longOffsets = i16(font->m_head, 50) == 1;
    font->m_loca.reserve(size_t(glyphs) + 1);
    for (int i = 0; i <= glyphs; ++i) {
        // Short offsets are stored halved: 100 means byte 200. The result is cut to the size of
        // glyf, so that no offset points past the outlines.
        const quint32 offset = longOffsets ? u32(loca, qsizetype(i) * 4) : quint32(u16(loca, qsizetype(i) * 2)) * 2;
        font->m_loca.push_back(std::min<quint32>(offset, quint32(font->m_glyf.size())));
    }
    // At least 1, because advance subtracts 1 to find the last full entry.
    font->m_hMetrics = std::max(1, int(u16(font->m_hhea, 34)));
    if (!font->readCmap(table("cmap")))
        return nullptr;

    font->unitsPerEm = std::max(16, int(u16(font->m_head, 18)));
    // The first point holds the smallest x and y, the second the largest. QRect counts its corners
    // as inside, so width() is one more than the difference of the two x values.
    font->boundingBox = QRect(QPoint(i16(font->m_head, 36), i16(font->m_head, 38)),
                              QPoint(i16(font->m_head, 40), i16(font->m_head, 42)));
    font->ascent = i16(font->m_hhea, 4);
    font->descent = i16(font->m_hhea, 6);
    font->lineGap = i16(font->m_hhea, 8);
    const QByteArray os2 = table("OS/2");
    // Only version 2 and later of this table has a cap height; a missing table reads as version 0
    // and the ascent stands in.
    font->capHeight = u16(os2, 0) >= 2 && os2.size() >= 90 ? i16(os2, 88) : font->ascent;
    const QByteArray post = table("post");
    // A 16.16 fixed-point number: 0xFFF40000 gives -12.0.
    font->italicAngle = qint32(u32(post, 4)) / 65536.0;
    font->fixedPitch = u32(post, 12) != 0;
    font->postScriptName = postScriptNameOf(table("name"));
    if (font->postScriptName.isEmpty())
        font->postScriptName = QStringLiteral("Font");
    return font;
}

bool TrueTypeFont::readCmap(const QByteArray& cmap) {
    // The richest Unicode subtable: format 12 (all planes), else format 4.
    qsizetype best = -1;
    int bestFormat = 0;
    const int tables = u16(cmap, 2);
    for (int i = 0; i < tables; ++i) {
        const qsizetype r = 4 + qsizetype(i) * 8;
        const int platform = u16(cmap, r), encoding = u16(cmap, r + 2);
        const qsizetype offset = u32(cmap, r + 4);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        const int format = u16(cmap, offset);
        // The strict comparison keeps the first of several subtables with the same format. An
        // offset outside the table reads as format 0 and is passed over.
        if (unicode && (format == 12 || format == 4) && format > bestFormat) {
            best = offset;
            bestFormat = format;
        }
    }
    if (best < 0)
        return false;
    if (bestFormat == 12) {
        const quint32 groups = u32(cmap, best + 12);
        // Stops at the end of the data as well, so a wrong group count cannot prolong the loop.
        for (quint32 g = 0; g < groups && best + 16 + qsizetype(g) * 12 + 12 <= cmap.size(); ++g) {
            const qsizetype at = best + 16 + qsizetype(g) * 12;
            const quint32 first = u32(cmap, at), last = std::min<quint32>(u32(cmap, at + 4), 0x10FFFF);
            const quint32 glyph = u32(cmap, at + 8);
            // The cap on entries bounds the work when a damaged group spans a huge range. A group
            // starting at 0x41 with glyph 36 maps 0x43 to 38.
            for (quint32 c = first; c <= last && m_cmap.size() < 200000; ++c)
                m_cmap.emplace(char32_t(c), quint16(glyph + (c - first)));
        }
        return true;
    }
    const int segments = u16(cmap, best + 6) / 2;
    // Four parallel arrays, with one reserved word after the end codes. For 3 segments they start
    // 14, 22, 28 and 34 bytes into the subtable.
    const qsizetype ends = best + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                    ranges = deltas + 2 * segments;
    for (int s = 0; s < segments; ++s) {
        const quint16 first = u16(cmap, starts + 2 * s), last = u16(cmap, ends + 2 * s);
        const quint16 delta = u16(cmap, deltas + 2 * s), range = u16(cmap, ranges + 2 * s);
        // The counter is wider than 16 bits, so a segment that ends at 0xFFFF cannot wrap around
        // and loop for good.
        for (quint32 c = first; c <= last && c != 0xFFFF; ++c) {
            quint16 glyph = 0;
            if (range == 0) {
                // The sum wraps at 65536, which makes large deltas negative: 0x41 with delta
                // 0xFFE3 gives glyph 36.
                glyph = quint16(c + delta);
            } else {
                // The range value is a byte distance from its own slot in the array. A 0 found
                // there means no glyph, so the delta must not be added to it.
                glyph = u16(cmap, ranges + 2 * s + range + 2 * qsizetype(c - first));
                if (glyph != 0)
                    glyph = quint16(glyph + delta);
            }
            if (glyph != 0)
                m_cmap.emplace(char32_t(c), glyph);
        }
    }
    return true;
}

quint16 TrueTypeFont::glyph(char32_t character) const {
    const auto it = m_cmap.find(character);
    return it == m_cmap.end() ? 0 : it->second;
}

int TrueTypeFont::advance(quint16 glyph) const {
    // Glyphs past the full entries share the last advance: with 3 entries, glyph 7 reads entry 2
    // at byte 8.
    return u16(m_hmtx, 4 * qsizetype(std::min<int>(glyph, m_hMetrics - 1)));
}

int TrueTypeFont::leftSideBearing(quint16 glyph) const {
    if (glyph < m_hMetrics)
        return i16(m_hmtx, 4 * qsizetype(glyph) + 2);
    // Past the full entries only bearings are stored, 2 bytes each: with 3 entries, glyph 5 is
    // read at 12 + 4 = 16.
    return i16(m_hmtx, 4 * qsizetype(m_hMetrics) + 2 * qsizetype(glyph - m_hMetrics));
}

QByteArray TrueTypeFont::glyphData(quint16 glyph) const {
    // Two equal offsets mean a glyph without an outline, such as a space.
    if (size_t(glyph) + 1 >= m_loca.size() || m_loca[glyph + 1] <= m_loca[glyph])
        return {};
    return m_glyf.mid(m_loca[glyph], m_loca[glyph + 1] - m_loca[glyph]);
}

QByteArray TrueTypeFont::subset(QList<quint16>& glyphs) const {
    // Maps each old glyph number to its position in the new file. For a duplicate the first
    // position counts.
    std::map<quint16, quint16> renumbered;
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        renumbered.emplace(glyphs[i], quint16(i));
    QByteArray glyf;
    QByteArray loca;
    QByteArray hmtx;
    // The list grows during the loop, so the size is read afresh each time and appended parts get
    // their own turn, composites among them included.
    for (qsizetype i = 0; i < glyphs.size() && i < 0xFFFF; ++i) {
        QByteArray data = glyphData(glyphs[i]);
        forEachComponent(data, [&](qsizetype at) {
            const quint16 part = u16(data, at);
            // A part not yet listed gets the next free number. If the list is {0, 50} and glyph 50
            // uses 12 and 30, they become 2 and 3, and the copied outline is rewritten to name
            // them.
            auto [it, added] = renumbered.emplace(part, quint16(glyphs.size()));
            if (added)
                glyphs.append(part);
            put16(data, at, it->second);
        });
        append32(loca, quint32(glyf.size()));
        glyf += data;
        while (glyf.size() % 4)
            glyf.append('\0');
        // Every glyph gets a full entry, which is why hhea receives the same count as maxp.
        append16(hmtx, quint16(advance(glyphs[i])));
        append16(hmtx, quint16(leftSideBearing(glyphs[i])));
    }
    append32(loca, quint32(glyf.size()));
    const quint16 count = quint16(std::min<qsizetype>(glyphs.size(), 0xFFFF));

    QByteArray head = m_head.left(54);
    put16(head, 50, 1);  // long loca offsets
    // The checksum field of head has to be zero while the sums are taken; the last step fills it
    // in.
    qToBigEndian<quint32>(0, head.data() + 8);
    QByteArray hhea = m_hhea.left(36);
    put16(hhea, 34, count);
    QByteArray maxp = m_maxp;
    put16(maxp, 4, count);

    // The map sorts by tag, the order the table directory requires.
    const std::map<QByteArray, QByteArray> tables = {{"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                                     {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    const quint16 n = quint16(tables.size());
    quint16 power = 1, log2 = 0;
    // Finds the largest power of two within the table count for the directory's search fields: 6
    // tables give 4 and 2, hence 64, 2 and 32.
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    QByteArray file;
    append32(file, 0x00010000);
    append16(file, n);
    append16(file, quint16(power * 16));
    append16(file, log2);
    append16(file, quint16(n * 16 - power * 16));
    // The data starts after the 12-byte header and the 16-byte records: at byte 108 for 6 tables.
    quint32 offset = 12 + 16 * n;
    qsizetype headOffset = 0;
    for (const auto& [tag, data] : tables) {
        file += tag;
        append32(file, checksum(data));
        append32(file, offset);
        append32(file, quint32(data.size()));
        if (tag == "head")
            headOffset = offset;
        // Offsets are rounded up to 4 bytes (13 becomes 16) and must agree with the padding in the
        // loop below.
        offset += quint32((data.size() + 3) / 4 * 4);
    }
    for (const auto& [tag, data] : tables) {
        file += data;
        while (file.size() % 4)
            file.append('\0');
    }
    // Chosen so that the sum over the finished file comes to 0xB1B0AFBA.
    qToBigEndian<quint32>(0xB1B0AFBA - checksum(file), file.data() + headOffset + 8);
    return file;
}
