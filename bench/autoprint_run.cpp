// The nightly batch end to end: the demo's statement run over N contracts of
// its own, each with one delivery instruction (work list, the run's SQL file
// a row, the report to PDF by the engine's export, the archive, the RPTHST
// row), as the command line runs it. Prints contracts a second and the peak
// memory before and after.
//
//   build/bench/bench_autoprint_run [--contracts 1000] [--keep DIR] [--no-anchor]
//       [--database FILE | --postgresql HOST:PORT/DATABASE] [--statements]
// Without a database it makes the demo's anew; --database and --postgresql
// run on one bench/firm-data made (a firm's size around the run's contracts),
// its bench contracts from an earlier run replaced. PostgreSQL's user and
// password: PGUSER and PGPASSWORD (crprint_firm as firm-data makes it).
// The anchor beside it: ReportLab (../shared/bench/reportlab_burst.py) making
// as many one-page PDFs, nothing else.
//   perf record -g build/bench/bench_autoprint_run --contracts 1000; perf report

#include "autoprint/AutoPrintJob.h"
#include "autoprint/AutoPrintPipeline.h"
#include "core/Data.h"

#include <QApplication>
#include "platform/ProcessSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Fills a database with contracts numbered from kFirstContract, gathers them into a work list,
// runs the batch pipeline over that list once and prints throughput, memory, statements and time
// per stage. main first settles the home directory and the database, then writes this computer's
// settings, then adds the contracts, and only then builds the job, because the job reads what the
// earlier steps stored. The same TD connection serves the setup, the gathering and the final
// counts. The exit code tells a script whether the setup worked and whether the run stored enough
// files.
constexpr int kFirstContract = 500000;
// Both ends belong to the range, so it holds 500,000 contracts. addContracts deletes by this range
// before it inserts, so anything else numbered inside it is lost.
constexpr int kLastContract = 999999;  // below the firm's own (demo/firm.sql)
// Must stay below 10, since an order's key is the contract's key times ten plus n. The order date
// puts n + 2 after a literal 0, which gives a two-digit month only up to n = 7.
constexpr int kOrdersPerContract = 4;

// The kernel's high-water mark for this process, in KiB on Linux. It never falls, so a later
// reading shows only how far the peak rose, not what is in use now. Child processes are not part
// of it.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Finds the first occurrence of the name and returns the word after it, whatever that word is. The
// fallback comes back when the name is absent or is the last word: with "--contracts" at the very
// end, the caller gets "1000".
QString argumentAfter(const QStringList& arguments, const QString& name, const QString& fallback) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

// Feeds a script to the sqlite3 command line tool on its standard input. With -bail the tool stops
// at the first failing statement and exits with a non-zero code, so a half-applied script is
// reported as a failure.
bool sqlite(const QString& db, const QString& inputFile) {
    QProcess shell;
    shell.setStandardInputFile(inputFile);
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), db});
    // False when the tool could not be started or ran longer than two minutes; the exit code
    // counts only once the process has finished.
    if (shell.waitForFinished(120000) && shell.exitCode() == 0)
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(inputFile), shell.readAllStandardError().constData());
    return false;
}

