/*
 * Checks the conversion between QString and single-byte Windows-1250 text, and how bytes are told
 * apart as UTF-8 or ANSI on reading. encode() and decode() are tested as a pair, because encode()
 * may override the caller's choice of ANSI so that decode() returns the same text.
 */
#include "platform/TextCodec.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodec, MapsSlovenianLettersToWindows1250) {
    const QString letters = QStringLiteral("čšžČŠŽćđ€");
    const QByteArray ansi("\xE8\x9A\x9E\xC8\x8A\x8E\xE6\xF0\x80");
    EXPECT_EQ(TextCodec::toAnsi(letters), ansi);
    EXPECT_EQ(TextCodec::fromAnsi(ansi), letters);
    EXPECT_EQ(TextCodec::toAnsi(QStringLiteral("a中b")), QByteArray("a?b"));
}

TEST(TextCodec, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    // Byte values that Windows-1250 leaves undefined, such as 0x81, must survive as well.
    EXPECT_EQ(TextCodec::toAnsi(TextCodec::fromAnsi(all)), all);
}

TEST(TextCodec, DecodeTakesValidUtf8AsUtf8AndTheRestAsAnsi) {
    EXPECT_EQ(TextCodec::decode(QStringLiteral("čaj").toUtf8()), QStringLiteral("čaj"));
    EXPECT_EQ(TextCodec::decode(QByteArray("\xEF\xBB\xBF") + QStringLiteral("šal").toUtf8()), QStringLiteral("šal"));
    // The ANSI bytes are E8 61 6A; E8 opens a three-byte UTF-8 sequence, but 61 cannot continue
    // it.
    EXPECT_EQ(TextCodec::decode(TextCodec::toAnsi(QStringLiteral("čaj"))), QStringLiteral("čaj"));
    EXPECT_EQ(TextCodec::decode("plain"), QStringLiteral("plain"));
}

// What is written for a file is read back by decode() as it was written.
// "ČŠ" in ANSI (C8 8A) happens to be valid UTF-8, and would read as "Ȋ".
TEST(TextCodec, EncodedTextReadsBackAsWritten) {
    struct Case {
        QString text;
        bool utf8;
        QByteArray expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("čaj"), false,
         QByteArray("\xE8"
                    "aj")},
        {QStringLiteral("čaj"), true, QStringLiteral("čaj").toUtf8()},
        {QStringLiteral("ČŠ"), false, QStringLiteral("ČŠ").toUtf8()},
        {QStringLiteral("a中b"), false, QStringLiteral("a中b").toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray bytes = TextCodec::encode(c.text, c.utf8);
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(TextCodec::decode(bytes), c.text);
    }
    // The bytes are C8 8A 20 E8: the first two pass as UTF-8, but the closing E8 lacks its
    // continuation bytes, so ANSI stays unambiguous.
    EXPECT_EQ(TextCodec::encode(QStringLiteral("ČŠ č"), false), TextCodec::toAnsi(QStringLiteral("ČŠ č")))
        << "ANSI wherever it reads back";
}

}  // namespace
