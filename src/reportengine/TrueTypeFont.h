#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

class QFont;

// A TrueType font as the PDF writer needs it: the glyph of a character, its
// advance, the metrics of the font descriptor, and a subset file holding only
// the glyphs one document uses. Read once, then only read from (any thread).
class TrueTypeFont {
public:
    // The font Qt would draw `font` with; null when that font has no
    // TrueType outlines (a CFF font, say) or its tables cannot be read.
    static std::shared_ptr<const TrueTypeFont> load(const QFont& font);
    // From the tables of a font file; null when they are not a usable TrueType font.
    static std::shared_ptr<const TrueTypeFont> fromTables(const std::function<QByteArray(const char* tag)>& table);

    quint16 glyph(char32_t character) const;  // 0 when the font has none
    int advance(quint16 glyph) const;         // in font units

    int unitsPerEm = 1000;
    int ascent = 0, descent = 0;  // from the baseline, descent below zero
    int lineGap = 0;
    int capHeight = 0;
    QRect boundingBox;  // in font units, y upwards
    double italicAngle = 0;
    bool fixedPitch = false;
    QString postScriptName;

    // A complete TrueType file of `glyphs` in their order (glyph 0 should be
    // first); the parts of composite glyphs are appended to `glyphs` and
    // renumbered with them.
    QByteArray subset(QList<quint16>& glyphs) const;

private:
    QByteArray m_head, m_hhea, m_maxp, m_glyf, m_hmtx;
    std::vector<quint32> m_loca;  // numGlyphs + 1 offsets into glyf
    int m_hMetrics = 0;
    std::unordered_map<char32_t, quint16> m_cmap;

    QByteArray glyphData(quint16 glyph) const;
    int leftSideBearing(quint16 glyph) const;
    bool readCmap(const QByteArray& cmap);
};
