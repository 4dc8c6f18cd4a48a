/*
 * Runs ReportRetrieval against real databases and checks which rows come out, how many were read
 * and what SQL was sent. The fixture fills a contracts table and a persons table before each test,
 * and its run() opens a retrieval with a given selection and collects the matching ids. The
 * central test compares runs with and without push-down, which may differ in rows read but not in
 * the result. The others cover a report with its own query, error messages and the conversion of
 * column types. A retrieval is configured first, then opened, then stepped with next() until it
 * returns false.
 */
#include "reportengine/FormulaError.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportRetrieval.h"

#include "QtPrinters.h"
#include "TestDatabases.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// The two tables and their join as a report would declare them. The join is left outer, so a
// contract without a matching person still gives a row, with the OSB fields null.
ReportData contractsWithPersons() {
    ReportData d;
    d.tables = {ReportTable{QStringLiteral("POG"),
                            QStringLiteral("POG"),
                            {{QStringLiteral("IDPOG"), QStringLiteral("integer")},
                             {QStringLiteral("SFOSB"), QStringLiteral("integer")},
                             {QStringLiteral("SFORG"), QStringLiteral("integer")},
                             {QStringLiteral("SFDJV"), QStringLiteral("text")},
                             {QStringLiteral("DAN"), QStringLiteral("date")},
                             {QStringLiteral("KRTKDD"), QStringLiteral("text")}}},
                ReportTable{QStringLiteral("OSB"),
                            QStringLiteral("OSB"),
                            {{QStringLiteral("SFOSB"), QStringLiteral("integer")},
                             {QStringLiteral("IME"), QStringLiteral("text")},
                             {QStringLiteral("NZV"), QStringLiteral("text")}}}};
    d.links = {TableLink{QStringLiteral("POG"), QStringLiteral("SFOSB"), QStringLiteral("OSB"), QStringLiteral("SFOSB"),
                         TableLink::Join::LeftOuter}};
    return d;
}

