// The preview of a long report under the offscreen platform: a 1,000,000-row
// report from SQLite through the engine, as a clerk opens it. Prints the time
// until page 1 is on screen, the time until the last page is laid out, and the
// memory while the clerk follows the growing report and then pages through it
// to the end.
//
//   build/bench/bench_preview_long [--rows 1000000] [--every 20]

#include "reportengine/Crpe.h"
#include "reportengine/PreviewWindow.h"

#include "platform/ProcessSetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

// The table and field names must match the PROMET table that main creates, and the sections reach
// it through the alias P. The footer prints "page N of M", whose total is settled only when the
// last page is laid out.
const char* kReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" title="Promet">
  <tables>
    <table name="PROMET" alias="P">
      <field name="IDP" kind="integer"/>
      <field name="OPIS" kind="text"/>
      <field name="ZNESEK" kind="number"/>
    </table>
  </tables>
  <sections>
    <section kind="pageHeader" height="8">
      <text x="0" y="1" width="30" height="5" size="9" bold="true">Številka</text>
      <text x="32" y="1" width="80" height="5" size="9" bold="true">Opis</text>
      <text x="120" y="1" width="40" height="5" size="9" bold="true" align="right">Znesek</text>
    </section>
    <section kind="details" height="5">
      <field x="0" y="0" width="30" height="5" size="9" source="{P.IDP}" format="0"/>
      <field x="32" y="0" width="80" height="5" size="9" source="{P.OPIS}"/>
      <field x="120" y="0" width="40" height="5" size="9" align="right" source="{P.ZNESEK}" format="#,##0.00"/>
    </section>
    <section kind="pageFooter" height="8">
      <special x="110" y="2" width="60" height="5" size="8" align="right" what="pageNofM"/>
    </section>
  </sections>
</report>
)";

// The highest value since the process started, in kilobytes on Linux, so it includes filling the
// database and not only the preview.
long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The second number in statm is the count of resident pages, taken here as 4,096 bytes each:
// 25,600 pages give 100 MB. Unlike the peak it can fall again, so callers sample it repeatedly. It
// returns 0 if the file cannot be opened.
long residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromLatin1(status.readAll()).section(u' ', 1, 1).toLong() * 4096 / (1024 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QStringLiteral("Rows of the report."),
                                        QStringLiteral("n"), QStringLiteral("1000000"));
    const QCommandLineOption everyOption(QStringLiteral("every"), QStringLiteral("Pages shown: every n-th."),
                                         QStringLiteral("n"), QStringLiteral("20"));
    parser.addOptions({rowsOption, everyOption});
    parser.addHelpOption();
    parser.process(app);
    const int rows = parser.value(rowsOption).toInt();
    // At least 1, since the paging loop advances by this value and would never end with 0. Text
    // that is no number also becomes 1.
    const int every = qMax(1, parser.value(everyOption).toInt());

    QTemporaryDir dir;
    const QString report = QDir(dir.path()).filePath(QStringLiteral("Promet.rpt"));
    QFile file(report);
    if (!file.open(QIODevice::WriteOnly) || file.write(kReport) < 0)
        return 1;
    // Closing flushes the report to disk before the engine opens it by name.
    file.close();
    {
        // The connection stays registered under the name LB after this block; only the local
        // handle and the query end here.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("LB"));
        db.setDatabaseName(QDir(dir.path()).filePath(QStringLiteral("promet.db")));
        QSqlQuery q(db);
        // The conditions run in order and stop at the first failure: open, create, fill. The
        // recursive query counts from 1 up to the row count, so 3 rows get the amounts 1.25, 2.5
        // and 3.75. Even with a count of 0 the starting SELECT gives one row.
        if (!db.open() || !q.exec(QStringLiteral("CREATE TABLE PROMET (IDP INTEGER, OPIS TEXT, ZNESEK REAL)")) ||
            !q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO PROMET SELECT i, 'Promet ' || i, i * 1.25 FROM n")
                        .arg(rows))) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return 1;
        }
    }
    // Read after the table is filled, so the baseline already holds what SQLite and Qt have taken
    // up.
    const long before = residentMegabytes();
    TCrpe crpe;
    crpe.setReportName(report);
    crpe.Output = TCrpe::OutputKind::toWindow;
    QElapsedTimer timer;
    timer.start();
    crpe.Execute();
    PreviewWindow* preview = crpe.Preview();
    // Execute() can return while later pages are still being laid out, but the first must exist by
    // now for the time below to mean anything.
    if (!preview || preview->pageCount() == 0)
        return 1;
    const double firstPage = timer.elapsed() / 1000.0;
    // The clerk follows the end of the growing report.
    long followed = 0;
    // Events must be processed in the loop so that the window can take in new pages and repaint.
    // The last page is asked for afresh each time because the count grows, and the highest memory
    // sample is kept.
    while (preview->layingOut()) {
        QCoreApplication::processEvents();
        preview->showPage(preview->pageCount() - 1);
        followed = qMax(followed, residentMegabytes());
    }
    const double laidOut = timer.elapsed() / 1000.0;
    const int pages = preview->pageCount();
    QElapsedTimer paging;
    paging.start();
    long paged = 0;
    int shown = 0;
    // With 45 pages and a step of 20 this shows pages 0, 20 and 40, so shown ends at 3. The
    // average below divides by that and not by the page count.
    for (int p = 0; p < pages; p += every, ++shown) {
        preview->showPage(p);
        // Lets the page be painted before the next is chosen, so the painting falls within the
        // measured time and memory.
        QCoreApplication::processEvents();
        paged = qMax(paged, residentMegabytes());
    }
    std::printf("%d rows, %d pages: page 1 on screen after %.3f s, the last page laid out after %.2f s\n", rows, pages,
                firstPage, laidOut);
    std::printf("resident memory: %ld MB before, at most %ld MB while following the report, %ld MB while paging\n",
                before, followed, paged);
    std::printf("%d pages shown in %.2f s (%.1f ms a page); peak resident %ld MB\n", shown, paging.elapsed() / 1000.0,
                paging.elapsed() / double(qMax(1, shown)), peakMegabytes());
    preview->close();
    return 0;
}
