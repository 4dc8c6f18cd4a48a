// Program folder, log appends, processes and system information.

#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/LogFile.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

#include "QtPrinters.h"
#include "TempProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// reportFolder is compared with path() and "Report/" joined directly, so the program folder must
// end in a slash. nativePath turns the backslash of a Windows path into a slash.
TEST(AppPaths, ProgramFolderComesFromCrprintHome) {
    TempProgramFolder folder;
    EXPECT_EQ(AppPaths::programFolder(), folder.path());
    EXPECT_EQ(AppPaths::reportFolder(), folder.path() + QStringLiteral("Report/"));
    EXPECT_EQ(AppPaths::nativePath(QStringLiteral("Log\\Mail.log")), QStringLiteral("Log/Mail.log"));
}

TEST(AppPaths, FindsAFileWhoseLetterCaseDiffers) {
    TempProgramFolder folder;
    const QString onDisk = folder.writeFile(QStringLiteral("Report/Sub/Izpis.RPT"), "x");
    const QString report = AppPaths::reportFolder();
    // Both the folder and the name have the wrong letter case here, with a backslash between them,
    // and still lead to the file on disk. cleanPath on both sides keeps a doubled slash from
    // deciding the result.
    EXPECT_EQ(QDir::cleanPath(AppPaths::findFile(report, QStringLiteral("sub\\izpis.rpt"))), QDir::cleanPath(onDisk));
    EXPECT_EQ(QDir::cleanPath(AppPaths::findFile(report, QStringLiteral("Sub/Izpis.RPT"))), QDir::cleanPath(onDisk));
    // A name that matches nothing comes back as the folder and the name joined, not as an empty
    // string.
    EXPECT_EQ(AppPaths::findFile(report, QStringLiteral("missing.rpt")), report + QStringLiteral("missing.rpt"));
}

TEST(LogFile, AppendsLineByLineAndCreatesTheFile) {
    TempProgramFolder folder;
    const QString log = folder.filePath(QStringLiteral("Crprint.log"));
    AppendLine(log, QStringLiteral("d1"));
    AppendLine(log, QStringLiteral("čas"));
    // A blank log name is no error: the line goes nowhere, and Crprint.log below holds just the
    // two lines before it.
    AppendLine(QStringLiteral("  "), QStringLiteral("nowhere"));
    EXPECT_EQ(QString::fromUtf8(folder.readFile(QStringLiteral("Crprint.log"))), QStringLiteral("d1\nčas\n"));

    AppendLines(log, {QStringLiteral("a"), QStringLiteral("b")});
    // An empty list adds nothing. The one blank line after "b" closes the block of a and b, just
    // as "x" further down is followed by its own blank line.
    AppendLines(log, {});
    EXPECT_EQ(QString::fromUtf8(folder.readFile(QStringLiteral("Crprint.log"))), QStringLiteral("d1\nčas\na\nb\n\n"));

    const QString fallback = folder.filePath(QStringLiteral("Log/KeldorTemp.log"));
    // With an empty log name the lines go to the fallback path.
    AppendLines(QString(), {QStringLiteral("x")}, fallback);
    EXPECT_EQ(folder.readFile(QStringLiteral("Log/KeldorTemp.log")), QByteArray("x\n\n"));
}

TEST(LogFile, AMissingFolderIsMadeAndAFileThatCannotBeWrittenIsAnError) {
    TempProgramFolder folder;
    AppendLine(folder.filePath(QStringLiteral("Log/Tolvix.log")), QStringLiteral("x"));
    EXPECT_EQ(folder.readFile(QStringLiteral("Log/Tolvix.log")), QByteArray("x\n"))
        << "the folder of a new installation is made";
    // The append above made Log a folder, so opening the same path as a file has to fail, even for
    // root, whom file permissions would not stop.
    const QString notAFile = folder.filePath(QStringLiteral("Log"));
    try {
        AppendLine(notAFile, QStringLiteral("x"));
        FAIL() << "expected EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.message().contains(notAFile));
    }
}

TEST(Processes, RunsAProgramAndGivesItsExitCode) {
    // A non-zero exit code is an ordinary result and is returned. The exception is kept for a
    // program that cannot be started.
    EXPECT_EQ(Processes::runAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}), 3);
    EXPECT_THROW(Processes::runAndWait(QStringLiteral("/nonexistent/program"), {}), EKymError);
}

// A child that ends while the window's events are processed is done, not waited for again.
TEST(Processes, TheWaitEndsWhenTheChildEndedDuringTheEvents) {
    // The timing differs from run to run, so one pass would prove little. Both children end almost
    // at once, which gives them forty chances to finish while events are processed; the exit codes
    // 4 and 0 must still arrive.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(Processes::runWatched(QStringLiteral("sh"),
                                        {QStringLiteral("-c"), QStringLiteral("echo napaka >&2; exit 4")})
                      .exitCode,
                  4);
        EXPECT_EQ(Processes::runAndWait(QStringLiteral("true"), {}), 0);
    }
    EXPECT_TRUE(Processes::isRunning(QCoreApplication::applicationPid()));
    // Linux gives out process ids no higher than 4194304, so this number cannot belong to a
    // running process.
    EXPECT_FALSE(Processes::isRunning(999999999));
}

TEST(SystemInfo, NamesTheMachineAndTheCompiledVersion) {
    EXPECT_FALSE(SystemInfo::computerName().isEmpty());
    // Four numbers joined by dots, as in 1.2.3.4. The anchors refuse other text around them.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(SystemInfo::fileVersion()).hasMatch());
}

}  // namespace

#include "platform/Printers.h"

namespace {

TEST(Printers, FilePrintersStandBesideTheSystemsPrinters) {
    TempProgramFolder folder;
    // One target is relative and written with a backslash, the other is absolute.
    folder.writeFile(QStringLiteral("Printers.ini"),
                     "[FilePrinters]\nPDF tiskalnik=izpisi\\izpis.pdf\nDrugi=/tmp/drugi.pdf\n");
    EXPECT_TRUE(Printers::names().contains(QStringLiteral("PDF tiskalnik")));
    EXPECT_TRUE(Printers::names().contains(QStringLiteral("Drugi")));
    // The printer is found whatever the letter case of its name. Its relative target has the
    // backslash turned, but is not joined to the program folder.
    EXPECT_EQ(Printers::fileTarget(QStringLiteral("pdf TISKALNIK")),
              std::optional<QString>(QStringLiteral("izpisi/izpis.pdf")));
    // An empty optional says that the name is not a file printer; it does not say whether the
    // system has such a printer.
    EXPECT_FALSE(Printers::fileTarget(QStringLiteral("HP LaserJet")).has_value());
    EXPECT_FALSE(Printers::defaultPrinter().isEmpty());
}

}  // namespace
