/*
 * Runs a Python SMTP server for a test and reads back what it received through a shared folder.
 * The constructor turns the options into command-line arguments, making a certificate first if TLS
 * is asked for. The server leaves each message as a JSON file in "received", and the readers here
 * parse that folder afresh on every call, so nothing is cached between them. The static helpers
 * pick parts and their bytes out of one such message.
 */
#include "SmtpTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <stdexcept>

namespace {

// The server's arguments: its folder, and the log-in, TLS and refusals asked for.
QStringList serverArguments(const QTemporaryDir& folder, const SmtpTestServer::Options& options,
                            const QString& certificate) {
    // The folder is made before the server starts, and its path is the first argument.
    const QString received = folder.filePath(QStringLiteral("received"));
    QDir().mkpath(received);
    QStringList arguments{received};
    if (!options.user.isEmpty())
        arguments << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    if (options.tls) {
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), folder.filePath(QStringLiteral("key.pem")),
             QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // waitForFinished() is also false when openssl can't be started. The exception leaves the
        // constructor before the server is launched.
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate: " +
                                     openssl.readAllStandardError().toStdString());
        arguments << QStringLiteral("--tls") << certificate << folder.filePath(QStringLiteral("key.pem"));
    }
    for (const QString& address : options.refuse)
        arguments << QStringLiteral("--refuse") << address;
    if (options.holdSeconds > 0)
        arguments << QStringLiteral("--hold") << QString::number(options.holdSeconds);
    return arguments;
}

}  // namespace

// m_folder must stay declared before m_server: its path is needed to build the server's arguments,
// and it is removed only after the server object is gone.
SmtpTestServer::SmtpTestServer(const Options& options)
    : m_server(QStringLiteral("smtp_server.py"),
               serverArguments(m_folder, options, m_folder.filePath(QStringLiteral("cert.pem"))), "python3-aiosmtpd") {}

// The path is returned in any case, but the file exists only with Options::tls.
QString SmtpTestServer::certificateFile() const { return m_folder.filePath(QStringLiteral("cert.pem")); }

// Sorted by file name, which sets the order for recipients() too. A file that doesn't parse still
// counts, as an empty object.
QList<QJsonObject> SmtpTestServer::messages() const {
    QList<QJsonObject> found;
    const QDir folder(m_folder.filePath(QStringLiteral("received")));
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            found << QJsonDocument::fromJson(file.readAll()).object();
    }
    return found;
}

QStringList SmtpTestServer::recipients() const {
    QStringList all;
    for (const QJsonObject& mail : messages())
        for (const QJsonValue& to : mail.value(QStringLiteral("rcpt_tos")).toArray())
            all << to.toString();
    return all;
}

// Looks before it waits, so messages already there give true at once, and more than `count` also
// suffice. Otherwise the folder is read again about every 20 ms.
bool SmtpTestServer::waitForMessages(int count, int milliseconds) const {
    QElapsedTimer waited;
    waited.start();
    while (messages().size() < count) {
        if (waited.elapsed() > milliseconds)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The JSON carries the bytes as Base64; a part without them gives an empty array.
QByteArray SmtpTestServer::bytes(const QJsonObject& part) {
    return QByteArray::fromBase64(part.value(QStringLiteral("bytes")).toString().toLatin1());
}

QList<QJsonObject> SmtpTestServer::parts(const QJsonObject& message) {
    QList<QJsonObject> found;
    for (const QJsonValue& part : message.value(QStringLiteral("parts")).toArray())
        found << part.toObject();
    return found;
}

// The first part whose type matches exactly, or an empty object if there is none.
QJsonObject SmtpTestServer::part(const QJsonObject& message, const QString& type) {
    for (const QJsonObject& candidate : parts(message))
        if (candidate.value(QStringLiteral("type")).toString() == type)
            return candidate;
    return {};
}
