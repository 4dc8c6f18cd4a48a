// The numbers of a PDF: at most three decimals, no exponent, no trailing
// zeros, halves away from zero, never "-0".
#include "reportengine/PdfFile.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(PdfFile, NumbersAsAPdfReaderReadsThem) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {-0.0004, "0"},
        {1, "1"},
        {-1, "-1"},
        {12.5, "12.5"},
        {0.1235, "0.124"},
        {-0.1235, "-0.124"},
        {2.0005, "2.001"},
        {595.276, "595.276"},
        {841.89, "841.89"},
        {1000000, "1000000"},
        {0.1, "0.1"},
        {0.01, "0.01"},
        {0.001, "0.001"},
        {0.0005, "0.001"},
        {99.9999, "100"},
        {-12.34, "-12.34"},
        {1e13, "10000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::infinity(), "0"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(PdfFile::number(value), QByteArray(text)) << value;
}

}  // namespace
