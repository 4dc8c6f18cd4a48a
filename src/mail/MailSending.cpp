/*
 * Builds the mail window and sends its memo as one HTML mail through SmtpClient. SendMail fills
 * the window's public fields, which must be done before Send, since Send reads the server, the
 * addresses and the texts from them. Send then leaves the server's reply and the accepted and
 * refused state in the same fields, and SendMail copies them to the caller's tracking record when
 * it sends at once. Scope guards do the copying, so the outcome is passed on even when the sending
 * raises.
 */
#include "MailSending.h"

#include "SmtpClient.h"

#include "core/Data.h"
#include "platform/AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QVBoxLayout>

TMailSending::TMailSending(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MailSending"));
    setWindowTitle(QStringLiteral("Poštar"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no system buttons
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("  Dodatno sporočilo :"), this);
    caption->setObjectName(QStringLiteral("Panel1"));
    layout->addWidget(caption);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    layout->addWidget(Memo1, 1);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("ProgressBar1"));
    Progress->setTextVisible(false);
    layout->addWidget(Progress);
    auto* buttons = new QHBoxLayout;
    SendButton = new QPushButton(QStringLiteral("&Pošlji"), this);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    CancelButton = new QPushButton(QStringLiteral("prekini"), this);
    CancelButton->setObjectName(QStringLiteral("prekini"));
    CancelButton->hide();
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(SendButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    Status = new QLabel(bar);
    Status->setObjectName(QStringLiteral("StatusPanel"));
    Status->setMinimumWidth(50);
    bar->addWidget(Status, 1);
    layout->addWidget(bar);
    resize(420, 300);
}

void TMailSending::Send() {
    const QString logFolder = AppPaths::programFolder() + QStringLiteral("Log/");
    QDir().mkpath(logFolder);
    SmtpServer server = SmtpClient::parseHost(Host);
    server.logIn = LogIn;
    // Without LogIn the user name and password are not passed on, even when they are filled in.
    if (LogIn) {
        server.user = UserName;
        server.password = Password;
    }
    server.caFile = D ? D->MailCaFile : QString();
    if (D && D->MailLog)
        server.conversationLog = logFolder + QStringLiteral("Mail.log");
    MailMessage message;
    message.senderName = SenderName;
    message.senderAddress = SenderAddress.trimmed();
    message.recipients = SmtpClient::parseAddresses(Recipients);
    // The copies are joined with semicolons so that the list goes through the same parser as the
    // recipient text.
    message.copies = SmtpClient::parseAddresses(Copies.join(u';'));
    message.subject = Subject;
    message.messageId = MessageId;
    // The memo's text is taken as HTML source, so markup typed there takes effect in the mail.
    message.html = Memo1->toPlainText();
    for (const QString& file : Attachments)
        if (QFileInfo(file).isFile())
            message.attachments << file;  // a missing file is left out

    SendButton->setEnabled(false);
    // The guard enables the button again on the early return below and on an exception as well.
    const auto enableAgain = qScopeGuard([this] { SendButton->setEnabled(true); });
    if (!Recipients.contains(u'@'))
        return;  // nobody to send to: nothing sent, nothing raised
    SmtpClient client;
    client.OnStatus = [this](const QString& text) {
        Status->setText(text);
        // Keeps the window alive during the exchange. The user can click meanwhile, which is why
        // the send button is disabled above.
        QCoreApplication::processEvents();
    };
    client.OnProgress = [this](qint64 sent, qint64 total) {
        // The bar counts in int, so totals beyond INT_MAX are cut to it. An unknown total of 0
        // becomes 1, because a range of 0 to 0 would show Qt's busy animation.
        Progress->setMaximum(total > 0 ? int(qMin<qint64>(total, INT_MAX)) : 1);
        Progress->setValue(int(qMin<qint64>(sent, Progress->maximum())));
    };
    client.ShouldCancel = ShouldCancel;
    // Declared after client, so it runs before client is destroyed and still reads its final
    // state, also when send raises.
    const auto told = qScopeGuard([&] {
        Accepted = client.Accepted;
        Refused = client.Refused;
    });
    ServerReply = client.send(message, server);
    // Sets only the result code; the window stays open until it is closed elsewhere.
    setResult(QDialog::Accepted);
}

int SendMail(const QString& senderName, const QString& senderAddress, const QString& recipients, const QString& subject,
             const QString& host, const QStringList& body, const QStringList& attachments, const QStringList& copies,
             bool sendAtOnce, bool logIn, const QString& userName, const QString& password, bool showWindow,
             MailTracking* tracking) {
    TMailSending window(QApplication::activeWindow());
    window.SenderName = senderName;
    window.SenderAddress = senderAddress;
    window.Recipients = recipients;
    window.Subject = subject;
    window.Host = host;
    window.Attachments = attachments;
    window.Copies = copies;
    window.LogIn = logIn;
    window.UserName = userName;
    window.Password = password;
    window.Memo1->setPlainText(body.join(u'\n'));
    if (tracking) {
        window.MessageId = tracking->messageId;
        window.ShouldCancel = tracking->cancelled;
    }
    // The modal path ends here with the dialog's own result.
    if (!sendAtOnce)
        return window.exec();
    if (showWindow)
        window.show();
    QCoreApplication::processEvents();
    // The window was created earlier and is destroyed later than this guard, so its fields are
    // still valid when they are copied.
    const auto told = qScopeGuard([&] {
        if (!tracking)
            return;
        tracking->reply = window.ServerReply;
        tracking->accepted = window.Accepted;
        tracking->refused = window.Refused;
    });
    window.Send();
    window.close();
    // Reached whenever Send did not raise, so 1 is also returned when a recipient text without @
    // sent nothing.
    return 1;
}
