#include "MapiMail.h"

#include "uikit/SloDial3.h"

#include <QProcess>
#include <QStandardPaths>

int SendMapiMail(const QString& subject, const QString& body, const QString& fileName, const QString& senderName, const QString& senderAddress,
                 const QString& recipientName, const QString& recipientAddress) {
    Q_UNUSED(senderName);  // the mail program sends as its own user
    Q_UNUSED(senderAddress);
    Q_UNUSED(recipientName);  // xdg-email takes the address only
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    int result = 0;
    QString systemText;
    if (program.isEmpty()) {
        result = -1;
        systemText = QStringLiteral("xdg-email ni nameščen.");
    } else {
        QStringList arguments;
        if (!subject.isEmpty())
            arguments << QStringLiteral("--subject") << subject;
        if (!body.isEmpty())
            arguments << QStringLiteral("--body") << body;
        if (!fileName.isEmpty())
            arguments << QStringLiteral("--attach") << fileName;
        if (!recipientAddress.isEmpty())
            arguments << recipientAddress;
        QProcess process;
        process.start(program, arguments);  // arguments, never a shell line
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            result = 1;
            systemText = process.errorString();
        } else if (process.exitCode() == 3) {  // no mail program
            result = 1;
            systemText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        } else {
            result = process.exitCode();
            systemText = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        }
    }
    if (result != 0)
        ErrorDlg(QStringLiteral("Error sending mail (%1).\n%2").arg(result).arg(systemText));
    return result;
}
