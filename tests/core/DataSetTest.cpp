/*
 * Checks that data read from the databases arrives with the right field kinds and values,
 * whichever way it is read. The DataSetKinds tests fill a table through the server's own
 * connection and read it back over SQLite, PostgreSQL or ODBC. Tests on a data set built in memory
 * cover the cursor, the field lookup and the grid model. The last group runs the same SELECTs
 * through the program's reading and through Qt's driver and compares the results cell by cell,
 * with the few values Qt reads wrong replaced by hand-written ones.
 */
#include "core/DataSet.h"
#include "core/DataSetModel.h"
#include "core/Database.h"
#include "core/SqlExport.h"
#include "platform/Errors.h"
#include "reportengine/PostgresStatement.h"

#include "QtPrinters.h"
#include "TestDatabases.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

// A way of reading rather than a server: Odbc and PostgreSql both end at a PostgreSQL database and
// differ in the driver between.
enum class Road { Sqlite, PostgreSql, Odbc };

// The result becomes part of the test names, where Google Test accepts only letters, digits and
// underscores; hence OdbcToPostgreSQL in one word.
QString roadName(Road road) {
    switch (road) {
        case Road::Sqlite:
            return QStringLiteral("SQLite");
        case Road::PostgreSql:
            return QStringLiteral("PostgreSQL");
        case Road::Odbc:
            return QStringLiteral("OdbcToPostgreSQL");
    }
    return {};
}

// The length is given because the first byte is zero, at which a plain C string would already end.
// The P after \xFF is no hexadecimal digit, so it closes the escape: six bytes in all.
const QByteArray kBytes("\x00\x01\xFFPDF", 6);
// 26 characters repeated 200 times make 5200, far beyond the 30 that the VARCHAR column T takes.
const QString kMemo = QString(QStringLiteral("Dolg opis čez več vrstic.\n")).repeated(200);

// A table with one column of every kind, created and filled on the server,
// then read back over the road under test.
class DataSetKinds : public ::testing::TestWithParam<Road> {
protected:
    // Creates and fills the table over the server's own connection first; the ODBC connection is
    // opened afterwards on the same database and is used for the reading.
    void SetUp() override {
        const TestServer server = GetParam() == Road::Sqlite ? TestServer::Sqlite : TestServer::PostgreSql;
        source = std::make_unique<TestDatabase>(server);
        const QString blob = server == TestServer::Sqlite ? QStringLiteral("BLOB") : QStringLiteral("BYTEA");
        source->db().execute(QStringLiteral("CREATE TABLE KINDS (I INTEGER, S SMALLINT, F NUMERIC(18,6), "
                                            "T VARCHAR(30), M TEXT, D DATE, DT TIMESTAMP, B %1)")
                                 .arg(blob));
        source->db().execute(QStringLiteral("INSERT INTO KINDS VALUES (:I, :S, :F, :T, :M, :D, :DT, :B)"),
                             {{QStringLiteral("I"), 42},
                              {QStringLiteral("S"), 7},
                              {QStringLiteral("F"), 1234.5},
                              {QStringLiteral("T"), QStringLiteral("Čebelica")},
                              {QStringLiteral("M"), kMemo},
                              {QStringLiteral("D"), QDate(2024, 3, 5)},
                              {QStringLiteral("DT"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))},
                              {QStringLiteral("B"), kBytes}});
        // The columns not named become null too, so this second row is null throughout.
        source->db().execute(QStringLiteral("INSERT INTO KINDS (I) VALUES (NULL)"));
        if (GetParam() == Road::Odbc) {
            odbc = std::make_unique<Database>(QStringLiteral("odbc"));
            const QString dsn = qEnvironmentVariable("CRPRINT_TEST_ODBC_DSN");
            // A fatal failure in SetUp keeps the test body from running, so without the data
            // source the ODBC tests fail instead of silently using the direct connection.
            ASSERT_FALSE(dsn.isEmpty()) << "CRPRINT_TEST_ODBC_DSN is not set; run the tests with scripts/test";
            // The part after the last slash is the name of the test's own database. Added to the
            // data source, it leads ODBC to the table just created instead of the source's default
            // database.
            const QString database = source->serverName().section(u'/', -1);
            odbc->open(ConnectionSettings::resolve(folder.path(), QStringLiteral("ODBC"),
                                                   dsn + QStringLiteral(";Database=") + database),
                       source->user(), source->password());
        }
    }
    // The connection of the road under test. Tests prepare their tables through source->db() and
    // read through this one, which is the same connection unless the road is ODBC.
    Database& db() { return odbc ? *odbc : source->db(); }

    QTemporaryDir folder;
    std::unique_ptr<TestDatabase> source;
    // Declared last and therefore destroyed first: the ODBC connection is gone before source gives
    // up the database it is connected to.
    std::unique_ptr<Database> odbc;
};

