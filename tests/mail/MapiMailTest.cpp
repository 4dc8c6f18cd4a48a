#include "mail/MapiMail.h"

#include "ScriptedDialogPresenter.h"
#include "TempProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A stand-in for the user's mail program: records its arguments and
// answers with the given exit code.
class FakeMailProgram {
public:
    explicit FakeMailProgram(int exitCode) : m_path(qgetenv("PATH")) {
        const QString script = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\nexit %2\n")
                                   .arg(folder.filePath(QStringLiteral("args.txt")))
                                   .arg(exitCode);
        const QString program = folder.writeFile(QStringLiteral("bin/xdg-email"), script.toUtf8());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (folder.filePath(QStringLiteral("bin")) + u':' + QString::fromLocal8Bit(m_path)).toLocal8Bit());
    }
    ~FakeMailProgram() { qputenv("PATH", m_path); }
    QStringList arguments() const { return QString::fromUtf8(folder.readFile(QStringLiteral("args.txt"))).split(u'\n', Qt::SkipEmptyParts); }

    TempProgramFolder folder;

private:
    QByteArray m_path;
};

TEST(MapiMail, TheComposeWindowGetsSubjectAttachmentAndRecipient) {
    ScriptedDialogPresenter dialogs;
    FakeMailProgram mail(0);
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
        FakeMailProgram mail(3);  // no mail program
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
