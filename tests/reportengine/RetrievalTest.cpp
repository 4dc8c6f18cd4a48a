/*
 * Checks that fetching a report's rows gives the same result whether its selection formula is
 * partly turned into SQL or applied wholly after reading. The fixture fills two tables on the
 * server under test, and its helper runs one selection with pushing down switched on or off. Tests
 * compare the row ids of both runs, and look at the SQL and the count of rows read to see that
 * something was really pushed down. Others cover a report's own query, links, errors, and the
 * conversion of column types to formula values.
 */
#include "reportengine/FormulaError.h"
#include "reportengine/ReportFile.h"
#include "reportengine/ReportRetrieval.h"

#include "QtPrinters.h"
#include "TestDatabases.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Contracts and persons as a report declares them, with names matching the columns that the
// fixture fills.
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
    // The left outer join keeps contracts without a person, so an unfiltered read yields one row
    // for each of the 3000 contracts.
    d.links = {TableLink{QStringLiteral("POG"), QStringLiteral("SFOSB"), QStringLiteral("OSB"), QStringLiteral("SFOSB"),
                         TableLink::Join::LeftOuter}};
    return d;
}

// Each test taking part starts from 40 persons and 3000 contracts. Their values follow from the
// row number by remainders, so the rows a selection should find can be worked out by hand.
class Retrieval : public OnBothServers {
protected:
    void SetUp() override {
        // The base class goes first, because the lines below already use its connection.
        OnBothServers::SetUp();
        QSqlDatabase db = this->db().connection();
        // One transaction around the inserts spares a commit for each of the 3040 rows.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO OSB (SFOSB, IME, NZV) VALUES (?, ?, ?)"));
        // The apostrophe in O'Brien is there for the selection that must carry it into SQL.
        const QString names[] = {QStringLiteral("Novak"), QStringLiteral("Kovač"), QStringLiteral("Čeh"),
                                 QStringLiteral("O'Brien")};
        // Persons 7, 14, 21, 28 and 35 have a null first name, which the IsNull selection on IME
        // needs.
        for (int i = 1; i <= 40; ++i) {
            q.addBindValue(i);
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
            // Every eleventh contract has a null SFORG, the others 0 to 3. SQL treats a comparison
            // with null as neither true nor false, so these rows would show a "not" that was
            // translated carelessly.
            q.addBindValue(i % 11 == 0 ? QVariant(QMetaType(QMetaType::Int)) : QVariant(i % 4));
            q.addBindValue(lines[i % 3]);
            // Contract 1 gets 2024-01-02, and the dates start again after 400 rows. March 2024 is
            // remainders 60 to 90, each met 8 times, so 248 contracts fall in it.
            q.addBindValue(QDate(2024, 1, 1).addDays(i % 400).toString(Qt::ISODate));
            q.addBindValue(QStringLiteral("K%1").arg(i % 10));
            q.exec();
        }
        db.commit();
    }

    // Returns the sorted IDPOG values that a selection finds. The two optional pointers receive
    // the SQL used and the number of rows fetched from the server, which can be larger than the
    // number of ids returned.
    QList<int> run(const QString& selection, bool pushDown, QString* sql = nullptr, int* read = nullptr) {
        ReportData data = contractsWithPersons();
        data.selection = selection;
        // The parameter MEJA is 2990, so the selection using it leaves contracts 2991 to 3000.
        ReportRetrieval rows(data, {}, {{QStringLiteral("MEJA"), FormulaValue(2990.0)}}, db().connectionName());
        // The switch and the trace are set before open, which is where the SQL is built and
        // reported.
        rows.pushDown = pushDown;
        QString traced;
        rows.trace = [&traced](const QString& s) { traced = s; };
        rows.open();
        QList<int> ids;
        const int id = rows.fieldIndex(QStringLiteral("POG"), QStringLiteral("IDPOG"));
        while (rows.next())
            ids << int(rows.field(id).number());
        // The selection sets no order for the rows, so the ids are sorted before two runs are
        // compared.
        std::sort(ids.begin(), ids.end());
        // The traced statement must be the very one that sql() reports.
        EXPECT_EQ(traced, rows.sql());
        if (sql)
            *sql = rows.sql();
        if (read)
            *read = rows.rowsRead();
        return ids;
    }
};