// Contracts of 2030 in line "U", each with its orders and its instruction, in one transaction.
void addContracts(TD& data, int count) {
    // One transaction around the deletes and inserts spares a commit per statement, which would
    // dominate the setup for thousands of rows.
    data.StartTransaction();
    // Shared tail of the deletes below: " BETWEEN 500000 AND 999999", appended straight after the
    // column name.
    const QString bench = QStringLiteral(" BETWEEN %1 AND %2").arg(kFirstContract).arg(kLastContract);
    for (const QString& table :
         {QStringLiteral("NRC"), QStringLiteral("RPT_POG"), QStringLiteral("RPT_HANDOVER"), QStringLiteral("POG")})
        data.DB.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE IDPOG") + bench);
    // These rows are found through RPTHST, so they have to go while the RPTHST rows still exist;
    // after the next delete the subselect would find nothing.
    data.DB.execute(QStringLiteral("DELETE FROM RPT_DELIVERY WHERE IDRPTHST IN (SELECT IDRPTHST FROM RPTHST "
                                   "WHERE IDPOG") +
                    bench + u')');
    data.DB.execute(QStringLiteral("DELETE FROM RPTHST WHERE IDPOG") + bench);
    for (int i = 0; i < count; ++i) {
        const int contract = kFirstContract + i;
        // %1 stands twice and one arg call fills both places, so contract 500001 gets the mark
        // KDD500001. SFOSB cycles through 10, 11 and 12. Line 'U' and the 2030 date are what the
        // job in main filters on.
        data.DB.execute(QStringLiteral("INSERT INTO POG (IDPOG, SFOSB, SFORG, SFDJV, DAN, KRTKDD) VALUES (%1, %2, 1, "
                                       "'U', '2030-06-01', 'KDD%1')")
                            .arg(contract)
                            .arg(10 + i % 3));
        // For contract 500001 and n = 2 this gives order 5000012, named N-5000012, with LOT 150
        // and the date 2030-04-10.
        for (int n = 0; n < kOrdersPerContract; ++n)
            data.DB.execute(
                QStringLiteral(
                    "INSERT INTO NRC (IDNRC, IDPOG, STNRC, LOT, SPR) VALUES (%1, %2, 'N-%1', %3, '2030-0%4-10')")
                    .arg(contract * 10 + n)
                    .arg(contract)
                    .arg(100 + n * 25)
                    .arg(n + 2));
        // The contract's number serves as the instruction's key too, which keeps the keys unique
        // within the run. Report 1 is the number main passes to ApplyReportOptions.
        data.DB.execute(QStringLiteral("INSERT INTO RPT_POG (IDRPTPOG, IDREPORT, IDPOG, VRSTA, NAVODILO, EMAIL, "
                                       "EMAIL1, EMAIL2, AKT) VALUES (%1, 1, %1, '', 'POSTA_NE', '', '', '', 'D')")
                            .arg(contract));
    }
    data.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();  // as the program does
    // Qt picks its platform plugin when QApplication is constructed, so the default has to be in
    // the environment before that. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Removed with all its contents when main returns, which is why --keep names another directory
    // for the output.
    QTemporaryDir temporary;
    QApplication app(argc, argv);
    const int contracts = argumentAfter(app.arguments(), QStringLiteral("--contracts"), QStringLiteral("1000")).toInt();
    const QString home = argumentAfter(app.arguments(), QStringLiteral("--keep"), temporary.path());
    QDir().mkpath(home + QStringLiteral("/Report"));
    // Set before TD and the job are constructed, so whatever reads it from there on finds the
    // run's own directory.
    qputenv("CRPRINT_HOME", home.toUtf8());

    // The defaults describe the SQLite case. --postgresql replaces driver, database, user and
    // password together and wins when --database is given as well.
    QString driver = QStringLiteral("SQLITE"), db = argumentAfter(app.arguments(), QStringLiteral("--database"), {}),
            user = QStringLiteral("demo"), password = QStringLiteral("demo");
    if (const QString server = argumentAfter(app.arguments(), QStringLiteral("--postgresql"), {}); !server.isEmpty()) {
        driver = QStringLiteral("POSTGRESQL");
        db = server;
        user = qEnvironmentVariable("PGUSER", QStringLiteral("crprint_firm"));
        password = qEnvironmentVariable("PGPASSWORD", QStringLiteral("crprint_firm"));
    } else if (db.isEmpty()) {
        db = home + QStringLiteral("/bench.db");
        // With --keep an earlier run may have left its bench.db here, and the schema script should
        // start from an empty file.
        QFile::remove(db);
        if (!sqlite(db, QStringLiteral(CRPRINT_SOURCE_DIR "/schema/sqlite.sql")) ||
            !sqlite(db, QStringLiteral(CRPRINT_SOURCE_DIR "/demo/data.sql")))
            return 1;
    }
    const QDir reports(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report"));
    for (const QString& file : reports.entryList(QDir::Files)) {
        // QFile::copy refuses to overwrite, so without the removal a kept directory would go on
        // using the old reports.
        QFile::remove(home + QStringLiteral("/Report/") + file);
        QFile::copy(reports.filePath(file), home + QStringLiteral("/Report/") + file);
    }

    TD data({QStringLiteral("/LOG"), QStringLiteral("demo"), user, password, QStringLiteral("/PRG"),
             QStringLiteral("POROCILA"), QStringLiteral("/CR"), driver, db});
    // The settings are keyed by computer name. Clearing this computer's rows first keeps a second
    // run on the same database from adding each name twice.
    data.DB.execute(QStringLiteral("DELETE FROM RPT_SETTINGS WHERE COMPUTER = :C"),
                    {{QStringLiteral("C"), data.ComputerName}});
    for (const auto& [name, value] :
         QList<std::pair<QString, QString>>{{QStringLiteral("PDFFile"), home + QStringLiteral("/PDF/izpis.pdf")},
                                            {QStringLiteral("PDFPath"), home + QStringLiteral("/PDF/Arhiv/")},
                                            {QStringLiteral("crystalexport"), QStringLiteral("D")},
                                            {QStringLiteral("zunanjetiskanje"), QStringLiteral("D")},
                                            {QStringLiteral("kopija"), QStringLiteral("N")},
                                            {QStringLiteral("timeout"), QStringLiteral("0")}})
        data.DB.execute(
            QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES (:C, :N, :V)"),
            {{QStringLiteral("C"), data.ComputerName}, {QStringLiteral("N"), name}, {QStringLiteral("V"), value}});
    addContracts(data, contracts);

    TAutoPrintJob job(data.DB);
    job.AutomaticMode = true;
    // Reads by the same computer name under which the settings were inserted above, so it has to
    // follow those inserts.
    job.LoadSettings(data.ComputerName);
    job.ApplyReportOptions(1);
    // The period covers the whole of 2030 and the line is 'U', matching the contracts addContracts
    // made. They are set after the two loading calls, so these values hold whatever those calls
    // left behind.
    job.Dan = QDate(2030, 1, 1);
    job.DanDo = QDate(2030, 12, 31);
    job.Lines = {QStringLiteral("U")};
    job.OnlyUncreated = false;
    QElapsedTimer gathering;
    // Gathering is timed apart from the run, so the contracts per second below do not include it.
    gathering.start();
    job.Gather();
    const qint64 gatherMs = gathering.elapsed();
    // Taken after the gathering, so the work list is already in this figure and the rise reported
    // later belongs to the run.
    const long before = peakRssKb();

    // --statements: what the run sends, by how often
    QHash<QString, int> sent;
    // simplified() collapses whitespace, so the same statement laid out differently is counted
    // under one key.
    if (app.arguments().contains(QStringLiteral("--statements")))
        data.DB.setStatementObserver([&sent](const QString& sql, const SqlParams&) { ++sent[sql.simplified()]; });
    TAutoPrintPipeline run(job);
    QElapsedTimer timer;
    timer.start();
    run.Run([] { return std::optional<QString>(); });
    const double seconds = timer.elapsed() / 1000.0;

    const qint64 stored =
        data.DB
            .select(QStringLiteral("SELECT COUNT(*) FROM RPTHST WHERE FILEDATA IS NOT NULL AND IDPOG >= %1")
                        .arg(kFirstContract))
            .field(0)
            .asInteger();
    const qint64 firm = data.DB.select(QStringLiteral("SELECT COUNT(*) FROM POG")).field(0).asInteger();
    // The observer holds a reference to sent, which is destroyed before data is, so it is detached
    // here, before sent is read.
    data.DB.setStatementObserver({});
    QList<std::pair<int, QString>> often;
    for (auto it = sent.cbegin(); it != sent.cend(); ++it)
        often.append({it.value(), it.key()});
    // Most frequent first; statements with equal counts come in no particular order.
    std::sort(often.begin(), often.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [times, sql] : often)
        std::printf("%7d  %s\n", times, qPrintable(sql.left(160)));
    std::printf("%s\n", qPrintable(run.Summary()));
    std::printf("on %s, %lld contracts in all; %llu statements sent\n", qPrintable(driver), firm,
                static_cast<unsigned long long>(data.DB.statementCount()));
    std::printf(
        "work list of %d rows gathered in %lld ms; run of %d contracts in %.2f s: %.1f contracts/s; %lld stored\n",
        job.WorkList() ? job.WorkList()->recordCount() : 0, gatherMs, contracts, seconds, contracts / seconds, stored);
    std::printf("peak RSS: %ld KiB before the run, %ld KiB after it\n", before, peakRssKb());
    // The anchor on the same machine: ReportLab making as many bare one-page PDFs.
    if (!app.arguments().contains(QStringLiteral("--no-anchor"))) {
        // Includes starting the Python interpreter, as the timer runs before the process is
        // launched.
        QElapsedTimer anchor;
        anchor.start();
        QProcess reportLab;
        reportLab.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(CRPRINT_SOURCE_DIR "/../shared/bench/reportlab_burst.py"), QStringLiteral("files"),
             QString::number(contracts), QStringLiteral("ttf"), home + QStringLiteral("/reportlab")});
        // -1 waits without a time limit. A failed anchor is only reported and leaves the exit code
        // alone.
        if (reportLab.waitForFinished(-1) && reportLab.exitCode() == 0) {
            // Both sides make the same number of documents, so the ratio of rates is theirs /
            // seconds: 6 s for ReportLab against 12 s for the batch prints 0.50x.
            const double theirs = anchor.elapsed() / 1000.0;
            std::printf("ReportLab, %d one-page PDFs alone: %.2f s, %.1f/s; the whole batch runs at %.2fx of it\n",
                        contracts, theirs, contracts / theirs, theirs / seconds);
        } else {
            std::printf("ReportLab anchor not run: %s\n", reportLab.readAllStandardError().constData());
        }
    }
    std::printf("where a row's time goes (ms a row; the PDF on another thread):");
    // A stage's total is spread over the contracts: 2.5 s over 1,000 contracts prints as 2.500 ms.
    for (int stage = 0; stage < TBatchStages::StageCount; ++stage)
        std::printf(" %s %.3f", TBatchStages::kNames[stage],
                    run.Stages.seconds(TBatchStages::Stage(stage)) * 1000.0 / contracts);
    std::printf("\n");
    // 0 needs a run without failures and at least as many stored files as contracts asked for;
    // otherwise 2. A failed database setup has already returned 1.
    return run.Failed == 0 && stored >= contracts ? 0 : 2;
}
