// crrender: renders a report file to PDF on a database, for report authors
// and tests.
//
//   crrender --report Pogodbe.rpt --driver SQLITE --server demo.db --output izpis.pdf
//            [--user U --password P] [--param NAME=value]... [--formula NAME=text]...
//            [--selection "formula"] [--title "title"] [--dump]
//
// Parameter values are written as the engine takes them (dates "yyyy,mm,dd").
// --dump prints the laid-out pages as text instead of writing a file;
// --preview shows them in the preview window.
//
//   crrender --check Pogodbe.rpt [--driver SQLITE --server demo.db]
//
// checks the file (it reads, its formulas parse and name what is there, and
// with a database its tables and columns are in it); each problem on standard
// error as "file:line:column: message", exit code 1 when there is one.
//
//   crrender --report Pogodbe.rpt --driver … --server … --output izpis.pdf --watch
//
// renders again whenever the file is saved, until stopped.

#include "core/Database.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/ProcessSetup.h"
#include "reportengine/Crpe.h"
#include "reportengine/ReportCheck.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTextStream>
#include <QTimer>

namespace {

// The job as the command line asks for it: report, title, selection,
// parameter values and formulas. Throws EKymError.
void configure(TCrpe& crpe, const QCommandLineParser& parser, const QString& connection) {
    crpe.Connect.ConnectionName = connection;
    crpe.setReportName(QFileInfo(parser.value(QStringLiteral("report"))).absoluteFilePath());
    if (parser.isSet(QStringLiteral("title")))
        crpe.ReportTitle = parser.value(QStringLiteral("title"));
    if (parser.isSet(QStringLiteral("selection")))
        crpe.SelectionFormula = QStringList{parser.value(QStringLiteral("selection"))};
    const auto split = [](const QString& pair) {
        return std::pair{pair.section(u'=', 0, 0).trimmed(), pair.section(u'=', 1)};
    };
    for (const QString& p : parser.values(QStringLiteral("param"))) {
        const auto [name, value] = split(p);
        bool found = false;
        for (TCrpe::ParamItem& item : crpe.ParamFields())
            if (item.Name == name) {
                item.CurrentValue = value;
                found = true;
            }
        if (!found)
            throw EKymError(QStringLiteral("Poročilo nima parametra %1.").arg(name));
    }
    for (const QString& f : parser.values(QStringLiteral("formula"))) {
        const auto [name, text] = split(f);
        bool found = false;
        for (TCrpe::FormulaItem& item : crpe.Formulas())
            if (item.Name.compare(name, Qt::CaseInsensitive) == 0) {
                item.Formula = QStringList{text};
                found = true;
            }
        if (!found)
            throw EKymError(QStringLiteral("The report has no formula %1.").arg(name));
    }
}

// Renders once to the PDF or as text; says on standard error what was made
// or what kept it from being made.
bool renderOnce(const QCommandLineParser& parser, const QString& connection) {
    QTextStream err(stderr);
    try {
        TCrpe crpe;
        configure(crpe, parser, connection);
        if (parser.isSet(QStringLiteral("dump"))) {
            QTextStream(stdout) << crpe.LayOut().dump() << Qt::flush;
        } else {
            crpe.Output = TCrpe::OutputKind::toExport;
            crpe.ExportOptions.FileName = parser.value(QStringLiteral("output"));
            crpe.Execute();
        }
        err << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << ' '
            << parser.value(QStringLiteral("report")) << ": rendered\n";
        return true;
    } catch (const EKymError& e) {
        // What is wrong, where it stands in the file, as --check says it
        const QString report = parser.value(QStringLiteral("report"));
        err << QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) << ' ' << report << ": not rendered\n";
        QList<ReportProblem> problems = CheckReportFile(report, connection);
        if (problems.isEmpty())
            problems << ReportProblem{1, 1, e.message()};
        for (const ReportProblem& problem : problems)
            err << problem.text(report) << '\n';
        err.flush();
        return false;
    }
}

