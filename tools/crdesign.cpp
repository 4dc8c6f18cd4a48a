// crdesign: the report designer as a program of its own, for authors who
// work without the catalogue.
//
//   crdesign [file.rpt]
//
// Without a file it starts with a new report on A4.

#include "app/KymApplication.h"
#include "designer/Designer.h"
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
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0].startsWith(u'-'))) {
        QTextStream(stderr) << "usage: crdesign [file.rpt]\n";
        return 2;
    }
    TFDesigner designer;
    if (!arguments.isEmpty()) {
        try {
            designer.OpenReport(QFileInfo(arguments[0]).absoluteFilePath());
        } catch (const EKymError& e) {
            ErrorDlg(QStringLiteral("Poročila %1 ni mogoče odpreti: %2").arg(arguments[0], e.message()));
            return 1;
        }
    }
    designer.show();
    return app.exec();
}
