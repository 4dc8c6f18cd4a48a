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

#include "core/Database.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/ProcessSetup.h"
#include "reportengine/Crpe.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[]) {
    PrepareProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("crrender"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a report file to PDF."));
    parser.addHelpOption();
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("The report file."), QStringLiteral("file"));
    const QCommandLineOption driver(QStringLiteral("driver"), QStringLiteral("SQLITE, POSTGRESQL, ODBC, ORACLE or a DB2 driver."), QStringLiteral("name"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("The database: a file, host[:port]/name or a data source."), QStringLiteral("server"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user."), QStringLiteral("user"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Database password."), QStringLiteral("password"));
    const QCommandLineOption param(QStringLiteral("param"), QStringLiteral("A parameter value, NAME=value."), QStringLiteral("NAME=value"));
    const QCommandLineOption formula(QStringLiteral("formula"), QStringLiteral("A named formula's text, NAME=text."), QStringLiteral("NAME=text"));
    const QCommandLineOption selection(QStringLiteral("selection"), QStringLiteral("Replaces the selection formula."), QStringLiteral("formula"));
    const QCommandLineOption title(QStringLiteral("title"), QStringLiteral("The report title."), QStringLiteral("title"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("The PDF file to write."), QStringLiteral("file"));
    const QCommandLineOption dump(QStringLiteral("dump"), QStringLiteral("Print the laid-out pages as text."));
    const QCommandLineOption preview(QStringLiteral("preview"), QStringLiteral("Show the report in the preview window."));
    parser.addOptions({report, driver, server, user, password, param, formula, selection, title, output, dump, preview});
    parser.process(app);

    QTextStream err(stderr);
    if (!parser.isSet(report) || !parser.isSet(driver) || !parser.isSet(server) || (!parser.isSet(output) && !parser.isSet(dump) && !parser.isSet(preview))) {
        err << parser.helpText();
        return 2;
    }
    try {
        Database db(QStringLiteral("crrender"));
        // Paths on the command line are read from the directory the tool starts in.
        const bool fileDatabase = parser.value(driver).compare(QStringLiteral("SQLITE"), Qt::CaseInsensitive) == 0;
        const QString serverName = fileDatabase ? QFileInfo(parser.value(server)).absoluteFilePath() : parser.value(server);
        db.open(ConnectionSettings::resolve(AppPaths::programFolder(), parser.value(driver), serverName), parser.value(user), parser.value(password));
        TCrpe crpe;
        crpe.Connect.ConnectionName = db.connectionName();
        crpe.setReportName(QFileInfo(parser.value(report)).absoluteFilePath());
        if (parser.isSet(title))
            crpe.ReportTitle = parser.value(title);
        if (parser.isSet(selection))
            crpe.SelectionFormula = QStringList{parser.value(selection)};
        const auto split = [](const QString& pair) { return std::pair{pair.section(u'=', 0, 0).trimmed(), pair.section(u'=', 1)}; };
        for (const QString& p : parser.values(param)) {
            const auto [name, value] = split(p);
            bool found = false;
            for (TCrpe::ParamItem& item : crpe.ParamFields())
                if (item.Name == name) {
                    item.CurrentValue = value;
                    found = true;
                }
            if (!found)
                throw EKymError(QStringLiteral("The report has no parameter %1.").arg(name));
        }
        for (const QString& f : parser.values(formula)) {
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