TEST_P(DataSetKinds, EveryServerGivesTheSameKindsAndValues) {
    DataSet rows = db().select(QStringLiteral("SELECT I, S, F, T, M, D, DT, B FROM KINDS ORDER BY I"));
    QStringList kinds;
    for (const FieldDef& f : rows.fields())
        kinds << fieldKindName(f.kind);
    // Kinds are compared by name, so a failure shows words and not enum numbers. BLOB and BYTEA
    // must both come out as Blob.
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Integer"), QStringLiteral("SmallInt"), QStringLiteral("Float"),
                                  QStringLiteral("Text"), QStringLiteral("Memo"), QStringLiteral("Date"),
                                  QStringLiteral("DateTime"), QStringLiteral("Blob")}));
    // The size is the declared length of VARCHAR(30), not that of the stored text; the lower-case
    // name also shows that case does not matter.
    EXPECT_EQ(rows.fieldByName(QStringLiteral("t")).def().size, 30);

    ASSERT_EQ(rows.recordCount(), 2);
    rows.first();
    if (rows.fieldByName(QStringLiteral("I")).isNull())
        rows.next();  // servers sort NULL first or last
    EXPECT_EQ(rows.fieldByName(QStringLiteral("i")).value(), QVariant(qint64(42)));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("S")).asInteger(), 7);
    EXPECT_EQ(rows.fieldByName(QStringLiteral("F")).value(), QVariant(1234.5));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("T")).value(), QVariant(QStringLiteral("Čebelica")));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("M")).asString(), kMemo);
    EXPECT_EQ(rows.fieldByName(QStringLiteral("D")).value(), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("DT")).asDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("B")).asBytes(), kBytes);
    // asString gives the regional form, with the day first and a decimal comma, while value()
    // above keeps the typed value.
    EXPECT_EQ(rows.fieldByName(QStringLiteral("D")).asString(), QStringLiteral("05.03.2024"));
    EXPECT_EQ(rows.fieldByName(QStringLiteral("F")).asString(), QStringLiteral("1234,5"));
}

// A report archive (every byte value, bigger than a page of the driver's
// buffers) written through the road's bound parameter reads back unchanged,
// and NULL stays NULL.
TEST_P(DataSetKinds, BinaryDataWrittenOverTheRoadReadsBackByteForByte) {
    QByteArray archive;
    // As 7 is odd, i * 7 passes through all 256 byte values in each block of 256, and i / 256
    // shifts each block by one: byte 0 is 0, byte 1 is 7, byte 256 is 1. A block lost or repeated
    // would therefore show.
    for (int i = 0; i < 300 * 1024; ++i)
        archive.append(char((i * 7 + i / 256) & 0xFF));
    db().execute(QStringLiteral("UPDATE KINDS SET B = :B WHERE I = 42"), {{QStringLiteral("B"), archive}});
    // The null carries the type QByteArray, so the driver is told that the parameter is binary
    // even though it has no value.
    db().execute(QStringLiteral("UPDATE KINDS SET B = :B WHERE I IS NULL"),
                 {{QStringLiteral("B"), QVariant(QMetaType(QMetaType::QByteArray))}});
    const DataSet rows = db().select(QStringLiteral("SELECT I, B FROM KINDS ORDER BY I"));
    for (int r = 0; r < rows.recordCount(); ++r) {
        // Rows are told apart by I, not by position, because servers differ in where they sort
        // nulls.
        const Field b = rows.fieldAt(r, rows.indexOf(QStringLiteral("B")));
        if (rows.fieldAt(r, rows.indexOf(QStringLiteral("I"))).isNull())
            EXPECT_TRUE(b.isNull());
        else
            EXPECT_TRUE(b.asBytes() == archive) << "read back " << b.asBytes().size() << " bytes";
    }
}

TEST_P(DataSetKinds, NullsReadAsEmptyValues) {
    DataSet rows = db().select(QStringLiteral("SELECT * FROM KINDS WHERE I IS NULL"));
    ASSERT_EQ(rows.recordCount(), 1);
    for (const char* name : {"I", "F", "T", "D", "DT", "B"}) {
        const Field f = rows.fieldByName(QString::fromLatin1(name));
        EXPECT_TRUE(f.isNull()) << name;
        EXPECT_EQ(f.asString(), QString()) << name;
        // Even a null date or blob gives 0 here rather than an error; code that must tell null
        // from zero has to ask isNull().
        EXPECT_EQ(f.asInteger(), 0) << name;
    }
    EXPECT_FALSE(rows.fieldByName(QStringLiteral("D")).asDate().isValid());
}

