#include "DemoInstallation.h"

#include "TestDataModule.h"

#include "core/SqlScriptReader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

void InstallDemo(TestDataModule& module) {
    const QString reports = QStringLiteral(CRPRINT_SOURCE_DIR "/demo/Report/");
    for (const QString& file : QDir(reports).entryList(QDir::Files)) {
        QFile source(reports + file);
        if (source.open(QIODevice::ReadOnly))
            module.folder.writeFile(QStringLiteral("Report/") + file, source.readAll());
    }
    module.folder.writeFile(QStringLiteral("Report.ini"), "[VALUES]\r\nPOGODBA=2001\r\n");
    if (module.database.server() == TestServer::PostgreSql) {
        // the SQLite functions the demo data is generated with; statements apart by "--;" lines
        QFile functions(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/postgresql-demo.sql"));
        if (functions.open(QIODevice::ReadOnly))
            for (const QString& statement :
                 QString::fromUtf8(functions.readAll()).split(QRegularExpression(QStringLiteral("\\n--;\\n"))))
                module.exec(statement);
    }
    SqlScriptReader demo(SqlScriptReader::readLines(QStringLiteral(CRPRINT_SOURCE_DIR "/demo/data.sql")));
    QStringList statement;
    while (demo.next(&statement))
        if (!statement.isEmpty())
            module.exec(SqlScriptReader::statementText(statement));
}
