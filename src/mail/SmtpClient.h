#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// One HTML mail as the automatic printing sends it.
struct MailMessage {
    QString senderName, senderAddress;
    QStringList recipients, copies;  // bare addresses
    QString subject;
    QString html;             // sent in windows-1250, as declared
    QStringList attachments;  // files that exist
    QString messageId;        // "<...@...>"; empty: the server's own
};

// Where and how it goes.
struct SmtpServer {
    QString host;
    int port = 25;
    QString heloName = QStringLiteral("Kym");
    bool logIn = false;  // AUTH LOGIN with the user and password
    QString user, password;
    QString caFile;           // certificates for STARTTLS; empty: the system's
    QString conversationLog;  // the SMTP conversation appended here; empty: none
};

// Sends mail over SMTP (libcurl): STARTTLS whenever the server offers it and
// always before a log-in (a password never goes in the clear), AUTH LOGIN
// when asked, one transaction for every recipient and copy. A recipient the
// server refuses is raised after the others got the mail; a connection,
// log-in or protocol failure is raised with the server's host, port and
// answer. A server that does not answer within kReplySeconds fails the mail.
// The conversation log never holds the credentials.
class SmtpClient {
public:
    // Gives the server's final reply to the message ("250 ... queued as ...").
    QString send(const MailMessage& message, const SmtpServer& server);

    std::function<void(const QString& status)> OnStatus;
    std::function<void(qint64 sent, qint64 total)> OnProgress;
    std::function<bool()> ShouldCancel;  // true: the mail in progress is aborted
    // After send(), also when it raised: the server took the message for the
    // recipients it did not refuse (Accepted), and the addresses it refused.
    bool Accepted = false;
    QStringList Refused;

    static constexpr long kConnectSeconds = 30;
    static constexpr long kReplySeconds = 45;
    static constexpr long kTotalSeconds = 120;  // no mail longer than this altogether

    // "host" or "host:port" of the "smtp" setting; the port is 25 unless named.
    static SmtpServer parseHost(const QString& setting);
    // The addresses of an address list ("a@x; Ana <b@y>, c@z").
    static QStringList parseAddresses(const QString& list);
    // A header value as an RFC 2047 encoded word when it is not plain ASCII.
    static QByteArray encodedWord(const QString& text);
    // A display name as one phrase of a mailbox: encoded, or quoted when it
    // holds a character that would split or end it.
    static QByteArray displayName(const QString& name);
};
