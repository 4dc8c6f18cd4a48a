#pragma once

#include "LoopbackService.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

// A real SMTP server on a free loopback port (tests/support/smtp_server.py on
// Debian's python3-aiosmtpd), for the time of a test. What it received comes
// back as parsed by Python's e-mail reader: envelope, session, decoded
// headers and every part with its bytes.
class SmtpTestServer {
public:
    struct Options {
        QString user, password;  // a user: log-in required
        bool tls = false;        // STARTTLS offered, with a certificate made here
        QStringList refuse;      // recipients answered with 550
        double holdSeconds = 0;  // each message kept, then its answer held back so long
    };
    explicit SmtpTestServer(const Options& options);
    SmtpTestServer() : SmtpTestServer(Options{}) {}

    int port() const { return m_server.port(); }
    QString hostSetting() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }  // the "smtp" setting
    QString certificateFile() const;  // the certificate of the TLS case, for the client to trust

    QList<QJsonObject> messages() const;
    // The envelope recipients of every message received, in order.
    QStringList recipients() const;
    // Waits until that many messages were received; false on time-out.
    bool waitForMessages(int count, int milliseconds = 10000) const;

    // A part's bytes, its text in its character set, a part by type.
    static QByteArray bytes(const QJsonObject& part);
    static QList<QJsonObject> parts(const QJsonObject& message);
    static QJsonObject part(const QJsonObject& message, const QString& type);

private:
    QTemporaryDir m_folder;
    LoopbackService m_server;
};
