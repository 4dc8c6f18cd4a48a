// The clerk's look-ups on a firm-sized database (bench/firm-data): the "?"
// search with several prefixes (its count and first page, as Enter runs it)
// and the suggestions a look-up field offers while typing. Prints the time
// of each and the peak memory.
//
//   build/bench/bench_lookup_search --database FILE
//   build/bench/bench_lookup_search --postgresql HOST:PORT/DATABASE   (PGUSER, PGPASSWORD)

#include "core/Data.h"
#include "execution/Iskanje.h"
#include "execution/LookupSuggestions.h"
#include "platform/ProcessSetup.h"
#include "uikit/ACComboBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

// Times the two look-ups a user meets, the search dialog and the suggestions under an input field,
// against an existing database. main connects, then opens one dialog per table and drives it from
// a timer callback that types each text, presses Enter and finally closes the dialog. After that
// it feeds texts to a suggestion object directly. The database is only chosen on the command line,
// never made here, and the memory figure is read once after connecting and once at the end.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Gives an empty string when the name is missing or has nothing after it, which main treats as the
// option not being given.
QString argumentAfter(const QStringList& arguments, const QString& name) {
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

// Types the text into the open search and presses Enter, timed.
double searchOnce(TFIskanje& search, const QString& text) {
    // The text is set before the timer starts, so only the handling of Enter is measured.
    search.eiskanje->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QElapsedTimer timer;
    timer.start();
    // sendEvent delivers the key at once and returns when it has been handled, so the time covers
    // all work done inside the handler, but nothing it leaves to the event loop.
    QApplication::sendEvent(search.eiskanje, &enter);
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    PrepareProcess();
    // Has to precede QApplication, which chooses the platform plugin when it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString driver = QStringLiteral("SQLITE"), db = argumentAfter(app.arguments(), QStringLiteral("--database")),
            user = QStringLiteral("demo"), password = QStringLiteral("demo");
    // Wins over --database when both are given, and brings its own user and password.
    if (const QString server = argumentAfter(app.arguments(), QStringLiteral("--postgresql")); !server.isEmpty()) {
        driver = QStringLiteral("POSTGRESQL");
        db = server;
        user = qEnvironmentVariable("PGUSER", QStringLiteral("crprint_firm"));
        password = qEnvironmentVariable("PGPASSWORD", QStringLiteral("crprint_firm"));
    }
    if (db.isEmpty()) {
        std::fprintf(stderr, "usage: bench_lookup_search --database FILE | --postgresql HOST:PORT/DATABASE\n");
        return 1;
    }
    TD data({QStringLiteral("/LOG"), QStringLiteral("demo"), user, password, QStringLiteral("/PRG"),
             QStringLiteral("POROCILA"), QStringLiteral("/CR"), driver, db});
    // Read after the connection is made, so the final figure shows how far the look-ups raised the
    // peak beyond it.
    const long before = peakRssKb();

    const QList<std::pair<QString, QStringList>> searches = {
        {QStringLiteral("OSB"),
         {QStringLiteral("nov"), QStringLiteral("Z"), QStringLiteral("kovačič"), QStringLiteral("Horvat Ana"),
          QStringLiteral("xyz")}},
        {QStringLiteral("POG"), {QStringLiteral("nov"), QStringLiteral("kralj"), QStringLiteral("zzz")}}};
    for (const auto& [table, texts] : searches) {
        TFIskanje search;
        // Queued before Search is called, because it is Search's own event loop that runs it, once
        // the dialog is open. The table and texts are captured as copies under new names, since
        // C++17 does not let a lambda capture structured bindings directly.
        QTimer::singleShot(0, &search, [&, table = table, texts = texts] {
            for (const QString& text : texts) {
                const double ms = searchOnce(search, text);
                std::printf("\"?\" %s by NZV \"%s\": %.1f ms, %d rows shown, %s\n", qPrintable(table), qPrintable(text),
                            ms, search.DBGrid1->model()->rowCount(), qPrintable(search.LZadetki->text()));
            }
            // Ends the dialog after the last text; without it Search would go on waiting for a
            // user and the loop would not reach the next table.
            search.reject();
        });
        // The key column depends on the table, SFOSB for OSB and IDPOG for POG; both are searched
        // by NZV.
        search.Search(table, table == QStringLiteral("OSB") ? QStringLiteral("SFOSB") : QStringLiteral("IDPOG"),
                      QString(), QString(), QStringLiteral("NZV"));
    }

    TACComboBox box;
    box.setEditable(true);
    // Works on the box above, so the box must be editable by now and has to outlive it; being
    // declared earlier, it is destroyed later.
    LookupSuggestions suggestions(&box, {QStringLiteral("POG"), QStringLiteral("IDPOG"), QStringLiteral("KRTKDD"), {}});
    for (const QString& text :
         {QStringLiteral("kdd1000"), QStringLiteral("KDD10299"), QStringLiteral("k"), QStringLiteral("nič")}) {
        box.lineEdit()->setText(text);
        QElapsedTimer timer;
        timer.start();
        // Called directly instead of through typing, so that the time is that of the look-up
        // alone, without any wait between keystrokes.
        suggestions.Suggest();
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("suggestions for \"%s\" (contracts by KDD mark): %.1f ms, %d offered\n", qPrintable(text), ms,
                    suggestions.completer()->model()->rowCount());
    }
    std::printf("peak RSS: %ld KiB after connecting, %ld KiB after the look-ups\n", before, peakRssKb());
    return 0;
}
