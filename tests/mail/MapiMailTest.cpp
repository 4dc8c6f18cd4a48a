#include "mail/MapiMail.h"

#include "FakeDesktopProgram.h"
#include "ScriptedDialogPresenter.h"
#include "TempProgramFolder.h"

#include <gtest/gtest.h>

namespace {

TEST(MapiMail, TheComposeWindowGetsSubjectAttachmentAndRecipient) {
    ScriptedDialogPresenter dialogs;
    FakeDesktopProgram mail(0);
    EXPECT_EQ(SendMapiMail(QStringLiteral("Izpisek; rm -rf"), QString(), QStringLiteral("/tmp/izpis.pdf"), QString(), QString(), QString(),
                           QStringLiteral("ana@example.com")),
              0);
    EXPECT_EQ(mail.arguments(), (QStringList{QStringLiteral("--subject"), QStringLiteral("Izpisek; rm -rf"), QStringLiteral("--attach"),
                                             QStringLiteral("/tmp/izpis.pdf"), QStringLiteral("ana@example.com")}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(MapiMail, FailuresAreShownWithTheirCodes) {
    ScriptedDialogPresenter dialogs;
    {
        FakeDesktopProgram mail(3);  // no mail program
        EXPECT_EQ(SendMapiMail(QStringLiteral("S"), QString(), QString(), QString(), QString(), QString(), QString()), 1);
        EXPECT_EQ(mail.arguments(), (QStringList{QStringLiteral("--subject"), QStringLiteral("S")})) << "no recipient: an empty To";
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_EQ(SendMapiMail(QStringLiteral("S"), QString(), QString(), QString(), QString(), QString(), QString()), -1);
    qputenv("PATH", path);
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("Error sending mail (1).")));
    EXPECT_TRUE(dialogs.shown[1].text.startsWith(QStringLiteral("Error sending mail (-1).")));
}

}  // namespace
