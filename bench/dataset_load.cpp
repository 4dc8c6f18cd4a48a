// Loading 100,000 rows of 10 columns from SQLite into a DataSet, beside
// Python's sqlite3 fetching the same rows (bench/sqlite_fetchall.py).
//   build/bench/bench_dataset_load
// Reports rows per second and the process's peak memory.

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

constexpr int kRows = 100000;

QString createDatabase(const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("bench.db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE T (ID INTEGER, SFOSB INTEGER, NZV VARCHAR(120), NSL VARCHAR(120), "
                              "DAN DATE, CAS TIMESTAMP, ZNS NUMERIC(18,6), TCJ NUMERIC(18,6), OPIS TEXT, "
                              "STV SMALLINT)"));
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            q.addBindValue(i);
            q.addBindValue(i % 977);
            q.addBindValue(QStringLiteral("Stranka %1").arg(i));
            q.addBindValue(QStringLiteral("Slovenska cesta %1, Ljubljana").arg(i % 300));
            q.addBindValue(QStringLiteral("2024-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0')));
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
        DataSet rows = db.select(QStringLiteral("SELECT * FROM T"));
        benchmark::DoNotOptimize(rows.recordCount());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    // The anchor beside it: Python's sqlite3 fetching the same rows.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CRPRINT_SOURCE_DIR "/bench/sqlite_fetchall.py"), file});
    if (python.waitForFinished(120000) && python.exitCode() == 0)
        state.counters["python_sqlite3_rows_per_second"] = python.readAllStandardOutput().trimmed().toDouble();
    state.counters["rows_per_second"] =
        benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

BENCHMARK(DataSetLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();  // as the program does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
