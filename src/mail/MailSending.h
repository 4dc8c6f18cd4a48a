#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// The mail sender's window "Poštar": the body in its memo, the progress of
// the sending and the SMTP client's status. The automatic printing sends
// through it without showing it.
class TMailSending : public QDialog {
    Q_OBJECT
public:
    explicit TMailSending(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1 = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* SendButton = nullptr;
    QPushButton* CancelButton = nullptr;  // "prekini", hidden
    QLabel* Status = nullptr;             // the status bar's first panel

    QString SenderName, SenderAddress, Recipients, Subject, Host, UserName, Password;
    QStringList Attachments, Copies;
    bool LogIn = false;
    QString MessageId;                   // empty: the server's own
    std::function<bool()> ShouldCancel;  // true: the mail in progress is aborted
    QString ServerReply;                 // the server's final word on the last mail sent
    bool Accepted = false;               // the last mail was taken for the recipients not refused
    QStringList Refused;                 // the addresses the server refused of the last mail

    // Sends the memo as the mail; raises what the SMTP exchange raised. A
    // recipient text without "@" sends nothing.
    void Send();
};

// What a caller that keeps a journal of its mail gives and gets back.
struct MailTracking {
    QString messageId;
    std::function<bool()> cancelled;
    QString reply;  // filled: the server's "250 ..." to the message
    // Filled also when the sending raised: the message was taken for the
    // recipients not refused, and the refused addresses.
    bool accepted = false;
    QStringList refused;
};

// Sends one HTML mail (the mail sender's one operation). With `sendAtOnce`
// it sends at once (in the window when `showWindow`) and gives 1; otherwise
// it shows the window modally and gives its result. `host` is "host" or
// "host:port" (port 25 when none).
int SendMail(const QString& senderName, const QString& senderAddress, const QString& recipients, const QString& subject,
             const QString& host, const QStringList& body, const QStringList& attachments, const QStringList& copies,
             bool sendAtOnce, bool logIn, const QString& userName, const QString& password, bool showWindow,
             MailTracking* tracking = nullptr);
