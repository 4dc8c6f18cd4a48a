/*
 * Checks how TDMF computes two control digits for a number and writes them, as number, hyphen and
 * digits, into the key column of REPORT_SQL. The first test calls the static helpers alone. The
 * second fills a table through the data module, runs the whole routine and then looks at the keys,
 * the progress calls and the log file, and at last at the same object's query and its error path.
 */
#include "execution/KeyTables.h"

#include "TestDataModule.h"

#include "core/LogRoutines.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A part after a slash does not change the digits: 1234/5 gives 12 just as 1234 does. A result
// below ten keeps its leading zero, as in 02, and a number of zeros or an empty one gives two
// blanks.
TEST(KeyTables, ControlDigitsOfANumber) {
    const struct {
        const char* number;
        const char* digits;
    } cases[] = {{"1234", "12"}, {"1234/5", "12"}, {"12345678", "02"}, {"00000", "  "}, {"", "  "}};
    for (const auto& c : cases)
        EXPECT_EQ(TDMF::DpkControlDigits(QString::fromLatin1(c.number)), QString::fromLatin1(c.digits)) << c.number;
    // A letter within the number is an error and is not skipped.
    EXPECT_THROW(TDMF::DpkControlDigits(QStringLiteral("12a4")), EConvertError);
    // The parts are trimmed, and the empty one after the last comma is dropped.
    EXPECT_EQ(TDMF::SplitArguments(QStringLiteral(" KONTROLA , KLJUCDPK,INTID, ")),
              (QStringList{QStringLiteral("KONTROLA"), QStringLiteral("KLJUCDPK"), QStringLiteral("INTID")}));
}

class KeyTablesTest : public OnBothDataModules {};

TEST_P(KeyTablesTest, FillsTheKeysOfThisComputersRowsOnly) {
    TD& d = start();
    const QString here = d.ComputerName;
    // An empty computer stands for this one, and an empty key is stored as NULL. Row 4 already has
    // a key and row 5 belongs to another computer, so neither may change.
    const struct {
        const char* computer;
        int id;
        const char* control;
        const char* key;
    } rows[] = {{"", 1, "1234", ""},
                {"", 2, "1234/5", ""},
                {"", 3, "00000", ""},
                {"", 4, "555", "ZE-IMA"},
                {"DRUGI", 5, "1234", ""}};
    // The number r.id fills both places marked %2, so NUMID and IDPOG hold the same value in a
    // row. The key's place has no quotes in the SQL because it takes either a quoted text or the
    // bare word NULL.
    for (const auto& r : rows)
        module().exec(
            QStringLiteral(
                "INSERT INTO REPORT_SQL (COMPUTER, NUMID, IDPOG, KONTROLA, KLJUCDPK) VALUES ('%1', %2, %2, '%3', %4)")
                .arg(*r.computer ? QString::fromLatin1(r.computer) : here)
                .arg(r.id)
                .arg(QLatin1StringView(r.control))
                .arg(*r.key ? QStringLiteral("'%1'").arg(QLatin1StringView(r.key)) : QStringLiteral("NULL")));
    QStringList progress;
    TDMF keys;
    // Takes down the running count that the routine reports. Three of the five rows need a key, so
    // it ends at 3.
    keys.Progress = [&progress](const QString& count) { progress << count; };
    keys.KljucDPKPoModulu11(QStringLiteral("KONTROLA"), QStringLiteral("KLJUCDPK"), QStringLiteral("NUMID"));
    const DataSet result = module().select(QStringLiteral("SELECT NUMID, KLJUCDPK FROM REPORT_SQL ORDER BY NUMID"));
    QStringList keysFound;
    for (int r = 0; r < result.recordCount(); ++r)
        keysFound << result.value(r, 1).toString();
    // The null string at the end is row 5, whose key is still NULL.
    EXPECT_EQ(keysFound, (QStringList{QStringLiteral("1234-12"), QStringLiteral("1234/5-12"), QStringLiteral("00000-"),
                                      QStringLiteral("ZE-IMA"), QString()}));
    // (the two blanks of a number without digits end the value, which the update routine trims)
    EXPECT_EQ(progress, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}))
        << "rows with a key are not counted";
    QFile log(SqlLogDir() + QStringLiteral("IF_KljuciDpk.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(": START DPK")) && text.contains(QStringLiteral(": KONEC TABLE")))
        << text.toStdString();

    // The id column's value: bare for a NUM or INT column, else quoted.
    keys.Q.OrderByClause = QStringLiteral("NUMID");
    keys.Q.Open();
    EXPECT_EQ(keys.KeyValueLiteral(QStringLiteral("NUMID"), 0), QStringLiteral("1"));
    EXPECT_EQ(keys.KeyValueLiteral(QStringLiteral("IDPOG"), 0), QStringLiteral("'1'"));

    // An unknown column ends the routine with its error, the log saved.
    EXPECT_THROW(keys.KljucDPKPoModulu11(QStringLiteral("NI"), QStringLiteral("KLJUCDPK"), QStringLiteral("NUMID")),
                 EKymError);
}

CRPRINT_ON_BOTH_DATA_MODULES(KeyTablesTest);

}  // namespace
