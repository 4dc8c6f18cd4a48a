// Loading 100,000 rows of 10 columns from SQLite into a DataSet, beside
// Python's sqlite3 fetching the same rows (bench/sqlite_fetchall.py).
//   build/bench/bench_dataset_load
// With CRPRINT_BENCH_PG=host:port/database (and CRPRINT_BENCH_PGUSER,
// CRPRINT_BENCH_PGPASSWORD) the same rows on PostgreSQL too, beside Qt's
// driver reading them into a DataSet.
// Reports rows per second and the process's peak memory.

#include "core/DataSet.h"
#include "core/Database.h"
#include "platform/ProcessSetup.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Times how fast a table of 100,000 rows is read into a DataSet, on SQLite and, when the
// environment names a server, on PostgreSQL through two drivers. Each benchmark first makes its
// table and opens its connection, then repeats only the select inside the timed loop, and turns
// iterations times kRows into a rate. The SQLite one also starts a Python script on the same file
// and reports its figure as a counter. The PostgreSQL one is registered at run time, so a plain
// run needs no server.
constexpr int kRows = 100000;

// Writes the table through Qt's own driver under a separate connection name and returns the file's
// path. The caller's QTemporaryDir owns the file and has to outlive every use of it.
QString createDatabase(const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("bench.db"));
    {
        // The inner block destroys db and q before removeDatabase is called; Qt warns that a
        // connection is still in use if any such object is alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(
            QStringLiteral("CREATE TABLE T (ID INTEGER, SFOSB INTEGER, NZV VARCHAR(120), NSL VARCHAR(120), "
                           "DAN DATE, CAS TIMESTAMP, ZNS NUMERIC(18,6), TCJ NUMERIC(18,6), OPIS TEXT, "
                           "STV SMALLINT)"));
        // Without a transaction SQLite would commit every insert on its own, and filling the table
        // would take far longer.
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            // Values are bound by position, so these calls must keep the order of the table's
            // columns. After exec the next addBindValue starts again at the first.
            q.addBindValue(i);
            q.addBindValue(i % 977);
            q.addBindValue(QStringLiteral("Stranka %1").arg(i));
            q.addBindValue(QStringLiteral("Slovenska cesta %1, Ljubljana").arg(i % 300));
            // Month and day are padded to two digits and the day stops at 28, so the date is valid
            // in every month: i = 30 gives 2024-07-03.
            q.addBindValue(
                QStringLiteral("2024-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0')));
            q.addBindValue(QStringLiteral("2024-03-05 12:%1:00").arg(i % 60, 2, 10, QChar(u'0')));
            q.addBindValue(i * 1.25);
            q.addBindValue(i / 7.0);
            q.addBindValue(QStringLiteral("Opis vrstice številka %1").arg(i));
            q.addBindValue(i % 100);
            q.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return file;
}

// Google Benchmark may call this function several times while it settles on an iteration count,
// and each call builds the database and runs the Python script anew. Both lie outside the loop, so
// they cost waiting time but do not enter the result.
void DataSetLoad(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = createDatabase(dir);
    Database db(QStringLiteral("bench"));
    ConnectionSettings settings;
    settings.qtDriver = QStringLiteral("QSQLITE");
    settings.databaseName = file;
    settings.driverName = QStringLiteral("SQLITE");
    db.open(settings, {}, {});

    for (auto _ : state) {
        // The DataSet is destroyed at the end of each pass, so freeing its rows is part of the
        // measured time.
        DataSet rows = db.select(QStringLiteral("SELECT * FROM T"));
        // Uses the result, so that the compiler cannot drop the work as dead.
        benchmark::DoNotOptimize(rows.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // The anchor beside it: Python's sqlite3 fetching the same rows.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(CRPRINT_SOURCE_DIR "/bench/sqlite_fetchall.py"), file});
    // The script's whole output is taken as one number. If it fails or exceeds two minutes, the
    // counter is simply absent and the benchmark still counts.
    if (python.waitForFinished(120000) && python.exitCode() == 0)
        state.counters["python_sqlite3_rows_per_second"] = python.readAllStandardOutput().trimmed().toDouble();
    // kIsRate divides by the measured time, which is processor time here because UseRealTime is
    // not set.
    state.counters["rows_per_second"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    // The peak of the whole process, filling the table included, but not of the Python child. KiB
    // divided by 1024 gives MiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(DataSetLoad)->Unit(benchmark::kMillisecond);

// The same shape on PostgreSQL, made by the server.
void fillPostgres(Database& db) {
    // Clears what an interrupted earlier run may have left, as the table is otherwise dropped only
    // at the end of the benchmark.
    db.execute(QStringLiteral("DROP TABLE IF EXISTS BENCH_T"));
    db.execute(
        QStringLiteral("CREATE TABLE BENCH_T (ID INTEGER, SFOSB INTEGER, NZV VARCHAR(120), NSL VARCHAR(120), DAN DATE, "
                       "CAS TIMESTAMP, ZNS NUMERIC(18,6), TCJ NUMERIC(18,6), OPIS TEXT, STV SMALLINT)"));
    // generate_series includes both ends, so 0 to kRows - 1 gives exactly kRows rows. The modulo
    // signs need the space after them: arg would take a % directly before a digit for a
    // placeholder.
    db.execute(
        QStringLiteral(
            "INSERT INTO BENCH_T SELECT i, i % 977, 'Stranka ' || i, 'Slovenska cesta ' || (i % 300) || ', Ljubljana', "
            "DATE '2024-01-01' + (i % 365), TIMESTAMP '2024-03-05 12:00' + (i % 60) * INTERVAL '1 minute', "
            "i * 1.25, i / 7.0, 'Opis vrstice številka ' || i, i % 100 FROM generate_series(0, %1) i")
            .arg(kRows - 1));
}

std::unique_ptr<Database> openPostgres() {
    auto db = std::make_unique<Database>(QStringLiteral("bench_pg"));
    const ConnectionSettings settings =
        ConnectionSettings::resolve(QString(), QStringLiteral("POSTGRESQL"), qEnvironmentVariable("CRPRINT_BENCH_PG"));
    db->open(settings, qEnvironmentVariable("CRPRINT_BENCH_PGUSER"), qEnvironmentVariable("CRPRINT_BENCH_PGPASSWORD"));
    return db;
}

// The argument picks the reader: 0 goes through Database::select, 1 through a QSqlQuery on the
// same connection object. The table is made anew for each call and dropped after the loop, both
// untimed.
void DataSetLoadPostgres(benchmark::State& state) {
    std::unique_ptr<Database> db = openPostgres();
    fillPostgres(*db);
    const bool qtDriver = state.range(0) == 1;
    for (auto _ : state) {
        if (qtDriver) {
            QSqlQuery query(db->connection());
            // Has to be set before exec. It tells Qt that the rows are read once from first to
            // last, so it need not keep them for going back.
            query.setForwardOnly(true);
            // Asks Qt for numeric columns as doubles instead of the strings its high-precision
            // setting gives.
            query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
            query.exec(QStringLiteral("SELECT * FROM BENCH_T"));
            benchmark::DoNotOptimize(DataSet::read(query, QStringLiteral("QPSQL")).recordCount());
        } else {
            benchmark::DoNotOptimize(db->select(QStringLiteral("SELECT * FROM BENCH_T")).recordCount());
        }
    }
    state.SetLabel(qtDriver ? "Qt's driver" : "libpq");
    state.counters["rows_per_second"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    db->execute(QStringLiteral("DROP TABLE BENCH_T"));
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();  // as the program does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Registration has to come before RunSpecifiedBenchmarks. Rates use wall time here, since
    // processor time of this process would miss the server's share.
    if (qEnvironmentVariableIsSet("CRPRINT_BENCH_PG"))
        benchmark::RegisterBenchmark("DataSetLoadPostgres", DataSetLoadPostgres)
            ->Arg(0)
            ->Arg(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);  // the server works in its own process
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
