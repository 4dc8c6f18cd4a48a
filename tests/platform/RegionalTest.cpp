/*
 * Checks how Regional turns numbers and dates into text and back, with Delphi's format letters and
 * mostly with Slovenian separators. Two tables of cases feed two parameterised tests, so each
 * format is a test of its own and a failure names it. The way back is tested with plain tests,
 * where a text that does not fit must raise EConvertError. The last test takes the settings from a
 * locale name instead.
 */
#include "platform/Errors.h"
#include "platform/Regional.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The texts are UTF-8 and go through fromUtf8 in the test, since formats and results may hold
// letters such as č.
struct FloatCase {
    const char* format;
    double value;
    const char* expected;
};

class FormatFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FormatFloatTest, FormatsAsDelphiDoes) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(Regional::slovenian().formatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected))
        << "format " << c.format << " value " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFloatTest,
    ::testing::Values(FloatCase{"#,##0.00", 1234567.891, "1.234.567,89"}, FloatCase{"#,##0.00", -1234.5, "-1.234,50"},
                      FloatCase{"#,##0.00", 0, "0,00"}, FloatCase{"#,##0.00", 0.005, "0,01"},
                      FloatCase{"#,##0.00", 2.675, "2,68"}, FloatCase{"#,##0.00", 1.005, "1,01"},
                      FloatCase{"#,##0.00", -0.001, "0,00"}, FloatCase{"#,##0.##", 1234.5, "1.234,5"},
                      FloatCase{"#,##0.##", 1234, "1.234"}, FloatCase{"#,##0.##", 0.004, "0"},
                      FloatCase{"#,##0", 999999.5, "1.000.000"}, FloatCase{",0.00", 1234.5, "1.234,50"},
                      FloatCase{"#,##0.00####", 1.5, "1,50"}, FloatCase{"#,##0.00####", 1.12345678, "1,123457"},
                      FloatCase{"0 %", 12.6, "13 %"}, FloatCase{"0 %", 0, "0 %"}, FloatCase{"0.0000", 3.5, "3,5000"},
                      FloatCase{"0.0000", -0.00005, "-0,0001"}, FloatCase{"000", 7, "007"},
                      FloatCase{"#.##", 0.5, ",5"}, FloatCase{"0.00;(0.00)", -5, "(5,00)"},
                      FloatCase{"0.00;(0.00);nič", 0.001, "nič"}, FloatCase{"\"EUR \"#,##0.00", 5, "EUR 5,00"},
                      FloatCase{"0.00E+00", 12345, "1,23E+04"}, FloatCase{"0.0E-0", 0.00012, "1,2E-4"},
                      FloatCase{"", 3.5, "3,5"}, FloatCase{"", 1e20, "1E20"}));

TEST(Regional, FloatToStrAndBackUseTheDecimalComma) {
    const Regional r = Regional::slovenian();
    EXPECT_EQ(r.floatToStr(3.5), QStringLiteral("3,5"));
    EXPECT_EQ(r.floatToStr(-0.1), QStringLiteral("-0,1"));
    EXPECT_DOUBLE_EQ(r.strToFloat(QStringLiteral(" 3,25 ")), 3.25);
    // The dot groups thousands in Slovenian numbers. "3.25" must be refused and not read as 325 or
    // as 3,25.
    EXPECT_THROW(r.strToFloat(QStringLiteral("3.25")), EConvertError);
    EXPECT_THROW(r.strToFloat(QStringLiteral("x")), EConvertError);
}

// There is no value here because all cases format the same moment, set in the test.
struct DateCase {
    const char* format;
    const char* expected;
};

class FormatDateTimeTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(FormatDateTimeTest, FormatsAsDelphiDoes) {
    // Day, month, hour, minute and second all differ, so a mix-up shows. Those with one digit, and
    // the 45 milliseconds, show where zeros are filled in.
    const QDateTime value(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
    EXPECT_EQ(Regional::slovenian().formatDateTime(QString::fromUtf8(GetParam().format), value),
              QString::fromUtf8(GetParam().expected))
        << "format " << GetParam().format;
}

// "mm" is the month, but after the hours it means minutes: "hh:mm dd.mm.yyyy" gives "14:07
// 05.03.2024". "nn" means minutes anywhere, and upper or lower case makes no difference. "/"
// stands for the locale's date separator, here a dot. "c" is the short date with the time, "ddddd"
// the short date and "t" the short time. "am/pm" turns the hours to a 12-hour clock, so 14 becomes
// 2. Text in single or double quotes is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDateTimeTest,
    ::testing::Values(DateCase{"hh:nn:ss", "14:07:09"}, DateCase{"DD.MM.YYYY HH:NN:SS", "05.03.2024 14:07:09"},
                      DateCase{"YYYYMMDD_HHNNSSZZZ", "20240305_140709045"}, DateCase{"dd.mm.yyyy", "05.03.2024"},
                      DateCase{"hh:mm dd.mm.yyyy", "14:07 05.03.2024"},
                      DateCase{"dd.mm.yyyy hh:mm:ss", "05.03.2024 14:07:09"}, DateCase{"d.m.yy", "5.3.24"},
                      DateCase{"d. mmmm yyyy, dddd", "5. marec 2024, torek"}, DateCase{"ddd mmm", "tor mar"},
                      DateCase{"dd/mm/yyyy", "05.03.2024"}, DateCase{"c", "05.03.2024 14:07:09"},
                      DateCase{"ddddd t", "05.03.2024 14:07"}, DateCase{"h:nn am/pm", "2:07 pm"},
                      DateCase{"'Datum:' dd \"ob\" hh", "Datum: 05 ob 14"}));