TEST_P(Retrieval, PushingDownNeverChangesTheRows) {
    // The flag tells whether a WHERE is expected. With "and", one half can go down while the other
    // is checked after reading, as with IsNull and Length on IME. With "or" that would lose rows:
    // each KRTKDD has two characters, so Length = 2 holds for contract 20, which a pushed IDPOG =
    // 3 alone would drop.
    const struct {
        const char* selection;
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
        // Two empty results would also be equal, so each selection must find something.
        EXPECT_FALSE(with.isEmpty());
        EXPECT_EQ(sql.contains(QStringLiteral("WHERE")), c.pushed) << sql.toStdString();
        // Without pushing down, the whole table is read and the formula alone picks the rows.
        EXPECT_EQ(readWithout, 3000);
        // A WHERE that let through all 3000 rows would save nothing, so the count must really
        // fall.
        if (c.pushed) {
            EXPECT_LT(readWith, 3000);
        }
    }
}

TEST_P(Retrieval, TheReportsOwnQueryAndSubreportLinks) {
    ReportData data;
    data.tables = {
        ReportTable{QStringLiteral("POG"), QStringLiteral("P"), {{QStringLiteral("DAN"), QStringLiteral("date")}}}};
    // The query replaces the SQL otherwise built from the tables. It returns two columns although
    // only DAN is declared.
    data.sqlQuery = QStringLiteral("SELECT IDPOG, DAN FROM POG WHERE IDPOG <= 30");
    // No table here has the alias X; IDPOG is expected to be found among the query's own columns.
    data.selection = QStringLiteral("{P.DAN} >= Date(2024,01,20) and {X.IDPOG} < 25");
    ReportRetrieval rows(data, {}, {}, db().connectionName());
    // The link adds the condition that DAN equals 22 January. Contract 21 is dated 21 days after 1
    // January, so it alone remains, and it also meets both halves of the selection.
    rows.addLink(QStringLiteral("P.DAN"), QDate(2024, 1, 22));
    rows.open();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.field(0).number(), 21.0);
    EXPECT_EQ(rows.field(1).date(), QDate(2024, 1, 22));
    EXPECT_FALSE(rows.next());
    // All 30 rows of the query were read, so the selection and the link were applied afterwards.
    EXPECT_EQ(rows.rowsRead(), 30);
}

TEST_P(Retrieval, ErrorsSayWhatIsWrong) {
    ReportData data = contractsWithPersons();
    data.selection = QStringLiteral("{POG.NOPE} = 1");
    ReportRetrieval unknownField(data, {}, {}, db().connectionName());
    // A field that does not exist is reported on opening, before a row is asked for.
    EXPECT_THROW(unknownField.open(), EFormulaError);

    // The bad selection is cleared first, otherwise its error could come before the one about the
    // table.
    data.selection.clear();
    data.tables[0].name = QStringLiteral("NO_SUCH_TABLE");
    ReportRetrieval missingTable(data, {}, {}, db().connectionName());
    try {
        missingTable.open();
        // If open does not throw, this ends the test with a failure.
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
    // The second row has a null in each column, which must come out as a null value for each kind.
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
    // In the order of the declared fields. The fraction .25 of a second is 250 milliseconds.
    const QList<FormulaValue> expected{42.0,
                                       -3.0,
                                       1234.5,
                                       QStringLiteral("Čebelica €"),
                                       QStringLiteral("dve\nvrstici"),
                                       QDate(2024, 2, 29),
                                       QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250))};
    // The loop below uses the column number as an index into the expected values, so the counts
    // must match first.
    ASSERT_EQ(rows.columnCount(), expected.size());
    int read = 0;
    for (; rows.next(); ++read) {
        // The null row is recognised by its first column, so the test does not depend on which row
        // comes first.
        const bool nulls = rows.field(0).isNull();
        for (int i = 0; i < rows.columnCount(); ++i)
            EXPECT_TRUE(nulls ? rows.field(i).isNull()
                              : rows.field(i) == expected[i] && rows.field(i).type() == expected[i].type())
                << i << ": " << rows.field(i).display().toStdString();
    }
    // Proves that both rows passed through the loop, which would check nothing if no row came.
    EXPECT_EQ(read, 2);
}