// Values as a back office stores them come out of a data set as stored, in the
// grids' texts and in the SQL a definition export writes: numbers beyond a
// double's digits and beyond 64 bits, the spring hour the clocks skip and the
// autumn hour they repeat (in the program's zone), a day before the common era.
TEST_P(DataSetKinds, StoredValuesComeOutAsStored) {
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the guard below uses this to restore either state.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Ljubljana");
    // The C library keeps the zone it has read, so a change of TZ needs tzset() to take effect,
    // here and when it is restored.
    tzset();
    // The guard also runs when an ASSERT leaves the test early, so later tests do not inherit the
    // zone.
    const auto restore = qScopeGuard([&] {
        zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
        tzset();
    });
    const bool sqlite = GetParam() == Road::Sqlite;
    // In SQLite the amount goes into a TEXT column: a numeric column would turn it into a double
    // and lose digits. PostgreSQL's NUMERIC keeps them all.
    source->db().execute(
        sqlite ? QStringLiteral("CREATE TABLE SV (ID INTEGER, BIG INTEGER, MONEY TEXT, D DATE, TS TIMESTAMP)")
               : QStringLiteral("CREATE TABLE SV (ID INTEGER, BIG NUMERIC(20,0), MONEY NUMERIC(20,2), "
                                "D DATE, TS TIMESTAMP)"));
    source->db().execute(
        QStringLiteral("INSERT INTO SV VALUES (1, 123456789012345678, '12345678901234567.89', "
                       "'0044-03-15 BC', '2024-03-31 02:30:00')"));
    // SQLite gets 9223372036854775807, the highest signed 64-bit number. PostgreSQL gets
    // 18446744073709551616, which is 2 to the power of 64 and fits no 64-bit integer at all.
    source->db().execute(sqlite ? QStringLiteral("INSERT INTO SV VALUES (2, 9223372036854775807, '-0.05', "
                                                 "'2024-02-29', '2024-10-27 02:30:00')")
                                : QStringLiteral("INSERT INTO SV VALUES (2, 18446744073709551616, '-0.05', "
                                                 "'2024-02-29', '2024-10-27 02:30:00')"));
    const DataSet rows = db().select(QStringLiteral("SELECT ID, BIG, MONEY, D, TS FROM SV ORDER BY ID"));
    ASSERT_EQ(rows.recordCount(), 2);
    const auto text = [&](int row, const char* column) {
        return rows.fieldAt(row, rows.indexOf(QString::fromLatin1(column))).asString();
    };
    // A double holds whole numbers exactly only up to about 9 thousand million million (2 to the
    // power of 53); passing these 18 digits through one would change the last of them.
    EXPECT_EQ(text(0, "BIG"), QStringLiteral("123456789012345678"));
    EXPECT_EQ(text(1, "BIG"), sqlite ? QStringLiteral("9223372036854775807") : QStringLiteral("18446744073709551616"));
    // SQLite keeps a decimal's digits as text: its text column shows them as they are.
    EXPECT_EQ(text(0, "MONEY"),
              sqlite ? QStringLiteral("12345678901234567.89") : QStringLiteral("12345678901234567,89"));
    EXPECT_EQ(text(1, "MONEY"), sqlite ? QStringLiteral("-0.05") : QStringLiteral("-0,05"));
    // In this zone the clocks go from 2:00 to 3:00 that night, so 2:30 is no real moment. Any
    // conversion through local time would move it, and the text must show the stored hour.
    EXPECT_EQ(text(0, "TS"), QStringLiteral("31.03.2024 2:30:00")) << "the hour the clocks skip";
    EXPECT_EQ(text(1, "TS"), QStringLiteral("27.10.2024 2:30:00")) << "the hour that happens twice";
    if (GetParam() != Road::Odbc) {
        // QDate has no year 0 and counts years before the common era as negative, so 44 BC is year
        // -44. This is checked on the two direct roads only.
        EXPECT_EQ(rows.fieldAt(0, rows.indexOf(QStringLiteral("D"))).asDate(), QDate(-44, 3, 15));
    }
    // For SQL the amount gets a decimal point, although asString shows a comma. The SQLite value
    // comes from a text column and is therefore quoted.
    EXPECT_EQ(SqlExport::InsertValue(rows, 0, rows.indexOf(QStringLiteral("MONEY"))),
              sqlite ? QStringLiteral("'12345678901234567.89'") : QStringLiteral("12345678901234567.89"));
    EXPECT_EQ(SqlExport::InsertValue(rows, 1, rows.indexOf(QStringLiteral("BIG"))),
              sqlite ? QStringLiteral("9223372036854775807") : QStringLiteral("18446744073709551616"));
}

