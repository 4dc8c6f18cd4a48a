// Retrieving 100,000 rows of a two-table report from SQLite, with the
// selection pushed down to SQL and without.
//   build/bench/bench_report_retrieval

#include "platform/ProcessSetup.h"
#include "reportengine/ReportRetrieval.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times how long a two-table report takes to deliver its rows from an on-disk SQLite database. The
// first benchmark to run builds the database through fixture(), and later ones reuse it, so
// filling the tables stays outside the timed loop. Each iteration of Retrieve makes a new
// ReportRetrieval over the shared connection and drains it. The one-month pair differs only in
// pushDown, so comparing rows read with rows selected shows what filtering in SQL saves.
constexpr int kRows = 100000;

struct Fixture {
    QTemporaryDir dir;
    QString connection = QStringLiteral("bench");
    Fixture() {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE OSB (SFOSB INTEGER PRIMARY KEY, NZV VARCHAR(120), MST VARCHAR(60))"));
        q.exec(
            QStringLiteral("CREATE TABLE POG (IDPOG INTEGER PRIMARY KEY, SFOSB INTEGER, SFORG INTEGER, DAN DATE, "
                           "KRTKDD VARCHAR(30))"));
        // One transaction covers both fills; otherwise SQLite would commit every insert to disk
        // separately.
        db.transaction();
        q.prepare(QStringLiteral("INSERT INTO OSB VALUES (?, ?, ?)"));
        for (int i = 0; i < 1000; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("Stranka %1").arg(i));
            q.addBindValue(QStringLiteral("Kraj %1").arg(i % 50));
            q.exec();
        }
        q.prepare(QStringLiteral("INSERT INTO POG VALUES (?, ?, ?, ?, ?)"));
        for (int i = 0; i < kRows; ++i) {
            q.addBindValue(i);
            // Keys 0 to 999 all exist in OSB, so each POG row joins exactly one OSB row and the
            // join neither drops nor multiplies rows.
            q.addBindValue(i % 1000);
            q.addBindValue(i % 5);
            // 2024 has 366 days, so the dates stay within that year: row 60 falls on 1 March, and
            // row 366 is back at 1 January.
            q.addBindValue(QDate(2024, 1, 1).addDays(i % 366).toString(Qt::ISODate));
            q.addBindValue(QStringLiteral("K%1").arg(i));
            q.exec();
        }
        db.commit();
    }
    // The body runs before the members are destroyed, so the connection is dropped before the
    // temporary directory deletes the database file.
    ~Fixture() { QSqlDatabase::removeDatabase(connection); }

    ReportData report(const QString& selection) const {
        ReportData d;
        d.tables = {ReportTable{QStringLiteral("POG"),
                                QStringLiteral("POG"),
                                {{QStringLiteral("IDPOG"), QStringLiteral("integer")},
                                 {QStringLiteral("SFOSB"), QStringLiteral("integer")},
                                 {QStringLiteral("SFORG"), QStringLiteral("integer")},
                                 {QStringLiteral("DAN"), QStringLiteral("date")},
                                 {QStringLiteral("KRTKDD"), QStringLiteral("text")}}},
                    ReportTable{QStringLiteral("OSB"),
                                QStringLiteral("OSB"),
                                {{QStringLiteral("SFOSB"), QStringLiteral("integer")},
                                 {QStringLiteral("NZV"), QStringLiteral("text")},
                                 {QStringLiteral("MST"), QStringLiteral("text")}}}};
        d.links = {
            TableLink{QStringLiteral("POG"), QStringLiteral("SFOSB"), QStringLiteral("OSB"), QStringLiteral("SFOSB")}};
        d.selection = selection;
        return d;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void Retrieve(benchmark::State& state, const QString& selection, bool pushDown) {
    Fixture& f = fixture();
    int selected = 0, read = 0;
    for (auto _ : state) {
        ReportRetrieval rows(f.report(selection), {}, {}, f.connection);
        rows.pushDown = pushDown;
        rows.open();
        // Reset per iteration, so the counter reports one retrieval and not the sum of them.
        selected = 0;
        while (rows.next())
            ++selected;
        read = rows.rowsRead();
    }
    // Every iteration reads the same unchanged tables, so the last count times the iterations
    // gives the total.
    state.counters["rows_read_per_second"] =
        benchmark::Counter(double(state.iterations()) * read, benchmark::Counter::kIsRate);
    state.counters["selected"] = selected;
    state.counters["read"] = read;
}

const QString kAll = QStringLiteral("{POG.IDPOG} >= 0");
// March covers day offsets 60 to 90 and two of five SFORG values match, so 62 of every 1,830
// consecutive rows qualify.
const QString kMonth = QStringLiteral("{POG.DAN} in Date(2024,03,01) to Date(2024,03,31) and {POG.SFORG} in [1, 2]");

BENCHMARK_CAPTURE(Retrieve, all_rows, kAll, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Retrieve, one_month_pushed_down, kMonth, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Retrieve, one_month_in_memory, kMonth, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();  // as the program does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