// Days and moments as a back office stores them: a date column holding a
// time, SQLite's texts with " " or "T", with and without seconds and
// fractions, PostgreSQL's instants near the changes of the clocks. For every
// comparison the formula makes, the rows pushed down are the rows it selects.
TEST_P(Retrieval, PushingDownDaysAndMomentsNeverDropsARow) {
    // The servers differ in the TZ column: PostgreSQL gets instants with a time zone, SQLite plain
    // texts.
    const bool postgres = GetParam() == TestServer::PostgreSql;
    QSqlQuery q(db().connection());
    ASSERT_TRUE(q.exec(postgres ? QStringLiteral("CREATE TABLE EV (ID INTEGER, D DATE, TS TIMESTAMP, TZ TIMESTAMPTZ)")
                                : QStringLiteral("CREATE TABLE EV (ID INTEGER, D DATE, TS TIMESTAMP, TZ TIMESTAMP)")));
    const QStringList days = {
        "2024-07-01", "2024-07-01 09:30:00", "2024-07-01T23:59:59", "2024-06-30",          "2024-06-30 23:59:59.9",
        "2024-07-02", "2024-03-31",          "2024-10-27",          "2024-03-31 02:30:00", "2024-10-27T00:00:00Z"};
    const QStringList moments = {
        "2024-07-01T10:00:00",     "2024-07-01 12:00:00",  "2024-07-01 12:00",        "2024-07-01",
        "2024-07-01 12:00:00.000", "2024-07-01T12:00:00Z", "2024-07-01 11:59:59.999", "2024-07-01 12:00:00.5",
        "2024-07-01T12:00:00.5",   "2024-06-30 23:30:00",  "2024-07-02 00:00:00",     "2024-10-27 02:30:00",
        "2024-10-27 03:00:00",     "2024-03-31 01:59:59",  "2024-03-31 03:00:00",     "2024-07-01T00:00",
        "2024-03-31 02:30:00"};
    // Instants: the program shows them in its zone (on SQLite the same texts as moments).
    const QStringList instants =
        postgres ? QStringList{"2024-07-01 01:00:00+02", "2024-06-30 22:30:00+00", "2024-07-01 00:00:00+02",
                               "2024-06-30 23:59:59+02", "2024-10-27 00:30:00+00", "2024-10-27 01:30:00+00",
                               "2024-03-31 00:59:59+00", "2024-03-31 01:00:00+00", "2024-07-01 12:00:00.5+02",
                               "2024-07-01 10:00:00+00"}
                 : moments;
    q.prepare(QStringLiteral("INSERT INTO EV (ID, D, TS, TZ) VALUES (?, ?, ?, ?)"));
    // The lists have different lengths, so the columns drift apart: row 20 takes entry 0 of the
    // days and entry 3 of the moments. Rows 12, 25 and 38 have nulls in all three columns.
    for (int i = 0; i < 48; ++i) {
        q.addBindValue(i);
        // The order of the lists must match D, TS and TZ in the insert.
        for (const QStringList* values : {&days, &moments, &instants})
            q.addBindValue(i % 13 == 12 ? QVariant(QMetaType(QMetaType::QString))
                                        : QVariant((*values)[i % values->size()]));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    ReportData data;
    data.tables = {ReportTable{QStringLiteral("EV"),
                               QStringLiteral("E"),
                               {{QStringLiteral("ID"), QStringLiteral("integer")},
                                {QStringLiteral("D"), QStringLiteral("date")},
                                {QStringLiteral("TS"), QStringLiteral("datetime")},
                                {QStringLiteral("TZ"), QStringLiteral("datetime")}}}};
    // Works on a copy of the report data for each call, so a selection does not carry over to the
    // next. The ids are sorted for the same reason as in the fixture.
    const auto ids = [&](const QString& selection, bool pushDown, QString* sql) {
        ReportData d = data;
        d.selection = selection;
        ReportRetrieval rows(d, {}, {}, db().connectionName());
        rows.pushDown = pushDown;
        rows.open();
        QList<int> found;
        while (rows.next())
            found << int(rows.field(0).number());
        std::sort(found.begin(), found.end());
        if (sql)
            *sql = rows.sql();
        return found;
    };
    // The literals sit on or beside stored values, where a wrong bound shows. In a Central
    // European zone 02:30 does not exist on 31 March 2024 and comes twice on 27 October, so the
    // stored instants 00:30 and 01:30 UTC of that day both read as 02:30.
    const QStringList dayLiterals = {"Date(2024,7,1)", "Date(2024,6,30)", "Date(2024,3,31)", "Date(2024,10,27)"};
    const QStringList momentLiterals = {"DateTime(2024,7,1,12,0,0)",   "DateTime(2024,7,1,0,0,0)",
                                        "DateTime(2024,10,27,2,30,0)", "DateTime(2024,3,31,1,59,59)",
                                        "DateTime(2024,7,1,1,0,0)",    "DateTime(2024,6,30,23,59,59)",
                                        "DateTime(2024,3,31,2,30,0)"};
    const QStringList ops = {"=", "<>", "<", "<=", ">", ">="};
    // Six operators with 4 days and with 7 moments on two fields make 108 comparisons; the lists
    // and ranges below bring them to 112.
    QStringList comparisons;
    for (const QString& op : ops) {
        for (const QString& day : dayLiterals)
            comparisons << QStringLiteral("{E.D} %1 %2").arg(op, day);
        for (const QString& moment : momentLiterals)
            for (const char* field : {"{E.TS}", "{E.TZ}"})
                comparisons << QStringLiteral("%1 %2 %3").arg(QLatin1StringView(field), op, moment);
    }
    comparisons << QStringLiteral("{E.D} in [Date(2024,7,1), Date(2024,3,31)]")
                << QStringLiteral("{E.TS} in [DateTime(2024,7,1,12,0,0), DateTime(2024,10,27,2,30,0)]")
                << QStringLiteral("{E.TZ} in DateTime(2024,7,1,0,0,0) to DateTime(2024,7,1,12,0,0)")
                << QStringLiteral("{E.D} in Date(2024,6,30) to Date(2024,7,1)");
    // And random combinations of them, the same every run.
    QRandomGenerator random(20240701);
    QStringList formulas = comparisons;
    for (int i = 0; i < 80; ++i) {
        // Both picks are made in separate statements, before the switch, so the sequence of random
        // numbers is fixed. The "not" form uses only the first.
        const QString a = comparisons[random.bounded(int(comparisons.size()))];
        const QString b = comparisons[random.bounded(int(comparisons.size()))];
        switch (random.bounded(3)) {
            case 0:
                formulas << u'(' + a + QStringLiteral(") and (") + b + u')';
                break;
            case 1:
                formulas << u'(' + a + QStringLiteral(") or (") + b + u')';
                break;
            default:
                formulas << QStringLiteral("not (") + a + u')';
        }
    }
    int pushed = 0;
    for (const QString& formula : formulas) {
        SCOPED_TRACE(formula.toStdString());
        QString sql;
        const QList<int> with = ids(formula, true, &sql);
        // The run without pushing down is the reference, since there the formula alone decides.
        EXPECT_EQ(with, ids(formula, false, nullptr)) << sql.toStdString();
        pushed += sql.contains(QStringLiteral("WHERE"));
    }
    // Of the 192 formulas at least 57 must have a WHERE. Otherwise a retrieval that pushed nothing
    // down would pass, as both runs would be the same.
    EXPECT_GT(pushed, int(comparisons.size()) / 2) << "most comparisons go down";
}

// Parameterised tests run only once their suite is instantiated, here for both servers.
CRPRINT_ON_BOTH_SERVERS(Retrieval);

}  // namespace