// Runs each DataSetKinds test once per road; the function gives the runs readable names instead of
// numbers.
INSTANTIATE_TEST_SUITE_P(Roads, DataSetKinds, ::testing::Values(Road::Sqlite, Road::PostgreSql, Road::Odbc),
                         [](const auto& info) { return roadName(info.param).toStdString(); });

// Two rows for the tests below, with a label, two display formats and an invisible field.
DataSet sample() {
    FieldDef id{QStringLiteral("IdPog"), FieldKind::Integer};
    FieldDef amount{QStringLiteral("Cen"), FieldKind::Float};
    amount.displayLabel = QStringLiteral("Cena storitve");
    amount.displayFormat = QStringLiteral("#,##0.00");
    FieldDef when{QStringLiteral("Cas"), FieldKind::DateTime};
    when.displayFormat = QStringLiteral("hh:nn:ss");
    FieldDef hidden{QStringLiteral("Skrito"), FieldKind::Text};
    hidden.visible = false;
    // The defaults are filled in through pointers before the data set is built, because the braced
    // list there copies the field definitions.
    for (FieldDef* f : {&id, &amount, &when, &hidden})
        f->applyDefaults();
    DataSet rows({id, amount, when, hidden});
    rows.appendRow({1, 1234.5, QDateTime(QDate(2024, 3, 5), QTime(9, 5, 1)), QStringLiteral("x")});
    // The same kinds given as texts: the tests expect 2, 7.0 and a real date and time from them.
    // The empty braces make the last value null.
    rows.appendRow({QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("2024-03-06 10:00:00"), {}});
    return rows;
}

TEST(DataSet, WalksRowsTheDelphiWayAndFindsFieldsInAnyCase) {
    DataSet rows = sample();
    QList<qint64> ids;
    // The loop leaves the cursor behind the last row. A known field can still be asked for there
    // and is null, whereas an unknown name is an error at any row.
    for (rows.first(); !rows.eof(); rows.next())
        ids << rows.fieldByName(QStringLiteral("IDPOG")).asInteger();
    EXPECT_EQ(ids, (QList<qint64>{1, 2}));
    EXPECT_TRUE(rows.fieldByName(QStringLiteral("idpog")).isNull()) << "past the end every field is null";
    rows.last();
    EXPECT_EQ(rows.fieldByName(QStringLiteral("cen")).asFloat(), 7.0);
    EXPECT_EQ(rows.fieldByName(QStringLiteral("cas")).asDateTime(), QDateTime(QDate(2024, 3, 6), QTime(10, 0)));
    // Two ways to look up a field: findField answers an unknown name with an empty optional,
    // fieldByName throws with the name as it was asked for.
    EXPECT_FALSE(rows.findField(QStringLiteral("nope")).has_value());
    try {
        rows.fieldByName(QStringLiteral("Nope"));
        FAIL() << "expected EDatabaseError";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Polje 'Nope' ne obstaja."));
    }
}

TEST(DataSetModel, ShowsVisibleFieldsWithLabelsAndFormats) {
    DataSet rows = sample();
    DataSetModel model;
    // The model is given the address of the data set, so rows is declared before it and outlives
    // it.
    model.setDataSet(&rows);
    // Four fields, one of them invisible: the model's columns count visible fields only.
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Cena storitve"));
    // In the format the comma and the point stand for the regional separators, so 1234.5 under
    // #,##0.00 becomes 1.234,50.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("1.234,50"));
    // In these formats nn stands for minutes, which is why 9:05:01 is shown as 09:05:01.
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("09:05:01"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("2"));
    EXPECT_TRUE(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_EQ(rows.recNo(), 0) << "showing rows leaves the cursor alone";
}

}  // namespace