// The data follows from the row number by remainders, so the expected rows of a selection can be
// worked out by hand. For instance, DAN falls in March 2024 when i % 400 is 60 to 90, which gives
// 248 of the 3000 contracts.
class Retrieval : public OnBothServers {
protected:
    void SetUp() override {
        OnBothServers::SetUp();
        // The local variable hides the method of the same name even in its own initialiser, hence
        // this->.
        QSqlDatabase db = this->db().connection();
        // One transaction spans all 3040 inserts, which spares a commit for each row.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO OSB (SFOSB, IME, NZV) VALUES (?, ?, ?)"));
        const QString names[] = {QStringLiteral("Novak"), QStringLiteral("Kovač"), QStringLiteral("Čeh"),
                                 QStringLiteral("O'Brien")};
        for (int i = 1; i <= 40; ++i) {
            q.addBindValue(i);
            // A QVariant built from a type alone is null, so every seventh person has a NULL first
            // name, as every eleventh contract below has a NULL SFORG.
            q.addBindValue(i % 7 == 0 ? QVariant(QMetaType(QMetaType::QString))
                                      : QVariant(QStringLiteral("Ime%1").arg(i)));
            q.addBindValue(names[i % 4]);
            q.exec();
        }
        q.prepare(
            QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (?, ?, ?, ?, ?, ?)"));
        const QString lines[] = {QStringLiteral("U"), QStringLiteral("L"), QStringLiteral("N")};
        for (int i = 1; i <= 3000; ++i) {
            q.addBindValue(i);
            q.addBindValue(i % 50);  // 41..49 and 0 have no person
            q.addBindValue(i % 11 == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(i % 4));
            q.addBindValue(lines[i % 3]);
            q.addBindValue(QDate(2024, 1, 1).addDays(i % 400).toString(Qt::ISODate));
            q.addBindValue(QStringLiteral("K%1").arg(i % 10));
            q.exec();
        }
        db.commit();
    }

    // Returns the sorted ids of the selected contracts, and on request the SQL and the number of
    // rows read from the server. The parameter MEJA is 2990, so {POG.IDPOG} > {?MEJA} leaves 2991
    // to 3000.
    QList<int> run(const QString& selection, bool pushDown, QString* sql = nullptr, int* read = nullptr) {
        ReportData data = contractsWithPersons();
        data.selection = selection;
        ReportRetrieval rows(data, {}, {{QStringLiteral("MEJA"), FormulaValue(2990.0)}}, db().connectionName());
        rows.pushDown = pushDown;
        QString traced;
        // Set before open(), so that the statement is caught when it is sent; the check below
        // compares it with sql().
        rows.trace = [&traced](const QString& s) { traced = s; };
        rows.open();
        QList<int> ids;
        const int id = rows.fieldIndex(QStringLiteral("POG"), QStringLiteral("IDPOG"));
        while (rows.next())
            ids << int(rows.field(id).number());
        // Sorted because the two runs compared may get their rows in different orders. Duplicates
        // stay in the list, so a row delivered twice would show up as a difference.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(traced, rows.sql());
        if (sql)
            *sql = rows.sql();
        if (read)
            *read = rows.rowsRead();
        return ids;
    }
};

// Selections with NULLs matter most here: SQL drops a row where SFORG is NULL from not (SFORG =
// 2), since the negation of unknown is unknown, and the local evaluation has to agree.
TEST_P(Retrieval, PushingDownNeverChangesTheRows) {
    const struct {
        const char* selection;
        // Whether a WHERE is expected. With "and", one half may go to the server and the rest be
        // checked locally. With "or" it may not: all codes K0 to K9 have length 2, so sending only
        // IDPOG = 3 would return one row where 3000 match. Ordering text, as in > 'K5', stays
        // local as well, while equality is sent.
        bool pushed;
    } cases[] = {
        {"{POG.IDPOG} > 1500", true},
        {"{POG.DAN} in Date(2024,03,01) to Date(2024,03,31)", true},
        {"{POG.SFORG} in [1, 3]", true},
        {"{POG.KRTKDD} = 'K7' or {POG.IDPOG} < 10", true},
        {"not ({POG.SFORG} = 2) and {POG.DAN} >= Date(2024,06,01)", true},
        {"Year({POG.DAN}) = 2024 and {POG.SFDJV} <> 'U'", true},
        {"IsNull({POG.SFORG}) or {POG.IDPOG} = 5", true},
        {"{OSB.NZV} = 'O''Brien' and {POG.IDPOG} >= 100", true},
        {"{POG.KRTKDD} > 'K5'", false},
        {"{POG.IDPOG} > {?MEJA}", true},
        {"not IsNull({OSB.IME}) and Length({OSB.IME}) > 4", true},
        {"Length({POG.KRTKDD}) = 2 or {POG.IDPOG} = 3", false},
        {"{POG.IDPOG} in [7, 9] or {POG.SFDJV} in ['N', 'L']", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        QString sql;
        int readWith = 0, readWithout = 0;
        const QList<int> with = run(QString::fromUtf8(c.selection), true, &sql, &readWith);
        const QList<int> without = run(QString::fromUtf8(c.selection), false, nullptr, &readWithout);
        EXPECT_EQ(with, without);
        // Two empty lists would be equal too, so each selection must match something.
        EXPECT_FALSE(with.isEmpty());
        EXPECT_EQ(sql.contains(QStringLiteral("WHERE")), c.pushed) << sql.toStdString();
        // Without push-down every contract is fetched. The join adds no rows, as each SFOSB occurs
        // once among the persons.
        EXPECT_EQ(readWithout, 3000);
        if (c.pushed) {
            EXPECT_LT(readWith, 3000);
        }
    }
}

// The report's own SQL is sent unfiltered: all 30 rows are read, and the selection and the link
// are applied afterwards. DAN is 1 January plus IDPOG days, so the link to 22 January leaves
// contract 21, which also passes both conditions of the selection. Fields are numbered by the
// query's columns, so the undeclared IDPOG is field 0, and it is found even under the unknown
// alias X.
TEST_P(Retrieval, TheReportsOwnQueryAndSubreportLinks) {
    ReportData data;
    data.tables = {
        ReportTable{QStringLiteral("POG"), QStringLiteral("P"), {{QStringLiteral("DAN"), QStringLiteral("date")}}}};
    data.sqlQuery = QStringLiteral("SELECT IDPOG, DAN FROM POG WHERE IDPOG <= 30");
    data.selection = QStringLiteral("{P.DAN} >= Date(2024,01,20) and {X.IDPOG} < 25");
    ReportRetrieval rows(data, {}, {}, db().connectionName());
    rows.addLink(QStringLiteral("P.DAN"), QDate(2024, 1, 22));
    rows.open();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.field(0).number(), 21.0);
    EXPECT_EQ(rows.field(1).date(), QDate(2024, 1, 22));
    EXPECT_FALSE(rows.next());
    EXPECT_EQ(rows.rowsRead(), 30);
}

// Both errors surface in open(), not in the constructor. The selection is cleared before the
// second part, as its unknown field would otherwise raise the first error again.
TEST_P(Retrieval, ErrorsSayWhatIsWrong) {
    ReportData data = contractsWithPersons();
    data.selection = QStringLiteral("{POG.NOPE} = 1");
    ReportRetrieval unknownField(data, {}, {}, db().connectionName());
    EXPECT_THROW(unknownField.open(), EFormulaError);

    data.selection.clear();
    // Only the database name changes; the alias remains POG, so the link still finds its table and
    // the failure comes from the server.
    data.tables[0].name = QStringLiteral("NO_SUCH_TABLE");
    ReportRetrieval missingTable(data, {}, {}, db().connectionName());
    try {
        missingTable.open();
        FAIL() << "expected an error";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NO_SUCH_TABLE"))) << e.message().toStdString();
    }
}

// Each declared kind reads as its formula value, the same on both servers
// (each read through its own client library).
TEST_P(Retrieval, EveryKindReadsAsItsFormulaValue) {
    QSqlQuery q(db().connection());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE TABLE RK (I INTEGER, S SMALLINT, F NUMERIC(18,6), T VARCHAR(20), M TEXT, D DATE, DT TIMESTAMP)")));
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO RK VALUES (42, -3, 1234.5, 'Čebelica €', 'dve' || CHR(10) || 'vrstici', "
                              "'2024-02-29', '2024-03-05 14:07:09.25')")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO RK (I) VALUES (NULL)")));
    ReportData data;
    data.tables = {ReportTable{QStringLiteral("RK"),
                               QStringLiteral("RK"),
                               {{QStringLiteral("I"), QStringLiteral("integer")},
                                {QStringLiteral("S"), QStringLiteral("number")},
                                {QStringLiteral("F"), QStringLiteral("number")},
                                {QStringLiteral("T"), QStringLiteral("text")},
                                {QStringLiteral("M"), QStringLiteral("text")},
                                {QStringLiteral("D"), QStringLiteral("date")},
                                {QStringLiteral("DT"), QStringLiteral("datetime")}}}};
    ReportRetrieval rows(data, {}, {}, db().connectionName());
    rows.open();
    // Whole numbers are expected as doubles, since a formula has one number type, and .25 seconds
    // become 250 milliseconds.
    const QList<FormulaValue> expected{42.0,
                                       -3.0,
                                       1234.5,
                                       QStringLiteral("Čebelica €"),
                                       QStringLiteral("dve\nvrstici"),
                                       QDate(2024, 2, 29),
                                       QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250))};
    ASSERT_EQ(rows.columnCount(), expected.size());
    int read = 0;
    for (; rows.next(); ++read) {
        // The query asks for no order, so the row is recognised by its first field: null there
        // means the row inserted with NULL, in which every field must be null.
        const bool nulls = rows.field(0).isNull();
        for (int i = 0; i < rows.columnCount(); ++i)
            EXPECT_TRUE(nulls ? rows.field(i).isNull()
                              : rows.field(i) == expected[i] && rows.field(i).type() == expected[i].type())
                << i << ": " << rows.field(i).display().toStdString();
    }
    // Guards against a loop that ends early, in which case the checks above would pass without
    // having run.
    EXPECT_EQ(read, 2);
}

// TEST_P only defines the tests; they run through this instantiation.
CRPRINT_ON_BOTH_SERVERS(Retrieval);

}  // namespace
