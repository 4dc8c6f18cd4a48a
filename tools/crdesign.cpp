// crdesign: the report designer as a program of its own, for authors who
// work without the catalogue.
//
//   crdesign [file.rpt] [/CR driver server /LOG user dbuser [password]]
//
// Without a file it starts with a new report on A4. With a database the
// preview beside the canvas shows the report over its rows; the password, when
// the command line leaves it out, comes as for the program (/PWFILE,
// CRPRINT_DB_PASSWORD_FILE, CRPRINT_DB_PASSWORD).

#include "app/KymApplication.h"
#include "core/Database.h"
#include "core/StartupCommandLine.h"
#include "designer/Designer.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/ProcessSetup.h"
#include "uikit/SloDial3.h"

#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[]) {
    PrepareProcess();
    KymApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("crdesign"));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The report file comes first; an absolute path is told from a switch by being a report or a file
    const bool first = !arguments.isEmpty() && (!arguments[0].startsWith(u'/') ||
                                                arguments[0].endsWith(QStringLiteral(".rpt"), Qt::CaseInsensitive) ||
                                                QFileInfo(arguments[0]).isFile());
    const QString file = first ? arguments[0] : QString();
    const StartupValues startup = ParseStartupCommandLine(file.isEmpty() ? arguments : arguments.mid(1));
    if (file.startsWith(u'-') || startup.DriverName.isEmpty() != startup.ServerName.isEmpty()) {
        QTextStream(stderr) << "usage: crdesign [file.rpt] [/CR driver server /LOG user dbuser [password]]\n";
        return 2;
    }
    Database db(QStringLiteral("crdesign"));
    TFDesigner designer;
    try {
        if (!startup.DriverName.isEmpty()) {
            const QString password = startup.PasswordOnCommandLine ? startup.DbPassword : ResolveDbPassword(startup);
            db.open(ConnectionSettings::resolve(AppPaths::programFolder(), startup.DriverName, startup.ServerName),
                    startup.DbUser, password);
            designer.setConnection(db.connectionName());
        }
        if (!file.isEmpty())
            designer.OpenReport(QFileInfo(file).absoluteFilePath());
    } catch (const EKymError& e) {
        ErrorDlg(e.message());
        return 1;
    }
    designer.show();
    return app.exec();
}