namespace {

// What Qt's own SQLite driver reads, for comparison with the program's road.
DataSet readByQtDriver(Database& db, const QString& sql, const SqlParams& params) {
    QSqlQuery query(db.connection());
    query.setForwardOnly(true);
    // Has Qt hand over decimals as doubles, the form in which the comparison expects them.
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // The checks here are EXPECT because an ASSERT returns without a value, which a function
    // returning a DataSet does not allow.
    EXPECT_TRUE(query.prepare(sql)) << sql.toStdString();
    // The names in SqlParams carry no colon, while Qt's placeholders do. The values pass through
    // the dialect's own conversion first.
    for (const auto& [name, value] : params)
        query.bindValue(u':' + name, db.dialect().bindValue(value));
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    return DataSet::read(query, db.settings().qtDriver);
}

// Values Qt's driver reads wrong, each with the value written by hand that ours must give instead.
using QtsMistakes = QList<QPair<QVariant, QVariant>>;

// Ours equal to Qt's driver's: names, kinds, sizes and values in type and value.
void expectSameAsQtsDriver(Database& db, const QString& sql, const SqlParams& params = {},
                           const QtsMistakes& mistakes = {}) {
    SCOPED_TRACE(sql.toStdString());
    const DataSet ours = db.select(sql, params);
    const DataSet qts = readByQtDriver(db, sql, params);
    // Fatal on purpose: the loops below use our counts to index both data sets.
    ASSERT_EQ(ours.fieldCount(), qts.fieldCount());
    for (int c = 0; c < ours.fieldCount(); ++c) {
        EXPECT_EQ(ours.fields()[c].name, qts.fields()[c].name);
        EXPECT_EQ(fieldKindName(ours.fields()[c].kind), fieldKindName(qts.fields()[c].kind)) << c;
        EXPECT_EQ(ours.fields()[c].size, qts.fields()[c].size) << c;
    }
    ASSERT_EQ(ours.recordCount(), qts.recordCount());
    for (int r = 0; r < ours.recordCount(); ++r)
        for (int c = 0; c < ours.fieldCount(); ++c) {
            const QVariant a = ours.value(r, c);
            QVariant b = qts.value(r, c);
            // Only Qt's value is replaced. If ours had the same mistake it would now differ from
            // the corrected value and fail. The type is compared as well, because QVariant can
            // find values of different types equal.
            for (const auto& [wrong, right] : mistakes)
                if (b == wrong && b.metaType() == wrong.metaType())
                    b = right;
            // Two QDateTime values are equal when they mean the same moment, even if one is local
            // and the other UTC, so the time specification is compared separately.
            const bool sameMoment =
                a.metaType().id() != QMetaType::QDateTime || a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
            // NaN is not equal to itself, so two of them would count as a difference without this.
            const bool bothNaN =
                a.metaType().id() == QMetaType::Double && std::isnan(a.toDouble()) && std::isnan(b.toDouble());
            // Equality alone is too weak, since QVariant takes an integer and a double of the same
            // value as equal; type and null state must agree too.
            EXPECT_TRUE((a == b || bothNaN) && a.metaType() == b.metaType() && a.isNull() == b.isNull() && sameMoment)
                << "row " << r << " column " << c << ": " << a.toString().toStdString() << " (" << a.typeName()
                << ") vs " << b.toString().toStdString() << " (" << b.typeName() << ")";
        }
}

// A SELECT of a column that is not there: refused with the server's reason and the statement.
void expectRefusal(Database& db, const QString& reason) {
    try {
        db.select(QStringLiteral("SELECT NI FROM ODD"));
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        // The message has three parts: the program's sentence, the server's reason directly after
        // it, and at the end the statement itself.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Baza podatkov je zavrnila stavek: ") + reason))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("SQL: SELECT NI FROM ODD")));
    }
}

// A column gives back every value as it went in, whatever its kind's form
// can or cannot hold: nulls anywhere, invalid days, a moment in another zone,
// a text no UTF-8 carries, a value of another kind.
TEST(DataColumn, GivesBackWhatWentIn) {
    const QDate day(2024, 2, 29);
    // Each case is one column: its kind and the values in the order they are added. Several mix
    // fitting values with one that the kind cannot hold, such as a word among integers or a UTC
    // moment after a local one. QChar(0xD800) is half of a surrogate pair, which has no valid
    // UTF-8 form.
    const QList<QPair<FieldKind, QVariantList>> cases{
        {FieldKind::Integer, {QVariant(), qint64(1) << 50, qint64(-7), QVariant(), QVariant()}},
        {FieldKind::Integer, {qint64(1), QStringLiteral("besedilo"), qint64(3)}},
        {FieldKind::Float, {2.5, QVariant(), -0.0, 1e300}},
        {FieldKind::Text,
         {QStringLiteral("Čebelica €"), QString(), QVariant(), QStringLiteral("кириллица"), QStringLiteral("")}},
        {FieldKind::Text, {QStringLiteral("a"), QString(QString(QChar(0xD800)) + u'b')}},
        {FieldKind::Date, {day, QDate(), QVariant(), QDate(-100, 1, 1), QDate(1, 1, 1)}},
        {FieldKind::DateTime,
         {QDateTime(day, QTime(23, 59, 59, 999)), QDateTime(), QVariant(), QDateTime(day, QTime(0, 0)),
          QDateTime(QDate(-4713, 1, 1), QTime(1, 0))}},
        {FieldKind::DateTime, {QDateTime(day, QTime(10, 0)), QDateTime(day, QTime(10, 0), Qt::UTC)}},
        {FieldKind::Blob, {QByteArray("\x00\x01", 2), QVariant()}},
        {FieldKind::Unknown, {qint64(1), 2.5, QStringLiteral("x"), QVariant()}},
    };
    for (const auto& [kind, values] : cases) {
        SCOPED_TRACE(fieldKindName(kind).toStdString());
        DataColumn column(kind);
        // All values go in before the first is read, so a value that does not fit must not disturb
        // those stored before it.
        for (const QVariant& v : values)
            column.append(v);
        ASSERT_EQ(column.size(), size_t(values.size()));
        for (int r = 0; r < values.size(); ++r) {
            const QVariant out = column.value(size_t(r));
            // An invalid QDate() and an empty QVariant() are different inputs: the first keeps its
            // date type, the second has none, and the comparison of types holds them apart.
            EXPECT_TRUE(out == values[r] && out.metaType() == values[r].metaType() &&
                        out.isNull() == values[r].isNull() && column.isNull(size_t(r)) == values[r].isNull())
                << "row " << r << ": " << out.toString().toStdString() << " (" << out.typeName() << ")";
            if (out.metaType().id() == QMetaType::QDateTime) {
                // The == above compares moments, so it would not notice a local time that came
                // back as UTC.
                EXPECT_EQ(out.toDateTime().timeSpec(), values[r].toDateTime().timeSpec()) << r;
            }
        }
    }
}

// SELECTs on SQLite read through SQLite's own interface give what Qt's driver
// gives: the same names, kinds and values, awkward ones included.
TEST(SqliteRoad, ReadsWhatQtsDriverReads) {
    TestDatabase server(TestServer::Sqlite);
    Database& db = server.db();
    // SQLite's column types are only preferences: a column declared INTEGER accepts a word, which
    // the second row makes use of.
    db.execute(QStringLiteral(
        "CREATE TABLE ODD (I INTEGER, F NUMERIC(18,6), D DATE, DT TIMESTAMP, T VARCHAR(20), B BLOB, N NUMERIC(10))"));
    db.execute(QStringLiteral(
        "INSERT INTO ODD VALUES (1, 2, '2024-02-29', '2024-03-05 14:07:09.250', 'Čebelica', X'00FF10', 7.6)"));
    // Here nearly each value is at odds with its column: words in numeric columns, a month 13, a
    // day without a time, a number in the text column and text in the blob.
    db.execute(QStringLiteral("INSERT INTO ODD VALUES ('besedilo', 'x', '2024-13-40', '2024-03-05', 42, 'niz', '12')"));
    // Nulls, a date with blanks around it, a time after T without seconds, and an empty text,
    // which must stay different from null.
    db.execute(
        QStringLiteral("INSERT INTO ODD VALUES (NULL, NULL, ' 2024-01-02 ', '2024-03-05T01:02', '', NULL, NULL)"));
    // One value for each kind of parameter. The whole set goes to each query, also to those that
    // use few or none. OD is used twice in one query, and MANJKA has no value here, so the two
    // roads must also agree on an unbound name.
    const SqlParams params{{QStringLiteral("OD"), QDate(2024, 1, 1)},
                           {QStringLiteral("ZDAJ"), QDateTime(QDate(2024, 3, 5), QTime(14, 7))},
                           {QStringLiteral("DA"), true},
                           {QStringLiteral("CELO"), qint64(1) << 40},
                           {QStringLiteral("REALNO"), 2.5},
                           {QStringLiteral("BESEDA"), QStringLiteral("Čebelica")},
                           {QStringLiteral("NIC"), QVariant()},
                           {QStringLiteral("PRAZNO"), QStringLiteral("")},
                           {QStringLiteral("BAJTI"), QByteArray("\x00\x01", 2)}};
    // The query without rows leaves only the declarations to tell the kinds. In the unions a
    // column has no declaration and its values change type from row to row, so the kind must come
    // from the values.
    const QString queries[] = {
        QStringLiteral("SELECT * FROM ODD ORDER BY ROWID"),
        QStringLiteral("SELECT * FROM ODD WHERE 1 = 0"),
        QStringLiteral(
            "SELECT COUNT(*), SUM(F), MAX(D), 1.5, 'x', NULL, '2024-01-02', '2024-01-02 03:04:05', X'41' FROM ODD"),
        QStringLiteral("SELECT 1 AS V UNION ALL SELECT 2.5 UNION ALL SELECT NULL"),
        QStringLiteral("SELECT '2024-01-02' AS V UNION ALL SELECT '2024-01-02 10:00'"),
        QStringLiteral("SELECT 'a' AS V UNION ALL SELECT '2024-01-02'"),
        QStringLiteral("SELECT I AS \"Čudno ime\", I AS i, T t FROM ODD"),
        QStringLiteral("SELECT :OD, :ZDAJ, :DA, :CELO, :REALNO, :BESEDA, :NIC, :PRAZNO, :BAJTI, :OD, :MANJKA"),
        QStringLiteral("SELECT * FROM ODD WHERE D >= :OD AND T <> :PRAZNO"),
    };
    for (const QString& sql : queries)
        expectSameAsQtsDriver(db, sql, params);
    // A statement SQLite refuses names it, as before.
    expectRefusal(db, QStringLiteral("no such column: NI"));
}

// SELECTs on PostgreSQL read through libpq give what Qt's driver gives:
// every type the schemas use and a few they may meet, awkward values, and
// parameters of every kind.
TEST(PostgresRoad, ReadsWhatQtsDriverReads) {
    TestDatabase server(TestServer::PostgreSql);
    Database& db = server.db();
    // Asks Qt's driver for the libpq connection it holds. The test stops if there is none, since
    // the comparisons below are about reading through libpq.
    ASSERT_NE(PostgresStatement::connectionOf(db.connection().driver()->handle()), nullptr)
        << "libpq's connection under Qt's";
    db.execute(
        QStringLiteral("CREATE TABLE ODD (I INTEGER, S SMALLINT, L BIGINT, F NUMERIC(18,6), N NUMERIC(10), R NUMERIC, "
                       "RE REAL, DP DOUBLE PRECISION, T VARCHAR(20), C CHAR(5), M TEXT, D DATE, DT TIMESTAMP, "
                       "TZ TIMESTAMP WITH TIME ZONE, TI TIME, B BYTEA, BO BOOLEAN, J JSON, U UUID)"));
    // Ordinary values in each column, with letters outside ASCII, a line break made by chr(10),
    // and fractions of a second.
    db.execute(QStringLiteral(
        "INSERT INTO ODD VALUES (1, 2, 1099511627776, 1234.5, 7, 0.1, 1.5, 2.25, 'Čebelica €', 'ab', "
        "'кириллица' || chr(10) || 'dve', '2024-02-29', '2024-03-05 14:07:09.25', '2024-03-05 14:07:09+00', "
        "'13:14:15.5', '\\x00ff10', true, '{\"a\": 1}', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"));
    // The lower limits of the three integer types, NaN and both infinities, empty texts and bytes,
    // and a day before the common era.
    db.execute(QStringLiteral(
        "INSERT INTO ODD VALUES (-2147483648, -32768, -9223372036854775808, -0.000001, 9999999999, 'NaN', "
        "'Infinity', '-Infinity', '', '', '', '0044-03-15 BC', 'infinity', '-infinity', '00:00', '\\x', false, "
        "'[]', NULL)"));
    // The last microsecond of a day: Qt keeps milliseconds, so .999999 must be cut to .999,
    // because rounding it up would change the date.
    db.execute(QStringLiteral(
        "INSERT INTO ODD VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, '9999-12-31', "
        "'2024-03-05 23:59:59.999999', NULL, '23:59:59.999999', NULL, NULL, NULL, NULL)"));
    db.execute(QStringLiteral("INSERT INTO ODD (I) VALUES (NULL)"));
    const SqlParams params{{QStringLiteral("OD"), QDate(2024, 1, 1)},
                           {QStringLiteral("ZDAJ"), QDateTime(QDate(2024, 3, 5), QTime(14, 7))},
                           {QStringLiteral("DA"), true},
                           {QStringLiteral("CELO"), qint64(1) << 40},
                           {QStringLiteral("REALNO"), 2.5},
                           {QStringLiteral("BESEDA"), QStringLiteral("Čebelica €")},
                           {QStringLiteral("NIC"), QVariant()},
                           {QStringLiteral("PRAZNO"), QStringLiteral("")}};
    // :NIC in the comments and ':PRAZNO' in the literal are no parameters, nor is the double colon
    // of a cast. MANJKA is again a name without a value. NULLS LAST and the other orderings keep
    // the rows of both readings in the same sequence.
    const QString queries[] = {
        QStringLiteral("SELECT * FROM ODD ORDER BY I NULLS LAST"),
        QStringLiteral("SELECT * FROM ODD WHERE 1 = 0"),
        QStringLiteral("SELECT COUNT(*), SUM(F), AVG(I), MAX(D), 1.5, 'x', NULL, 2::smallint, 3::bigint, I::oid, "
                       "CAST('2024-01-02' AS DATE), CAST(F AS NUMERIC(6,0)) FROM ODD GROUP BY I, F ORDER BY I"),
        QStringLiteral("SELECT I AS \"Čudno ime\", I AS i, T t, I::text || ':' AS \"x::y\" FROM ODD -- :NIC v opombi\n"
                       "WHERE T <> ':PRAZNO' /* :NIC */ OR T IS NULL ORDER BY 1"),
        QStringLiteral("SELECT * FROM ODD WHERE D >= :OD AND T <> :PRAZNO"),
        QStringLiteral("SELECT * FROM ODD WHERE DT < :ZDAJ OR BO = :DA OR L = :CELO OR F < :REALNO OR T = :BESEDA OR T "
                       "= :NIC OR I = :MANJKA"),
        QStringLiteral(
            "SELECT CAST(:OD AS DATE), CAST(:ZDAJ AS TIMESTAMP), CAST(:DA AS BOOLEAN), CAST(:CELO AS BIGINT), "
            "CAST(:REALNO AS DOUBLE PRECISION), CAST(:BESEDA AS VARCHAR(20)), CAST(:NIC AS INTEGER), :BESEDA || "
            ":BESEDA"),
    };
    // Qt's driver reads a day before the common era as one after it, and rounds a
    // moment's microseconds into the next day.
    const QtsMistakes mistakes = {
        {QDate(44, 3, 15), QDate(-44, 3, 15)},
        {QDateTime(QDate(2024, 3, 6), QTime(0, 0)), QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999))},
    };
    for (const QString& sql : queries)
        expectSameAsQtsDriver(db, sql, params, mistakes);
    // PostgreSQL turns unquoted names into small letters, so the NI of the statement comes back as
    // "ni".
    expectRefusal(db, QStringLiteral("ERROR:  column \"ni\" does not exist"));
    // The connection serves Qt's driver again after a refusal and inside a transaction.
    db.startTransaction();
    db.execute(QStringLiteral("INSERT INTO ODD (I) VALUES (99)"));
    // The row is not committed yet, so the SELECT can see it only by running on the same
    // connection and inside the same transaction as the INSERT.
    EXPECT_EQ(db.select(QStringLiteral("SELECT COUNT(*) FROM ODD WHERE I = 99")).field(0).asInteger(), 1);
    db.rollback();
    EXPECT_EQ(db.select(QStringLiteral("SELECT COUNT(*) FROM ODD WHERE I = 99")).field(0).asInteger(), 0);
}

