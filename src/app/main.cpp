#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("crprint"));
    QCoreApplication::setApplicationVersion(SystemInfo::fileVersion());
    QTextStream(stdout) << "crprint " << SystemInfo::fileVersion() << '\n';
    return 0;
}