// Renders now and again after every save of the report file, until stopped.
// An editor that saves by replacing the file is followed too.
int watchAndRender(const QCommandLineParser& parser, const QString& connection) {
    const QString file = QFileInfo(parser.value(QStringLiteral("report"))).absoluteFilePath();
    QFileSystemWatcher watcher;
    watcher.addPath(file);
    watcher.addPath(QFileInfo(file).absolutePath());
    QTimer settle;  // an editor writes in steps: render once they are done
    settle.setSingleShot(true);
    settle.setInterval(200);
    QDateTime seen = QFileInfo(file).lastModified();
    const auto changed = [&] {
        if (!watcher.files().contains(file) && QFileInfo::exists(file))
            watcher.addPath(file);
        settle.start();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, changed);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, [&] {
        if (QFileInfo(file).lastModified() != seen)
            changed();
    });
    QObject::connect(&settle, &QTimer::timeout, [&] {
        seen = QFileInfo(file).lastModified();
        renderOnce(parser, connection);
    });
    renderOnce(parser, connection);
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareProcess();
    // Rendering and checking need no screen: without one they run off it
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("crrender"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a report file to PDF."));
    parser.addHelpOption();
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("The report file."),
                                    QStringLiteral("file"));
    const QCommandLineOption driver(QStringLiteral("driver"),
                                    QStringLiteral("SQLITE, POSTGRESQL, ODBC, ORACLE or a DB2 driver."),
                                    QStringLiteral("name"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("The database: a file, host[:port]/name or a data source."),
                                    QStringLiteral("server"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user."), QStringLiteral("user"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Database password."),
                                      QStringLiteral("password"));
    const QCommandLineOption param(QStringLiteral("param"), QStringLiteral("A parameter value, NAME=value."),
                                   QStringLiteral("NAME=value"));
    const QCommandLineOption formula(QStringLiteral("formula"), QStringLiteral("A named formula's text, NAME=text."),
                                     QStringLiteral("NAME=text"));
    const QCommandLineOption selection(QStringLiteral("selection"), QStringLiteral("Replaces the selection formula."),
                                       QStringLiteral("formula"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("The report title."),
                                   QStringLiteral("title"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("The PDF file to write."),
                                    QStringLiteral("file"));
    const QCommandLineOption dump(QStringLiteral("dump"), QStringLiteral("Print the laid-out pages as text."));
    const QCommandLineOption preview(QStringLiteral("preview"),
                                     QStringLiteral("Show the report in the preview window."));
    const QCommandLineOption check(QStringLiteral("check"),
                                   QStringLiteral("Check a report file; problems as file:line:column: message."),
                                   QStringLiteral("file"));
    const QCommandLineOption watch(QStringLiteral("watch"),
                                   QStringLiteral("Render again whenever the report file is saved."));
    parser.addOptions({report, driver, server, user, password, param, formula, selection, title, output, dump, preview,
                       check, watch});
    parser.process(app);

    QTextStream err(stderr);
    const bool checking = parser.isSet(check);
    if ((!checking && (!parser.isSet(report) || !parser.isSet(driver) || !parser.isSet(server) ||
                       (!parser.isSet(output) && !parser.isSet(dump) && !parser.isSet(preview)))) ||
        parser.isSet(driver) != parser.isSet(server) ||
        (parser.isSet(watch) && !parser.isSet(output) && !parser.isSet(dump))) {
        err << parser.helpText();
        return 2;
    }
    try {
        Database db(QStringLiteral("crrender"));
        // Paths on the command line are read from the directory the tool starts in.
        const bool fileDatabase = parser.value(driver).compare(QStringLiteral("SQLITE"), Qt::CaseInsensitive) == 0;
        const QString serverName =
            fileDatabase ? QFileInfo(parser.value(server)).absoluteFilePath() : parser.value(server);
        if (parser.isSet(driver))
            db.open(ConnectionSettings::resolve(AppPaths::programFolder(), parser.value(driver), serverName),
                    parser.value(user), parser.value(password));
        if (checking) {
            const QList<ReportProblem> problems =
                CheckReportFile(parser.value(check), db.isOpen() ? db.connectionName() : QString());
            for (const ReportProblem& problem : problems)
                err << problem.text(parser.value(check)) << '\n';
            return problems.isEmpty() ? 0 : 1;
        }
        if (parser.isSet(watch))
            return watchAndRender(parser, db.connectionName());
        TCrpe crpe;
        configure(crpe, parser, db.connectionName());
        if (parser.isSet(dump)) {
            QTextStream(stdout) << crpe.LayOut().dump();
            return 0;
        }
        if (parser.isSet(preview)) {
            crpe.Output = TCrpe::OutputKind::toWindow;
            crpe.Execute();
            QObject::connect(&crpe, &TCrpe::OnWindowClose, &app, &QCoreApplication::quit);
            return QApplication::exec();
        }
        crpe.Output = TCrpe::OutputKind::toExport;
        crpe.ExportOptions.FileName = parser.value(output);
        crpe.Execute();
    } catch (const EKymError& e) {
        err << e.message() << '\n';
        return 1;
    }
    return 0;
}