// Named parameters become numbered ones outside literals, quoted names,
// comments and casts; a name used twice keeps its number.
TEST(PostgresRoad, NamedParametersBecomeNumberedOnlyWhereTheyStand) {
    QStringList names;
    // Traced: the first :A becomes $1 and so does the second, :Čas becomes $2 and :F_1 becomes $3.
    // The text literal, the quoted name, the cast and both comments pass unchanged.
    EXPECT_EQ(PostgresStatement::positional(
                  QStringLiteral("SELECT :A, ':B', \":C\", x::int, :A, :Čas -- :D\n/* :E */ :F_1"), &names),
              QStringLiteral("SELECT $1, ':B', \":C\", x::int, $1, $2 -- :D\n/* :E */ $3"));
    // The names keep their colon and stand in the order of their numbers, so the value for $2
    // belongs to the second name.
    EXPECT_EQ(names, (QStringList{QStringLiteral(":A"), QStringLiteral(":Čas"), QStringLiteral(":F_1")}));
    // Emptied so that the names of the first statement cannot be mistaken for those of the next.
    names.clear();
    // The doubled quote does not end the literal, so :X stays text. The last literal is never
    // closed and runs to the end of the statement without an error.
    EXPECT_EQ(PostgresStatement::positional(QStringLiteral("SELECT 'it''s :X' || :Y, 'open"), &names),
              QStringLiteral("SELECT 'it''s :X' || $1, 'open"));
    EXPECT_EQ(names, QStringList{QStringLiteral(":Y")});
}

}  // namespace
