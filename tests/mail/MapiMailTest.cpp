/*
 * Checks the mail function that hands a message to an external desktop tool, here replaced by a
 * fake with a chosen exit code and error output. The tests compare the arguments the tool
 * receives, the returned code, the texts shown to the user and what reaches Crerror.log. The
 * dialog presenter must exist before the calls, since it collects the messages they show.
 */
#include "mail/MapiMail.h"

#include "FakeDesktopProgram.h"
#include "ScriptedDialogPresenter.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(MapiMail, TheComposeWindowGetsSubjectAttachmentAndRecipient) {
    ScriptedDialogPresenter dialogs;
    FakeDesktopProgram mail(0);
    // The subject holds a semicolon and blanks on purpose: it must arrive as one argument, not
    // split up by a shell. The parameters left empty add no option, and the recipient comes last.
    EXPECT_EQ(SendMapiMail(QStringLiteral("Izpisek; rm -rf"), QString(), QStringLiteral("/tmp/izpis.pdf"), QString(),
                           QString(), QString(), QStringLiteral("ana@example.com")),
              0);
    EXPECT_EQ(mail.arguments(),
              (QStringList{QStringLiteral("--subject"), QStringLiteral("Izpisek; rm -rf"), QStringLiteral("--attach"),
                           QStringLiteral("/tmp/izpis.pdf"), QStringLiteral("ana@example.com")}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(MapiMail, FailuresAreShownShortlyWithTheirCodesAndTheToolsWordsAreLogged) {
    TempProgramFolder folder;
    ScriptedDialogPresenter dialogs;
    {
        // The desktop tool finds no mail program (it tells at length).
        FakeDesktopProgram mail(3, QStringLiteral("xdg-email"),
                                QStringLiteral("xdg-email: no method available for opening 'mailto:'\nline 2 of 35"));
        // Exit code 3 is turned into -1. Each fake lives in its own block, so it is gone before
        // the next one takes its place.
        EXPECT_EQ(SendMapiMail(QStringLiteral("S"), QString(), QString(), QString(), QString(), QString(), QString()),
                  -1);
        EXPECT_EQ(mail.arguments(), (QStringList{QStringLiteral("--subject"), QStringLiteral("S")}))
            << "no recipient: an empty To";
    }
    {
        // Code 4 is returned unchanged, and just the first line of the tool's output reaches the
        // user.
        FakeDesktopProgram failing(4, QStringLiteral("xdg-email"), QStringLiteral("the action failed\nmore"));
        EXPECT_EQ(SendMapiMail(QStringLiteral("S"), QString(), QString(), QString(), QString(), QString(), QString()),
                  4);
    }
    // The environment belongs to the whole test process, so PATH is put back for later tests. Use
    // no ASSERT between the two changes: it would leave the function before the restoring line.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_EQ(SendMapiMail(QStringLiteral("S"), QString(), QString(), QString(), QString(), QString(), QString()), -1);
    qputenv("PATH", path);
    // One text per call, in call order. The two results of -1 differ in wording: a tool without a
    // mail program, and no tool at all.
    EXPECT_EQ(dialogs.texts(),
              (QStringList{
                  QStringLiteral("Error sending mail (-1).\nNa tem računalniku ni nastavljenega poštnega programa."),
                  QStringLiteral("Error sending mail (4).\nthe action failed"),
                  QStringLiteral(
                      "Error sending mail (-1).\nNa tem računalniku ni poštnega programa (xdg-email ni nameščen).")}));
    // The log keeps the tool's full output, with its line break replaced by a blank.
    const QString log = QString::fromUtf8(folder.readFile(QStringLiteral("Crerror.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("no method available for opening 'mailto:' line 2 of 35")))
        << log.toStdString();
}

}  // namespace