TEST(Regional, DateTimeToStrLeavesOutMidnight) {
    const Regional r = Regional::slovenian();
    EXPECT_EQ(r.dateTimeToStr(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), QStringLiteral("05.03.2024"));
    EXPECT_EQ(r.dateToStr(QDate(2024, 12, 31)), QStringLiteral("31.12.2024"));
    // An invalid date and time formats to an empty string and raises no error.
    EXPECT_EQ(r.formatDateTime(QStringLiteral("dd.mm.yyyy"), QDateTime()), QString());
}

TEST(Regional, StrToDateReadsTheShortDateFormat) {
    const Regional r = Regional::slovenian();
    // A date without a year takes the current one, so the expected year comes from the clock.
    const int year = QDate::currentDate().year();
    EXPECT_EQ(r.strToDate(QStringLiteral("05.03.2024")), QDate(2024, 3, 5));
    EXPECT_EQ(r.strToDate(QStringLiteral(" 5.3.2024 ")), QDate(2024, 3, 5));
    EXPECT_EQ(r.strToDate(QStringLiteral("5.3.")), QDate(year, 3, 5));
    EXPECT_EQ(r.strToDate(QStringLiteral("5.3")), QDate(year, 3, 5));
    // Two-digit years are placed in a century: 24 becomes 2024 and, in the next line, 99 becomes
    // 1999.
    EXPECT_EQ(r.strToDate(QStringLiteral("5.3.24")), QDate(2024, 3, 5));
    EXPECT_EQ(r.strToDate(QStringLiteral("1.1.99")), QDate(1999, 1, 1));
    EXPECT_EQ(r.strToDateTime(QStringLiteral("05.03.2024 14:07:09")), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // A text with no time means midnight, the reverse of dateTimeToStr above.
    EXPECT_EQ(r.strToDateTime(QStringLiteral("05.03.2024")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(r.strToTime(QStringLiteral("7:05")), QTime(7, 5));
}

TEST(Regional, StrToDateRefusesWhatIsNotADate) {
    const Regional r = Regional::slovenian();
    // The first and the last have the right shape but name no real day or month; 05.13.2024 must
    // not be saved by swapping day and month. The others are no date at all, empty, followed by
    // extra text, or written with the wrong separator.
    for (const char* text : {"31.02.2024", "abc", "", "05.03.2024x", "5/3/2024", "05.13.2024"}) {
        try {
            r.strToDate(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid date").arg(QString::fromUtf8(text)));
        }
    }
    EXPECT_THROW(r.strToDateTime(QStringLiteral("05.03.2024 25:00")), EConvertError);
    // A failed try must leave the caller's value as it was, so a default can be put there
    // beforehand.
    QDate untouched(2000, 1, 1);
    EXPECT_FALSE(r.tryStrToDate(QStringLiteral("32.1.2024"), &untouched));
    EXPECT_EQ(untouched, QDate(2000, 1, 1));
}

TEST(Regional, AnotherLocaleBringsItsOwnSeparators) {
    const Regional us = Regional::fromLocaleName(QStringLiteral("en_US"));
    EXPECT_EQ(us.formatFloat(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1,234.50"));
    EXPECT_EQ(us.dateToStr(QDate(2024, 3, 5)), QStringLiteral("3/5/2024"));
    // The order of the parts follows the locale as well: 3/5 is the 5th of March here, not the 3rd
    // of May.
    EXPECT_EQ(us.strToDate(QStringLiteral("3/5/2024")), QDate(2024, 3, 5));
    EXPECT_EQ(us.formatDateTime(QStringLiteral("mmmm"), QDate(2024, 3, 5)), QStringLiteral("March"));
    const Regional sl = Regional::fromLocaleName(QStringLiteral("sl_SI"));
    // The format is kept in Delphi's letters, where "mm" is the month; in Qt's own formats it
    // would mean minutes.
    EXPECT_EQ(sl.shortDateFormat, QStringLiteral("dd.mm.yyyy"));
}

}  // namespace
