// The unattended command line on the demo installation: "/AUTO" generates and
// stores the run with no window and no person, "/RPTHST" hands a stored
// report to the desktop, and the exit code tells the caller how it went.
#include "app/ProgramBlock.h"

#include "DemoInstallation.h"
#include "FakeDesktopProgram.h"
#include "QtPrinters.h"
#include "TestDataModule.h"

#include "platform/SystemInfo.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CommandLineBatchTest : public ::testing::Test {
protected:
    CommandLineBatchTest() : module(TestServer::Sqlite) {
        InstallDemo(module);
        QDir().mkpath(module.folder.filePath(QStringLiteral("PDF")));
        for (const auto& [name, value] : QList<QPair<QString, QString>>{{QStringLiteral("PDFFile"), module.folder.filePath(QStringLiteral("PDF/izpis.pdf"))},
                                                                         {QStringLiteral("PDFPath"), module.folder.filePath(QStringLiteral("PDF/Arhiv"))},
                                                                         {QStringLiteral("crystalexport"), QStringLiteral("D")},
                                                                         {QStringLiteral("zunanjetiskanje"), QStringLiteral("D")}})
            module.exec(QStringLiteral("INSERT INTO RPT_SETTINGS (COMPUTER, NAME, VALUE) VALUES ('%1', '%2', '%3')").arg(SystemInfo::computerName(), name, value));
    }
    int run(const QStringList& more) {
        ProgramBlock program(module.arguments() + more);
        if (!program.start())
            return -1;
        return program.dispatch();
    }
    int stored() { return module.select(QStringLiteral("SELECT * FROM RPTHST WHERE FILEDATA IS NOT NULL")).recordCount(); }

    TestDataModule module;
};

TEST_F(CommandLineBatchTest, AutoStoresTheRunAndRpthstHandsAStoredReportOn) {
    EXPECT_EQ(run({QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("1"), QStringLiteral("/DAN"), QStringLiteral("01.01.2024"),
                   QStringLiteral("/DJV"), QStringLiteral("UL")}),
              0);
    const int contracts = module.select(QStringLiteral("SELECT * FROM POG WHERE DAN >= '2024-01-01' AND SFDJV IN ('U', 'L')")).recordCount();
    ASSERT_GT(contracts, 0);
    EXPECT_EQ(stored(), contracts) << "one stored PDF a contract of the period";

    const QString key = module.select(QStringLiteral("SELECT MIN(IDRPTHST) FROM RPTHST")).field(0).asString();
    FakeDesktopProgram opener(0, QStringLiteral("xdg-open"));
    EXPECT_EQ(run({QStringLiteral("/RPTHST"), key}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&opener] { return !opener.arguments().isEmpty(); }, 5000));
    EXPECT_TRUE(opener.handedFile(QStringLiteral("izpis.pdf")).startsWith("%PDF")) << "the stored PDF, at the PDF setting's file";

    EXPECT_EQ(run({QStringLiteral("/RPTHST"), QStringLiteral("0")}), 1) << "no such stored report: not a hang, an error";
    EXPECT_EQ(run({QStringLiteral("/AUTO"), QStringLiteral("/IDREPORT"), QStringLiteral("99")}), 1) << "an unknown run";
    const QString errors = QString::fromUtf8(module.folder.readFile(QStringLiteral("Crerror.log")));
    EXPECT_TRUE(errors.contains(QStringLiteral("Vrsta izpisa 99 ne obstaja.")) && errors.contains(QStringLiteral("Napaka! Ne najdem shranjenega zapisa.")))
        << errors.toStdString();
}

}  // namespace
