// Numbers kept exactly: every digit read, summed, compared and shown as
// written; products rounded to 18 decimals; what does not fit is said so.
#include "platform/ExactNumber.h"
#include "platform/Regional.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// A text that cannot be parsed is recorded as a failure and replaced by a default number, so the
// test goes on without reading an empty optional.
ExactNumber exact(const char* text) {
    const std::optional<ExactNumber> n = ExactNumber::parse(QByteArrayView(text));
    EXPECT_TRUE(n) << text;
    return n.value_or(ExactNumber());
}

// The number of decimals is part of what is kept: "7.50" is not shortened to 7.5. Blanks around a
// number are ignored, while an exponent or a decimal comma is refused.
TEST(ExactNumber, ReadsAndWritesEveryDigit) {
    const struct {
        const char* text;
        const char* written;  // empty: no plain decimal
    } cases[] = {
        {"123456789012345678", "123456789012345678"},
        {"9223372036854775807", "9223372036854775807"},
        {"18446744073709551616", "18446744073709551616"},
        {"12345678901234567.89", "12345678901234567.89"},
        {"-0.05", "-0.05"},
        {"1234567890123456789012345678.0123456789", "1234567890123456789012345678.0123456789"},
        {" +7.50 ", "7.50"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.0000000001", "0.0000000001"},
        {"123456789012345678901234567890123456789", ""},  // 39 digits
        {"NaN", ""},
        {"inf", ""},
        {"1e5", ""},
        {"1,5", ""},
        {"", ""},
        {"-", ""},
        {".", ""},
        {"1.2.3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<ExactNumber> n = ExactNumber::parse(QByteArrayView(c.text));
        // An empty expected text means that parse must return nothing; the first character
        // decides.
        EXPECT_EQ(n.has_value(), *c.written != 0);
        if (n) {
            EXPECT_EQ(n->toText(), QString::fromLatin1(c.written));
        }
    }
    // 9223372036854775807 is the largest qint64, so one more gives no value. Decimals matter only
    // if they are not zero: -42.000 is an integer, 42.5 is not.
    EXPECT_EQ(exact("9223372036854775807").toInteger(), std::optional<qint64>(9223372036854775807LL));
    EXPECT_EQ(exact("9223372036854775808").toInteger(), std::nullopt);
    EXPECT_EQ(exact("-42.000").toInteger(), std::optional<qint64>(-42));
    EXPECT_EQ(exact("42.5").toInteger(), std::nullopt);
}

// Results that do not fit come back empty instead of being cut or wrapped.
TEST(ExactNumber, SumsDifferencesAndComparisonsAreExactProductsRoundedOverflowSaid) {
    EXPECT_EQ(exact("12345678901234567.89").plus(exact("0.01"))->toText(), QStringLiteral("12345678901234567.90"));
    EXPECT_EQ(exact("0.1").plus(exact("0.2"))->toText(), QStringLiteral("0.3"));
    EXPECT_EQ(exact("9223372036854775807").plus(exact("1"))->toText(), QStringLiteral("9223372036854775808"));
    EXPECT_EQ(exact("100").minus(exact("0.005"))->toText(), QStringLiteral("99.995"));
    EXPECT_EQ(exact("123456789012345678").times(exact("1.5"))->toText(), QStringLiteral("185185183518518517.0"));
    // 1e-10 times 5e-9 is 5e-19, exactly half of the last decimal kept, and becomes 1e-18.
    EXPECT_EQ(exact("0.0000000001").times(exact("0.000000005"))->toText(), QStringLiteral("0.000000000000000001"))
        << "19 decimals rounded half away from zero to 18";
    // Half goes away from zero for negative numbers as well; rounding to even would give -2.
    EXPECT_EQ(exact("-2.5").rounded(0)->toText(), QStringLiteral("-3"));
    EXPECT_EQ(exact("2.345").rounded(2)->toText(), QStringLiteral("2.35"));
    EXPECT_FALSE(exact("99999999999999999999999999999999999999").plus(exact("1"))) << "39 digits do not fit";
    // 10^19 squared is 10^38, a number of 39 digits, one more than fits.
    EXPECT_FALSE(exact("10000000000000000000").times(exact("10000000000000000000")));

    // Compares values, not the way they are written.
    EXPECT_EQ(exact("1.10").compare(exact("1.1")), 0);
    EXPECT_EQ(exact("123456789012345678").compare(exact("123456789012345679")), -1);
    EXPECT_EQ(exact("-0.01").compare(exact("-0.001")), -1);
    // With ten decimals the larger number would need 48 digits, so the comparison must not rely on
    // a common scale.
    EXPECT_EQ(exact("99999999999999999999999999999999999999").compare(exact("0.0000000001")), 1)
        << "scales that cannot meet";
}

TEST(ExactNumber, FormatsShowEveryDigitTheyAskFor) {
    // The expected texts need a regional setting with a point between thousands and a comma before
    // decimals.
    const Regional& r = Regional::system();
    const struct {
        const char* number;
        const char* format;
        const char* shown;
    } cases[] = {
        {"12345678901234567.89", "#,##0.00", "12.345.678.901.234.567,89"},
        {"123456789012345678", "0", "123456789012345678"},
        {"18446744073709551616", "#,##0", "18.446.744.073.709.551.616"},
        {"-0.05", "#,##0.00", "-0,05"},
        {"-0.004", "#,##0.00", "0,00"},
        {"2.345", "0.00", "2,35"},
        {"1234567890123456789012345678.0123456789", "#,##0.0000000000",
         "1.234.567.890.123.456.789.012.345.678,0123456789"},
        {"0.5", "0 %", "1 %"},
        {"-7", "0;(0)", "(7)"},
        {"0.00", "0.00;-0.00;nič", "nič"},
        {"12345678901234567.89", "", "12345678901234567,89"},
        {"7.500", "", "7,5"},
    };
    // -0.004 rounds to zero and loses its minus. "0 %" only appends the sign: 0.5 is rounded to 1,
    // not multiplied to 50. A third section is used for zero, and an empty format drops trailing
    // zeros, so 7.500 shows as 7,5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(r.formatExact(QString::fromUtf8(c.format), exact(c.number)), QString::fromUtf8(c.shown)) << c.format;
    }
}

}  // namespace
