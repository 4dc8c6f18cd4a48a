// The creation pass of the translation component over a window of 50
// labels, with the local cache valid and invalid; the durations are the
// component's own, from "PrevodForme.Log".
//   build/bench/bench_translation_pass [--runs 20]

#include "core/Data.h"
#include "platform/ProcessSetup.h"
#include "translation/KymPrevod.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Measures the translation of a window of labels twice per run, first without the cache file and
// then with what the first pass left behind. main prepares a temporary home holding the database,
// settings and translation rows, and pass() builds a new window each time and hands it to
// TKymPrevod. Timings come from the log in that home, not from a clock here, so the environment
// must point there before the application starts. Medians over the runs are printed at the end.
constexpr int kControls = 50;

// The duration the component logged for the window, in milliseconds.
int loggedMs(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("PrevodForme.Log")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString value = QString::fromUtf8(file.readAll()).trimmed().section(u'=', 1);  // HH:NN:SS:ZZZ
    const QStringList parts = value.split(u':');
    return parts.size() == 4
               ? ((parts[0].toInt() * 60 + parts[1].toInt()) * 60 + parts[2].toInt()) * 1000 + parts[3].toInt()
               : -1;
}

int pass(const QString& folder) {
    QWidget window;
    window.setObjectName(QStringLiteral("FPetdeset"));
    for (int i = 0; i < kControls; ++i) {
        auto* label = new QLabel(QStringLiteral("Oznaka %1").arg(i), &window);
        label->setObjectName(QStringLiteral("Label%1").arg(i));
    }
    // The constructor does the whole pass, since the log is read while prevod is still alive. The
    // labels need their names and texts before this point.
    TKymPrevod prevod(&window);
    return loggedMs(folder);
}

double median(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values: with 20 runs, the eleventh
    // smallest. No runs give 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();  // as the program does
    // Runs without a display unless the caller chose a platform; Qt reads this when QApplication
    // is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("CRPRINT_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    // A missing or non-numeric number after the option becomes 0, so no pass runs and both medians
    // print as 0.
    const int runs = app.arguments().contains(QStringLiteral("--runs"))
                         ? app.arguments().value(app.arguments().indexOf(QStringLiteral("--runs")) + 1).toInt()
                         : 20;

    const QString db = QDir(home.path()).filePath(QStringLiteral("bench.db"));
    QProcess sqlite;
    sqlite.setStandardInputFile(QStringLiteral(CRPRINT_SOURCE_DIR "/schema/sqlite.sql"));
    sqlite.start(QStringLiteral("sqlite3"), {db});
    // False also covers a sqlite3 tool that could not be started, besides one still running after
    // 60 seconds.
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0) {
        std::fprintf(stderr, "the schema cannot be made: %s\n", sqlite.readAllStandardError().constData());
        return 1;
    }
    QFile settings(QDir(home.path()).filePath(QStringLiteral("KymTrans.ini")));
    settings.open(QIODevice::WriteOnly);
    settings.write("[KYM]\r\nLANGUAGE=ENG\r\nTRANSLATE=1\r\n");
    settings.close();

    TD data({QStringLiteral("/LOG"), QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("bench"),
             QStringLiteral("/PRG"), QStringLiteral("POROCILA"), QStringLiteral("/CR"), QStringLiteral("SQLITE"), db});
    data.DB.execute(
        QStringLiteral("INSERT INTO PREVOD_FORME (ID_PREVODA, FORMNAME, PROGRAMNAME, DT_CHANGE) VALUES (1, "
                       "'FPetdeset', 'TOLVIX', '2026-01-05 10:00:00')"));
    // Labels 0 to 39 get rows whose NAME equals the object name set in pass(); labels 40 to 49
    // find none.
    for (int i = 0; i < kControls - 10; ++i) {  // 40 translated, 10 not in the tables
        data.DB.execute(QStringLiteral("INSERT INTO PREVOD_ORG (ID_PREVODA, ID_PREVOD_ORG, NAME, ORGTEXT) VALUES (1, "
                                       "%1, 'Label%1', 'Oznaka %1')")
                            .arg(i));
        data.DB.execute(QStringLiteral("INSERT INTO PREVOD_DATA (ID_PREVODA, ID_PREVOD_ORG, ID_PREVOD_DATA, NAME, "
                                       "KODA_JEZIKA, TRANSLTEXT, TRANSLATED) "
                                       "VALUES (1, %1, %1, 'Label%1', 'ENG', 'Label %1', 'Y')")
                            .arg(i));
    }
    const QString cache = QDir(home.path()).filePath(QStringLiteral("LNG/TOLVIX_ENG.lng"));
    std::vector<int> invalid, valid;
    for (int r = 0; r < runs; ++r) {
        // Deleting the file makes the first pass start without a cache. Nothing touches it between
        // the two passes, so their order must stay.
        QFile::remove(cache);
        const quint64 before = data.DB.statementCount();
        invalid.push_back(pass(home.path()));
        const quint64 invalidStatements = data.DB.statementCount() - before;
        valid.push_back(pass(home.path()));
        // Statement counts are printed for the first run only. With counter readings of 90, 97 and
        // 99, the passes took 7 and 2.
        if (r == 0)
            std::printf("statements a pass: cache invalid %llu, valid %llu\n", invalidStatements,
                        data.DB.statementCount() - before - invalidStatements);
    }
    std::printf(
        "creation pass over %d labels (median of %d, from PrevodForme.Log): cache invalid %.0f ms, cache valid %.0f "
        "ms\n",
        kControls, runs, median(invalid), median(valid));
    return 0;
}
