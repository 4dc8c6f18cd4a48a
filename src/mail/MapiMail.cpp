/*
 * Hands a mail to the desktop's mail program by running xdg-email and waiting for it to end. Every
 * failure is brought down to one number and one line of text, which are shown in an error box at
 * the end, while the tool's full output goes to the program log.
 */
#include "MapiMail.h"

#include "platform/ErrorLog.h"
#include "uikit/SloDial3.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// xdg-email's code for "a required tool could not be found": no mail program.
constexpr int kNoMailProgram = 3;

}  // namespace

// Gives 0 on success, -1 when there is no xdg-email or no mail program, 1 when the tool did not
// finish normally, and otherwise its own exit code.
int SendMapiMail(const QString& subject, const QString& body, const QString& fileName, const QString& senderName,
                 const QString& senderAddress, const QString& recipientName, const QString& recipientAddress) {
    Q_UNUSED(senderName);  // the mail program sends as its own user
    Q_UNUSED(senderAddress);
    Q_UNUSED(recipientName);  // xdg-email takes the address only
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    int result = 0;
    QString systemText, toolOutput;
    if (program.isEmpty()) {
        result = -1;
        systemText = QStringLiteral("Na tem računalniku ni poštnega programa (xdg-email ni nameščen).");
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
        // The wait fails after 60 seconds and also when the program cannot start. A tool still
        // running then is killed as process goes out of scope.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
            result = 1;
            systemText = process.errorString();
        } else {
            // Error output is put first, so that the first line, shown to the user below, is the
            // error message when there is one.
            toolOutput =
                QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
            if (process.exitCode() == kNoMailProgram) {
                result = -1;
                systemText = QStringLiteral("Na tem računalniku ni nastavljenega poštnega programa.");
            } else {
                result = process.exitCode();
                systemText = toolOutput.section(u'\n', 0, 0);  // the rest goes to the error log
            }
        }
    }
    if (result != 0) {
        // Line breaks become spaces, which keeps the log entry on one line. After a timeout there
        // is no output and nothing is logged.
        if (!toolOutput.isEmpty())
            ErrorLog::appendToProgramLog(QStringLiteral("xdg-email (%1): ").arg(result) +
                                         QString(toolOutput).replace(u'\n', u' '));
        ErrorDlg(QStringLiteral("Error sending mail (%1).\n%2").arg(result).arg(systemText));
    }
    return result;
}
