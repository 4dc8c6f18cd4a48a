/*
 * Pins the exact results of the text, SQL and look-up helpers that the rest of the program builds
 * its statements from. The first three tests need no database and compare plain inputs with
 * outputs. The LookupTest cases run on both data modules; they call start() first, because the
 * look-up functions are given no connection and work on the started module. Those cases build on
 * their own earlier rows, so the order of statements inside a test matters.
 */
#include "core/CatalogueCodes.h"
#include "core/Lookups.h"
#include "core/SqlDates.h"
#include "core/SqlText.h"
#include "core/TextRoutines.h"
#include "uikit/ACComboBox.h"

#include "QtPrinters.h"
#include "TestDataModule.h"

#include <gtest/gtest.h>

namespace {

// Two escapes are easily confused: JoinEscapedLines doubles single and double quotes, while
// StoredOneLine doubles the double quotes and leaves "it's" as it is.
TEST(TextRoutines, EdgeCases) {
    EXPECT_EQ(QuoteEscape(QStringLiteral("a'b\"c")), QStringLiteral("a''b\"\"c"));
    EXPECT_EQ(JoinEscapedLines({QStringLiteral("it's "), QStringLiteral("\"x\"")}), QStringLiteral("it''s \"\"x\"\""));
    EXPECT_EQ(StoredOneLine({QStringLiteral("it's "), QStringLiteral("\"x\"")}), QStringLiteral("it's \"\"x\"\""));
    EXPECT_EQ(SqlString(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(FloatToSql(3.5), QStringLiteral("3.5000"));
    // The replace turns the expected text into "-1234.5679": four decimals, rounded, with a point
    // and no thousands separator.
    EXPECT_EQ(FloatToSql(-1234.56789),
              QStringLiteral("-1.234,5679").replace(QStringLiteral("1.234,"), QStringLiteral("1234.")));
    EXPECT_EQ(FirstWord(QStringLiteral("N Numerično")), QStringLiteral("N"));
    EXPECT_EQ(FirstWord(QStringLiteral("Sama")), QStringLiteral("Sama"));
    EXPECT_EQ(AfterFirstWord(QStringLiteral("N Numerično")), QStringLiteral("Numerično"));
    // Without a space there is nothing after the first word, though FirstWord returns the whole
    // text.
    EXPECT_EQ(AfterFirstWord(QStringLiteral("Sama")), QString());
    // Entries are compared by their first word, ignoring case, so "s" finds "S Tekstovno" at
    // position 1.
    EXPECT_EQ(FindFirstWordIndex({QStringLiteral("N Numerično"), QStringLiteral("S Tekstovno")}, QStringLiteral("s")),
              1);
    EXPECT_EQ(FindFirstWordIndex({QStringLiteral("N Numerično")}, QStringLiteral("x")), -1);
    EXPECT_EQ(FindFirstWordIndex({QStringLiteral("ab"), QStringLiteral("T")}, QStringLiteral("t")), 1);
    EXPECT_EQ(CrystalDate(QDate(2024, 3, 5)), QStringLiteral("Date(2024,03,05)"));
    EXPECT_EQ(CrystalStringList({}), QString());
    EXPECT_EQ(CrystalStringList({QStringLiteral("a")}), QStringLiteral("'a'"));
    EXPECT_EQ(CrystalStringList({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("'a'+Chr(13)+'b'"));
    // Each placeholder has its own pair of percent signs, so the "%%" in the middle closes the
    // year and opens the month.
    EXPECT_EQ(ExpandDatePattern(QStringLiteral("Izpis_%YYYY%%MM%.pdf"), QDate(2024, 3, 5)),
              QStringLiteral("Izpis_202403.pdf"));
    // The number of letters sets the width: for 5 March "%d%" gives 5 and "%DD%" gives 05. Upper
    // and lower case are both accepted.
    EXPECT_EQ(ExpandDatePattern(QStringLiteral("%yy%-%m%-%d%-%DD%"), QDate(2024, 3, 5)), QStringLiteral("24-3-5-05"));
    EXPECT_EQ(BoolToText(true), QStringLiteral("1"));
}

// Only a finite, plainly written number goes into SQL bare; the rest is a quoted text.
TEST(SqlText, KeysArePlainNumbersOrQuotedTexts) {
    // Blanks around a number are dropped, but its sign and spelling stay: " -7 " becomes -7 and
    // "5." stays "5.". "1e999" looks like a number but overflows to infinity, so it is quoted. A
    // decimal comma or an empty key gives a quoted text too, with inner quotes doubled.
    const struct {
        const char* key;
        const char* sql;
    } cases[] = {
        {"12", "12"},
        {" -7 ", "-7"},
        {"+3.5", "+3.5"},
        {".5", ".5"},
        {"5.", "5."},
        {"1.5E-3", "1.5E-3"},
        {"inf", "'inf'"},
        {"nan", "'nan'"},
        {"-Infinity", "'-Infinity'"},
        {"NaN", "'NaN'"},
        {"1e999", "'1e999'"},
        {"0x1A", "'0x1A'"},
        {"1e", "'1e'"},
        {"--1", "'--1'"},
        {"1 or 1=1", "'1 or 1=1'"},
        {"", "''"},
        {"O'Brien", "'O''Brien'"},
        {"1,5", "'1,5'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlKeyLiteral(QString::fromLatin1(c.key)), QString::fromLatin1(c.sql)) << c.key;
}

// Codes are found by position, so reordering a list changes what a position means.
// DataTypePosition goes the other way, from "K" to 3.
TEST(CatalogueCodes, StoredCodes) {
    using namespace CatalogueCodes;
    EXPECT_EQ(ComparisonTexts().size(), 8);
    EXPECT_EQ(ComparisonTexts()[Between], QStringLiteral("5 =<>= Med"));
    EXPECT_EQ(DataTypeCode(0), QStringLiteral("D"));
    EXPECT_EQ(DataTypeCode(4), QStringLiteral("T"));
    EXPECT_EQ(DataTypeCode(7), QStringLiteral("S"));
    EXPECT_EQ(DataTypePosition(QStringLiteral("K")), 3);
}

class LookupTest : public OnBothDataModules {};

TEST_P(LookupTest, LookupsOnEmptyAndFilledTables) {
    TD& d = start();
    Q_UNUSED(d);
    // No matching row gives an empty text, not an error.
    EXPECT_EQ(LookupValue(QStringLiteral("OSB"), QStringLiteral("NZV"), QStringLiteral("SFOSB=2")), QString());
    // The fourth argument is the select expression, and its alias must match the field name in the
    // second. MAX over an empty table returns one row holding null, read as 0.
    EXPECT_EQ(LookupIntegerExpr(QStringLiteral("POROCILA"), QStringLiteral("MAXID"), QString(),
                                QStringLiteral("MAX(ID_POROCILA) AS MAXID")),
              0)
        << "an aggregate over no rows holds a null";
    EXPECT_FALSE(LookupMaxDate(QStringLiteral("POG"), QStringLiteral("DAN"), QString()).isValid());
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, DAN) VALUES (1, '2024-03-05')"));
    module().exec(QStringLiteral("INSERT INTO POG (IDPOG, DAN) VALUES (2, '2024-01-02')"));
    EXPECT_EQ(LookupMaxDate(QStringLiteral("POG"), QStringLiteral("DAN"), QString()).date(), QDate(2024, 3, 5));
    EXPECT_EQ(LookupMinDate(QStringLiteral("POG"), QStringLiteral("DAN"), QString()).date(), QDate(2024, 1, 2));
    EXPECT_EQ(LookupDate(QStringLiteral("POG"), QStringLiteral("DAN"), QStringLiteral("IDPOG=1")).date(),
              QDate(2024, 3, 5));
    // Of the two dates, 5 March passes the limit of 1 February and 2 January does not, so the
    // count is 1.
    EXPECT_EQ(LookupInteger(QStringLiteral("POG"), QStringLiteral("COUNT(*)"),
                            QStringLiteral("DAN >= ") + SqlDate(QDate(2024, 2, 1))),
              1);
    // A failing look-up throws to its caller, whereas UpdateColumn and OpenLangQuery below catch
    // the error and report it by their result.
    EXPECT_THROW(LookupValue(QStringLiteral("NO_TABLE"), QStringLiteral("X"), QString()), EDatabaseError);

    // The value is passed unescaped, and its quote must come back unchanged.
    EXPECT_TRUE(UpdateColumn(QStringLiteral("KRTKDD"), QStringLiteral("K'1"), QStringLiteral("POG"),
                             QStringLiteral("IDPOG=1"), true));
    EXPECT_EQ(LookupValue(QStringLiteral("POG"), QStringLiteral("KRTKDD"), QStringLiteral("IDPOG=1")),
              QStringLiteral("K'1"));
    EXPECT_FALSE(UpdateColumn(QStringLiteral("NOPE"), QStringLiteral("1"), QStringLiteral("POG"), QString(), false));
    // The boxes are not cleared in this test, so a count of 1 also shows that the look-up that
    // threw and the successful update opened none.
    EXPECT_EQ(module().dialogs.shown.size(), 1) << "the error is shown";
    EXPECT_TRUE(module().folder.readFile(QStringLiteral("Crerror.log")).contains("NOPE"));

    const auto rows =
        OpenQueryOrdered(QStringLiteral("IDPOG, KRTKDD"), QStringLiteral("POG"), QString(), QStringLiteral("IDPOG"));
    // True puts the column names on the first line. Row 2 has no KRTKDD, so its null becomes an
    // empty text after the separator: "2;".
    const std::optional<QStringList> lines = QueryToLines(*rows, QStringLiteral(";"), true);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (QStringList{QStringLiteral("IDPOG;KRTKDD"), QStringLiteral("1;K'1"), QStringLiteral("2;")}));
    EXPECT_EQ(OpenLangQuery(QStringLiteral("X"), QStringLiteral("NO_TABLE"), QString()), nullptr);

    const auto none = OpenQuery(QStringLiteral("POG"), QStringLiteral("*"), QStringLiteral("IDPOG=99"));
    // With no rows and no heading the result is nullopt rather than an empty list, so callers must
    // test it before use.
    EXPECT_FALSE(QueryToLines(*none, QStringLiteral(";"), false).has_value());

    TACComboBox combo;
    // Sorted by IDPOG descending, contract row 2 comes first with an empty text, and row 1 lands
    // at index 1. The text shown comes from KRTKDD and the Sifra from IDPOG.
    FillComboFromTable(combo, QStringLiteral("POG"), QStringLiteral("IDPOG"), QString(), QStringLiteral("KRTKDD"),
                       QStringLiteral("IDPOG DESC"));
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QString());
    EXPECT_EQ(combo.itemSifra(1).Sifra, QStringLiteral("1"));
}

// Standard ids count up from 1 and custom ones from 10000001 in the same table. With 41 and
// 10000005 stored, the next standard id is 42 and the next custom id 10000006, so the high id must
// not affect the low range. Parameter ids are counted apart from the reports and still start
// fresh.
TEST_P(LookupTest, CatalogueIdsKeepTheirRanges) {
    TD& d = start();
    Q_UNUSED(d);
    EXPECT_EQ(NextCategoryId(), 10000001);
    EXPECT_EQ(NextStandardReportId(), 1);
    module().exec(QStringLiteral("INSERT INTO POROCILA (ID_POROCILA) VALUES (41)"));
    module().exec(QStringLiteral("INSERT INTO POROCILA (ID_POROCILA) VALUES (10000005)"));
    EXPECT_EQ(NextStandardReportId(), 42);
    EXPECT_EQ(NextCustomReportId(), 10000006);
    EXPECT_EQ(NextCustomParamId(), 10000001);
    EXPECT_EQ(NextStandardParamId(), 1);
}

// PersistentFields carry the design (order, label, width, format, visibility), and the result set
// supplies the kind. Names match regardless of case, so the designed "IdPog" takes the column
// IDPOG.
TEST_P(LookupTest, DesignedFieldsSurviveADifferentKind) {
    TD& d = start();
    FieldDef idPog{QStringLiteral("IdPog"), FieldKind::Integer};
    idPog.displayLabel = QStringLiteral("Pogodba");
    idPog.displayWidth = 20;
    idPog.displayFormat = QStringLiteral("0");
    FieldDef hidden{QStringLiteral("Skrito"), FieldKind::Text};
    hidden.visible = false;
    TDMQuery query(d.DB);
    query.PersistentFields = {idPog, hidden};
    // SKRITO is selected first to show that the designed order wins. IDPOG comes back as a float
    // although designed as an integer, and DRUGO, which has no design, goes last.
    query.SQL = {QStringLiteral("SELECT 'x' AS SKRITO, CAST(5 AS DOUBLE PRECISION) AS IDPOG, 1 AS DRUGO")};
    query.Open();
    const DataSet& data = query.data();
    EXPECT_EQ(data.fields()[0].name, QStringLiteral("IDPOG")) << "designed order";
    EXPECT_EQ(data.fields()[0].kind, FieldKind::Float) << "the server's kind";
    EXPECT_EQ(data.fields()[0].displayLabel, QStringLiteral("Pogodba"));
    EXPECT_EQ(data.fields()[0].displayWidth, 20);
    EXPECT_EQ(query.FieldByName(QStringLiteral("idpog")).displayText(), QStringLiteral("5"));
    EXPECT_FALSE(data.fields()[1].visible);
    EXPECT_EQ(data.fields()[2].name, QStringLiteral("DRUGO"));

    // Opening again applies the design anew. Skrito has no column in this result, and Open() must
    // still succeed.
    query.SQL = {QStringLiteral("SELECT CAST(5 AS INTEGER) AS IDPOG")};
    query.Open();
    EXPECT_EQ(query.data().fields()[0].kind, FieldKind::Integer);
    EXPECT_EQ(query.data().fields()[0].displayLabel, QStringLiteral("Pogodba")) << "matching fields keep their design";
}

CRPRINT_ON_BOTH_DATA_MODULES(LookupTest);

}  // namespace
