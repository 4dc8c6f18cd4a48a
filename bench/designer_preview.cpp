// The designer's preview laid out again after an edit: the demo's orders
// report (a group a contract with its sum, page N of M) over 1,000 and
// 10,000 orders on SQLite. Wall time from the change to the new pages shown
// (laid out on the preview's own thread with a connection of its own).
//   build/bench/bench_designer_preview

#include "core/Database.h"
#include "designer/DesignDocument.h"
#include "designer/DesignPreview.h"
#include "platform/ProcessSetup.h"
#include "reportengine/PreviewWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void fill(Database& db, int orders) {
    QFile schema(QStringLiteral(CRPRINT_SOURCE_DIR "/schema/sqlite.sql"));
    schema.open(QIODevice::ReadOnly);
    for (const QString& statement : QString::fromUtf8(schema.readAll()).split(u';'))
        if (!statement.trimmed().isEmpty())
            QSqlQuery(db.connection()).exec(statement);
    db.startTransaction();
    for (int c = 0; c < orders / 10; ++c)
        db.execute(QStringLiteral(
                       "INSERT INTO POG (IDPOG, SFOSB, SFORG, DAN, KRTKDD) VALUES (%1, 1, 1, '2024-01-01', 'KDD%1')")
                       .arg(c));
    QSqlQuery insert(db.connection());
    insert.prepare(QStringLiteral("INSERT INTO NRC (IDNRC, IDPOG, STNRC, SPR, DOGNRC, LOT) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < orders; ++i) {
        insert.addBindValue(i + 1);
        insert.addBindValue(i % (orders / 10));
        insert.addBindValue(QStringLiteral("N-%1").arg(i));
        insert.addBindValue(QStringLiteral("2024-02-%1 10:00:00").arg(i % 28 + 1, 2, 10, QChar(u'0')));
        insert.addBindValue(i % 2 ? QStringLiteral("N") : QStringLiteral("P"));
        insert.addBindValue(10.0 + i % 500);
        insert.exec();
    }
    db.commit();
}

void PreviewAfterAnEdit(benchmark::State& state) {
    const int orders = int(state.range(0));
    QTemporaryDir dir;
    Database db(QStringLiteral("bench"));
    ConnectionSettings settings;
    settings.qtDriver = QStringLiteral("QSQLITE");
    settings.driverName = QStringLiteral("SQLITE");
    settings.databaseName = dir.filePath(QStringLiteral("bench.db"));
    QFile(settings.databaseName).open(QIODevice::WriteOnly);  // an empty file is an empty database
    db.open(settings, {}, {});
    fill(db, orders);
    DesignDocument document;
    document.open(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/Narocila.rpt"));
    DesignPreview preview(document);
    preview.setConnection(db.connectionName());
    QEventLoop shown;
    QObject::connect(&preview, &DesignPreview::refreshed, &shown, &QEventLoop::quit);
    preview.refresh();
    shown.exec();
    if (!preview.error().isEmpty())
        state.SkipWithError(preview.error().toStdString().c_str());
    int pages = 0;
    for (auto _ : state) {
        document.moveObjects({{3, 0}}, 0.5, 0);  // a field of the details one step right
        preview.refresh();
        shown.exec();  // until the new pages are shown
        pages = preview.pages().pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["orders"] = orders;
}

BENCHMARK(PreviewAfterAnEdit)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();  // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
