// "Preverjanje vsebine PDF" from the window's menu, with a stand-in for the
// Java checker found through PATH: the arguments as the checker gets them,
// no command file, the result opened, and a result file that will not go.
#include "AutoPrintRunFixture.h"
#include "FakeDesktopProgram.h"
#include "QtPrinters.h"

#include "uikit/SloDial3.h"

#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

// Chooses the PDF check from the window's menu while a shell script named java stands first on
// PATH, and judges the check by the arguments the script recorded, the result file and the
// messages. SetUp stores the run type, the JDBC address and the archive folder, writes the script
// and changes PATH for the whole process; TearDown puts it back so that later tests do not find
// the script. The answer to the confirmation has to be queued before chooseCheck() is called. An
// empty list from checkerArguments() means that the script has not run.
class PdfContentCheckTest : public AutoPrintRunFixture {
protected:
    void SetUp() override {
        AutoPrintRunFixture::SetUp();
        if (HasFatalFailure())
            return;
        module().exec(QStringLiteral("UPDATE RPT_OBDELAVE SET RPTTYPEID = '7'"));
        module().exec(QStringLiteral(
            "INSERT INTO INISET (KLJUC, VREDNOST) VALUES ('PdfScannerJdbcUrl_43093', 'jdbc:db2://baza:50000/KYM')"));
        // The blanks in the folder's name are deliberate: the path has to reach the checker as one
        // argument, not as three.
        setting(QStringLiteral("PDFPath"), module().folder.filePath(QStringLiteral("PDF mapa/Arhiv 2024/")));
        // The checker: records its arguments, writes its findings, says a word on standard error.
        QFile java(checker.filePath(QStringLiteral("java")));
        ASSERT_TRUE(java.open(QIODevice::WriteOnly));
        // Each argument is appended on a line of its own to args.txt. The fifth one is the result
        // file, counted as -jar, the jar, the folder, the type, the file. Exit code 3 and the line
        // on standard error let the test see how both are reported.
        java.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\n"
                                  "printf 'Datoteka;Ugotovitev\\r\\nIzpisek_3001_1.pdf;OK\\r\\n' > \"$5\"\necho "
                                  "'opozorilo: 1 datoteka brez strani' >&2\nexit 3\n")
                       .arg(checker.filePath(QStringLiteral("args.txt")))
                       .toUtf8());
        java.close();
        // Without the execute permission the search through PATH would pass over this file.
        QFile::setPermissions(java.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        // The script's folder goes in front of the old value, so it is found before an installed
        // Java while other programs stay reachable.
        qputenv("PATH", (checker.path() + u':' + QString::fromLocal8Bit(m_path)).toLocal8Bit());
    }
    void TearDown() override {
        qputenv("PATH", m_path);
        AutoPrintRunFixture::TearDown();
    }
    // "Datoteka" → "Preverjanje vsebine PDF", by the mouse.
    static void chooseCheck(TFAutoPrinting& window) {
        auto* bar = window.findChild<QMenuBar*>();
        QMenu* file = bar->actions().first()->menu();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions().first()).center());
        // The menu opens as a window of its own and can take the second click only once it is
        // exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
        ASSERT_TRUE(window.PdfCheckAction->isEnabled());
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(window.PdfCheckAction).center());
    }
    QStringList checkerArguments() const {
        QFile file(checker.filePath(QStringLiteral("args.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    QTemporaryDir checker;

private:
    QByteArray m_path;
};

TEST_P(PdfContentCheckTest, TheCheckerGetsEachValueAsOneArgumentAndItsFindingsOpen) {
    TFAutoPrinting window;
    openWithWorkList(window);
    if (HasFatalFailure())
        return;
    FakeDesktopProgram opener(0, QStringLiteral("xdg-open"));
    module().dialogs.answers << mrYes;
    chooseCheck(window);
    const QString pdfPath = module().folder.filePath(QStringLiteral("PDF mapa/Arhiv 2024/"));
    // The whole list is compared, so the confirmation is the only dialog: the checker's exit code
    // 3 raises no further one.
    EXPECT_EQ(module().dialogs.texts(),
              QStringList{QStringLiteral("Želite preveriti vsebino generiranih PDF poročil v mapi ") + pdfPath + u'?'});
    EXPECT_EQ(checkerArguments(),
              (QStringList{QStringLiteral("-jar"), module().folder.filePath(QStringLiteral("PDFScanner.jar")), pdfPath,
                           QStringLiteral("7"), module().folder.filePath(QStringLiteral("pdfscanner.csv")),
                           QStringLiteral("jdbc:db2://baza:50000/KYM"), D->DbUser, D->DbPassword}));
    // The opener is a separate process, so its record may appear a little later; the test waits up
    // to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&opener] { return !opener.arguments().isEmpty(); }, 5000));
    EXPECT_EQ(opener.arguments(), QStringList{module().folder.filePath(QStringLiteral("pdfscanner.csv"))});
    EXPECT_TRUE(opener.handedFile(QStringLiteral("pdfscanner.csv")).startsWith("Datoteka;Ugotovitev"));
    // A non-zero exit code does not keep the findings from opening; the code and the standard
    // error text go to the message pane.
    EXPECT_TRUE(window.mMsg->toPlainText().contains(
        QStringLiteral("izhodna koda 3, sporočilo: opozorilo: 1 datoteka brez strani")));
    EXPECT_EQ(
        module().select(QStringLiteral("SELECT * FROM ACT WHERE TBL = 'AUTOPRINT' AND ID = 'VALIDATE'")).recordCount(),
        1);
    // The password reached the checker and nothing else: no command file anywhere.
    for (QDirIterator it(module().folder.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString file = it.next();
        // Database files and the Log folder are left out of the search; every other file below the
        // module's folder is read.
        if (!file.endsWith(QStringLiteral(".db")) && !file.contains(QStringLiteral("/Log/"))) {
            EXPECT_FALSE(module()
                             .folder.readFile(QDir(module().folder.path()).relativeFilePath(file))
                             .contains(D->DbPassword.toUtf8()))
                << file.toStdString();
        }
    }
}

TEST_P(PdfContentCheckTest, AResultFileThatWillNotGoStopsTheCheckAndNoMeansNo) {
    TFAutoPrinting window;
    openWithWorkList(window);
    if (HasFatalFailure())
        return;
    module().dialogs.answers << mrNo;
    chooseCheck(window);
    EXPECT_TRUE(checkerArguments().isEmpty()) << "no: nothing checked";

    // Writing a file below this name makes pdfscanner.csv a folder with content, which cannot be
    // deleted as a file. That stands for a result file another program holds open.
    module().folder.writeFile(QStringLiteral("pdfscanner.csv/odprta.txt"), "still open");
    module().dialogs.answers << mrYes;
    chooseCheck(window);
    // The check stops before the checker is started, so old findings cannot pass for new ones.
    EXPECT_TRUE(checkerArguments().isEmpty());
    EXPECT_EQ(module().dialogs.texts().last(), QStringLiteral("Napaka pri brisanju log datoteke: ") +
                                                   module().folder.filePath(QStringLiteral("pdfscanner.csv")));
}

CRPRINT_ON_BOTH_DATA_MODULES(PdfContentCheckTest);

}  // namespace
