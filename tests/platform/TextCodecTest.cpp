/*
 * Checks the change between Unicode text and Windows-1250 bytes, and how decode chooses between
 * UTF-8 and ANSI.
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
    // A letter that Windows-1250 lacks becomes "?", with no error.
    EXPECT_EQ(TextCodec::toAnsi(QStringLiteral("a中b")), QByteArray("a?b"));
}

TEST(TextCodec, EveryByteRoundTrips) {
    QByteArray all;
    // Windows-1250 leaves some bytes undefined, such as 0x81; they must come back unchanged too.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(TextCodec::toAnsi(TextCodec::fromAnsi(all)), all);
}

TEST(TextCodec, DecodeTakesValidUtf8AsUtf8AndTheRestAsAnsi) {
    EXPECT_EQ(TextCodec::decode(QStringLiteral("čaj").toUtf8()), QStringLiteral("čaj"));
    // The byte order mark is dropped from the text.
    EXPECT_EQ(TextCodec::decode(QByteArray("\xEF\xBB\xBF") + QStringLiteral("šal").toUtf8()), QStringLiteral("šal"));
    // E8 followed by "a" is not valid UTF-8, so decode falls back to ANSI.
    EXPECT_EQ(TextCodec::decode(TextCodec::toAnsi(QStringLiteral("čaj"))), QStringLiteral("čaj"));
    EXPECT_EQ(TextCodec::decode("plain"), QStringLiteral("plain"));
}

}  // namespace
