// Draws ids for the contention test: counter_draw id|key|report <count> <command line>
// prints one drawn value a line ("report": a new report's id, its row written as the editor does).

#include "core/CatalogueCodes.h"
#include "core/Data.h"
#include "core/NamedCounters.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString kind = arguments.takeFirst();
    const int count = arguments.takeFirst().toInt();
    QTemporaryDir home;
    qputenv("CRPRINT_HOME", home.path().toUtf8());
    try {
        TD data(arguments);
        QTextStream out(stdout);
        for (int i = 0; i < count; ++i) {
            if (kind == QStringLiteral("report")) {
                const qint64 id = NextCustomReportId();
                data.DB.execute(QStringLiteral("INSERT INTO POROCILA (ID_POROCILA, ID_KATEGORIJA, STEVILKA_POR, "
                                               "NASLOV_POR) VALUES (:ID, 1, 1, 'Novo')"),
                                {{QStringLiteral("ID"), id}});
                out << id << '\n';
                continue;
            }
            out << (kind == QStringLiteral("id") ? QString::number(data.GetId(QStringLiteral("IDRPTPOG")))
                                                 : NextKey(QStringLiteral("Prevod_data"), true))
                << '\n';
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        QFile log(home.filePath(QStringLiteral("Crerror.log")));  // what the start-up showed
        if (log.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s\n", log.readAll().constData());
        return 1;
    }
    return 0;
}
