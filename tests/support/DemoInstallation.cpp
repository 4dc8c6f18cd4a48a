/*
 * Fills a test's program folder and database from files in the source tree. InstallDemo copies the
 * report files, writes the ini file and runs the demo data script; InstallFirm then runs a further
 * script whose row counts it passes in through a short-lived table. SQL goes through the module's
 * own connection in file order, so a later statement can build on earlier ones.
 */
#include "DemoInstallation.h"

#include "TestDataModule.h"

#include "core/SqlScriptReader.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

void runScript(TestDataModule& module, const QString& file) {
    SqlScriptReader script(SqlScriptReader::readLines(file));
    QStringList statement;
    while (script.next(&statement))
        if (!statement.isEmpty())
            module.exec(SqlScriptReader::statementText(statement));
}

}  // namespace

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
        // The separator has to fill a line of its own, because the pattern wants a line break on
        // both sides. Semicolons inside a function body therefore do not split it.
        if (functions.open(QIODevice::ReadOnly))
            for (const QString& statement :
                 QString::fromUtf8(functions.readAll()).split(QRegularExpression(QStringLiteral("\\n--;\\n"))))
                module.exec(statement);
    }
    runScript(module, QStringLiteral(CRPRINT_SOURCE_DIR "/demo/data.sql"));
}

void InstallFirm(TestDataModule& module, double scale) {
    module.exec(QStringLiteral("CREATE TABLE FIRM_SIZE (PERSONS INTEGER, CONTRACTS INTEGER, ORDERS INTEGER)"));
    // The cast cuts off fractions before 1 is added, so a tiny scale still gives counts of 1. A
    // scale of 0.01 stores 2001, 3001 and 20001.
    module.exec(QStringLiteral("INSERT INTO FIRM_SIZE (PERSONS, CONTRACTS, ORDERS) VALUES (%1, %2, %3)")
                    .arg(qint64(200000 * scale) + 1)
                    .arg(qint64(300000 * scale) + 1)
                    .arg(qint64(2000000 * scale) + 1));
    runScript(module, QStringLiteral(CRPRINT_SOURCE_DIR "/demo/firm.sql"));
    module.exec(QStringLiteral("DROP TABLE FIRM_SIZE"));
}
