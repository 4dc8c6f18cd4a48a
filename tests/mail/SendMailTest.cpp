// The mail sender against a real SMTP server on loopback: what the receiver
// reads (as parsed by Python's e-mail reader), log-in, STARTTLS, refused
// recipients, a server that is down, and the conversation log.
#include "mail/MailSending.h"
#include "mail/SmtpClient.h"

#include "QtPrinters.h"
#include "SmtpTestServer.h"
#include "TestDataModule.h"

#include "platform/Errors.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Holds letters outside ASCII in both cases, so a wrong or missing charset would show in the
// comparison.
const QString kBody = QStringLiteral("<html><body><p>Spoštovani, izpisek je v prilogi: čšž ČŠŽ</p></body></html>");

// A test calls start() first, then send() as often as needed. The SMTP server belongs to each
// test, because its log-in, encryption and refused recipients differ.
class SendMailTest : public ::testing::Test {
protected:
    // The data module with the mail-log switch and the certificates to trust.
    void start(bool mailLog, const QString& caFile = {}) {
        // The settings must be on disk before module.start(). The log switch is written as D or N,
        // and without a certificate file CAFILE stays empty.
        module.folder.writeFile(QStringLiteral("Tolvix.ini"),
                                QStringLiteral("[EMAIL]\r\nLOG=%1\r\nCAFILE=%2\r\n")
                                    .arg(mailLog ? QStringLiteral("D") : QStringLiteral("N"))
                                    .arg(caFile)
                                    .toUtf8());
        module.start();
    }
    // The mail of the automatic printing: sent at once, no window.
    int send(const QString& host, const QString& recipients, const QStringList& attachments = {},
             const QStringList& copies = {}, bool logIn = false, const QString& password = {}) {
        // Errors are not caught here, so an EKymError reaches the test. The user name is passed
        // even when logIn is false.
        return SendMail(QStringLiteral("Kym d.d. – izpisi"), QStringLiteral("izpisi@kym.example"), recipients,
                        QStringLiteral("Izpisek naročil čšž"), host, {kBody}, attachments, copies, true, logIn,
                        QStringLiteral("kym-posta"), password, false);
    }
    QString mailLog() const { return QString::fromUtf8(module.folder.readFile(QStringLiteral("Log/Mail.log"))); }

    // Constructed with the fixture but not started, so a test can still choose the settings, or
    // prepare a server whose certificate they must name.
    TestDataModule module{TestServer::Sqlite};
};

TEST_F(SendMailTest, TheReceiverReadsRecipientsCopiesBodyAndAttachmentIntact) {
    start(false);
    SmtpTestServer server;
    // 3016 bytes, of which 3000 are the same non-ASCII byte without a line break. Such data
    // exceeds the line length SMTP allows, so it arrives intact only if it is properly encoded for
    // transfer.
    const QByteArray pdf = QByteArray("%PDF-1.4\n") + QByteArray(3000, '\xE8') + QByteArray("\n%%EOF\n");
    const QString attachment = module.folder.writeFile(QStringLiteral("PDF/Izpisek_1001_7.pdf"), pdf);
    // The recipient text has a leading blank, a semicolon and a name with the address in angle
    // brackets. The second attachment does not exist, yet the result is still 1.
    EXPECT_EQ(send(server.hostSetting(), QStringLiteral(" ana@example.com; Marko <marko@example.com>"),
                   {attachment, module.folder.filePath(QStringLiteral("PDF/manjka.pdf"))},
                   {QStringLiteral("arhiv@kym.example")}),
              1);
    // ASSERT rather than EXPECT, because first() on an empty list is not allowed.
    ASSERT_TRUE(server.waitForMessages(1));
    const QJsonObject mail = server.messages().first();
    // These are the envelope recipients, in the order given, with the copy last. The To and Cc
    // headers are checked separately below, as SMTP transmits the two independently.
    EXPECT_EQ(mail.value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
              (QVariantList{QStringLiteral("ana@example.com"), QStringLiteral("marko@example.com"),
                            QStringLiteral("arhiv@kym.example")}))
        << "one transaction for both recipients and the copy";
    EXPECT_EQ(mail.value(QStringLiteral("mail_from")).toString(), QStringLiteral("izpisi@kym.example"));
    EXPECT_EQ(mail.value(QStringLiteral("helo")).toString(), QStringLiteral("Kym"));
    const QJsonObject headers = mail.value(QStringLiteral("headers")).toObject();
    EXPECT_EQ(headers.value(QStringLiteral("Subject")).toString(), QStringLiteral("Izpisek naročil čšž"));
    EXPECT_EQ(headers.value(QStringLiteral("From")).toString(),
              QStringLiteral("\"Kym d.d. – izpisi\" <izpisi@kym.example>"));
    EXPECT_EQ(headers.value(QStringLiteral("Reply-To")).toString(), QStringLiteral("izpisi@kym.example"));
    // The display name from the recipient text is dropped and the list is joined with a comma in
    // place of the semicolon.
    EXPECT_EQ(headers.value(QStringLiteral("To")).toString(), QStringLiteral("ana@example.com, marko@example.com"));
    EXPECT_EQ(headers.value(QStringLiteral("Cc")).toString(), QStringLiteral("arhiv@kym.example"));

    const QJsonObject html = SmtpTestServer::part(mail, QStringLiteral("text/html"));
    EXPECT_EQ(html.value(QStringLiteral("charset")).toString(), QStringLiteral("windows-1250"));
    // Decoded with the application's own ANSI codec, so the raw bytes must match the declared
    // windows-1250.
    EXPECT_EQ(TextCodec::fromAnsi(SmtpTestServer::bytes(html)), kBody)
        << "the body as declared, Slovenian letters intact";
    const QJsonObject plain = SmtpTestServer::part(mail, QStringLiteral("text/plain"));
    // The plain text part has to be present but empty, so it counts among the three parts below,
    // next to the HTML and the PDF.
    EXPECT_FALSE(plain.isEmpty());
    EXPECT_TRUE(SmtpTestServer::bytes(plain).isEmpty());
    const QJsonObject attached = SmtpTestServer::part(mail, QStringLiteral("application/pdf"));
    EXPECT_EQ(attached.value(QStringLiteral("filename")).toString(), QStringLiteral("Izpisek_1001_7.pdf"));
    EXPECT_EQ(SmtpTestServer::bytes(attached), pdf);
    EXPECT_EQ(SmtpTestServer::parts(mail).size(), 3) << "the missing attachment left out";
    EXPECT_FALSE(QFile::exists(module.folder.filePath(QStringLiteral("Log/Mail.log"))))
        << "no conversation log without the switch";
    // The folder is created even when no conversation is logged.
    EXPECT_TRUE(QDir(module.folder.filePath(QStringLiteral("Log"))).exists());

    // An empty copy list leaves no copy; a recipient text without "@" sends nothing and raises nothing.
    EXPECT_EQ(send(server.hostSetting(), QStringLiteral("ana@example.com")), 1);
    ASSERT_TRUE(server.waitForMessages(2));
    EXPECT_FALSE(server.messages().last().value(QStringLiteral("headers")).toObject().contains(QStringLiteral("Cc")));
    // The result is 1 here too, so a caller cannot tell from it that nothing was sent.
    EXPECT_EQ(send(server.hostSetting(), QStringLiteral("ni naslova")), 1);
    // The count covers the server's whole life: two mails have arrived, so a third would have to
    // come within half a second to break this.
    EXPECT_FALSE(server.waitForMessages(3, 500));
}

TEST_F(SendMailTest, LogInOverStartTlsAndTheConversationLogNeverHoldsTheCredentials) {
    // The braces give the user name, the password, whether STARTTLS is offered, and the refused
    // recipients. The password has letters outside ASCII, so its encoding is tested as well.
    SmtpTestServer server({QStringLiteral("kym-posta"), QStringLiteral("Geslo-čš!42"), true, {}});
    // The server has to exist first, because its certificate file goes into the settings that
    // start() writes.
    start(true, server.certificateFile());
    EXPECT_EQ(
        send(server.hostSetting(), QStringLiteral("ana@example.com"), {}, {}, true, QStringLiteral("Geslo-čš!42")), 1);
    ASSERT_TRUE(server.waitForMessages(1));
    const QJsonObject mail = server.messages().first();
    EXPECT_TRUE(mail.value(QStringLiteral("tls")).toBool()) << "the server offers STARTTLS: it is used";
    EXPECT_EQ(mail.value(QStringLiteral("login")).toString(), QStringLiteral("kym-posta"));

    try {
        send(server.hostSetting(), QStringLiteral("ana@example.com"), {}, {}, true, QStringLiteral("napačno"));
        // Reached only if send() returns normally. ADD_FAILURE records the failure and goes on.
        ADD_FAILURE() << "a wrong password must fail";
    } catch (const EKymError& e) {
        // 535 is the SMTP reply for rejected credentials; the server's code has to survive into
        // the message.
        EXPECT_TRUE(e.message().contains(QStringLiteral("535"))) << e.message().toStdString();
    }
    EXPECT_FALSE(server.waitForMessages(2, 300));

    const QString log = mailLog();
    // Proves first that the conversation was logged at all, otherwise the search for secrets below
    // would pass on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("STARTTLS")) && log.contains(QStringLiteral("AUTH LOGIN")))
        << log.toStdString();
    // AUTH LOGIN transmits the user name and password in Base64, so each secret is searched for
    // both as plain UTF-8 and encoded. The rejected password counts as a secret too.
    for (const QString& secret :
         {QStringLiteral("Geslo-čš!42"), QStringLiteral("napačno"), QStringLiteral("kym-posta")})
        for (const QByteArray& form : {secret.toUtf8(), secret.toUtf8().toBase64()})
            EXPECT_FALSE(log.toUtf8().contains(form)) << "the log shows " << form.toStdString();
}

TEST_F(SendMailTest, ARefusedRecipientIsNamedAfterTheOthersGotTheMailAndADownServerFails) {
    start(true);
    // No log-in and no encryption; this server refuses just the one address in the last list.
    SmtpTestServer server({{}, {}, false, {QStringLiteral("nihce@example.com")}});
    try {
        send(server.hostSetting(), QStringLiteral("ana@example.com;nihce@example.com"));
        ADD_FAILURE() << "a refused recipient must be told";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nihce@example.com"))) << e.message().toStdString();
    }
    // The exception does not mean that nothing was sent: the accepted recipient has the mail, and
    // its envelope lacks the refused one. Sending the whole list again after such an error would
    // deliver it twice.
    ASSERT_TRUE(server.waitForMessages(1));
    EXPECT_EQ(server.messages().first().value(QStringLiteral("rcpt_tos")).toArray().toVariantList(),
              QVariantList{QStringLiteral("ana@example.com")});

    try {
        send(QStringLiteral("127.0.0.1:1"), QStringLiteral("ana@example.com"));  // nobody listens there
        ADD_FAILURE() << "a server that is down must fail";
    } catch (const EKymError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1"))) << e.message().toStdString();
    }
}

TEST_F(SendMailTest, APasswordGoesOnlyOverTlsToACertificateTheMachineTrusts) {
    start(true);  // no site authority: the test server's own certificate is not trusted
    // Two ways to fail: one server offers encryption with a certificate that is not trusted, the
    // other offers no encryption. Both would accept the password, so a refusal has to come from
    // the client.
    SmtpTestServer tls({QStringLiteral("kym-posta"), QStringLiteral("Geslo"), true, {}});
    SmtpTestServer plain({QStringLiteral("kym-posta"), QStringLiteral("Geslo"), false, {}});
    for (const SmtpTestServer* server : {&tls, &plain}) {
        try {
            send(server->hostSetting(), QStringLiteral("ana@example.com"), {}, {}, true, QStringLiteral("Geslo"));
            ADD_FAILURE() << "no mail without a trusted encrypted connection";
        } catch (const EKymError& e) {
            EXPECT_TRUE(e.message().contains(server->hostSetting()))
                << "host and port named: " << e.message().toStdString();
        }
        EXPECT_FALSE(server->waitForMessages(1, 300));
    }
    const QString log = mailLog();
    // Searches with the direction marker, because the bare word AUTH could also appear in a
    // server's list of offers.
    EXPECT_FALSE(log.contains(QStringLiteral(">>> AUTH"))) << "no log-in was even begun: " << log.toStdString();
    EXPECT_FALSE(log.toUtf8().contains(QByteArray("Geslo").toBase64()));
}

TEST_F(SendMailTest, TheSenderNameIsOneMailboxAndAMailInProgressCanBeCancelled) {
    start(false);
    SmtpTestServer server;
    // Comma and semicolon separate addresses in a list, so the name must be quoted or it would
    // read as several mailboxes.
    SendMail(QStringLiteral("Kym, d.d.; izpisi"), QStringLiteral("izpisi@kym.example"),
             QStringLiteral("ana@example.com"), QStringLiteral("Izpisek"), server.hostSetting(), {kBody}, {}, {}, true,
             false, {}, {}, false);
    ASSERT_TRUE(server.waitForMessages(1));
    EXPECT_EQ(
        server.messages().first().value(QStringLiteral("headers")).toObject().value(QStringLiteral("From")).toString(),
        QStringLiteral("\"Kym, d.d.; izpisi\" <izpisi@kym.example>"));

    // A server that takes the connection and never answers: the clerk's cancel ends the wait.
    QTcpServer silent;
    // The system completes the connection although no code here accepts it, so the client connects
    // and then waits for a greeting that does not come.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QElapsedTimer waited;
    waited.start();
    // The callback answers true once more than 1500 ms have passed. It holds the timer by
    // reference, so the timer must outlive the call that uses the tracking.
    MailTracking tracking{{}, [&waited] { return waited.elapsed() > 1500; }, {}};
    try {
        SendMail(QStringLiteral("Kym"), QStringLiteral("izpisi@kym.example"), QStringLiteral("ana@example.com"),
                 QStringLiteral("Izpisek"), QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), {kBody}, {}, {},
                 true, false, {}, {}, false, &tracking);
        ADD_FAILURE() << "a cancelled mail is not sent";
    } catch (const EKymError& e) {
        // The cancelled wait ends as an EKymError with its own wording, not as a return value.
        EXPECT_TRUE(e.message().contains(QStringLiteral("prekinjeno"))) << e.message().toStdString();
    }
}

TEST(SmtpClient, HostsAddressListsAndHeaderWords) {
    // Each row gives the setting, the host and the port. Blanks around the setting are trimmed and
    // 25 is the default. An IPv6 host needs brackets to carry a port; without them its colons
    // belong to the host. In "mail:x" the part after the colon is not a number, so the whole text
    // stays the host.
    const QList<std::tuple<QString, QString, int>> hosts = {
        {QStringLiteral("mail.kym.si"), QStringLiteral("mail.kym.si"), 25},
        {QStringLiteral(" mail.kym.si:587 "), QStringLiteral("mail.kym.si"), 587},
        {QStringLiteral("[::1]:2525"), QStringLiteral("::1"), 2525},
        {QStringLiteral("::1"), QStringLiteral("::1"), 25},
        {QStringLiteral("mail:x"), QStringLiteral("mail:x"), 25},
    };
    for (const auto& [setting, host, port] : hosts) {
        const SmtpServer server = SmtpClient::parseHost(setting);
        EXPECT_EQ(server.host, host) << setting.toStdString();
        EXPECT_EQ(server.port, port) << setting.toStdString();
    }
    // Both semicolon and comma separate entries. The empty ones, from the doubled and the trailing
    // semicolon, are skipped, which leaves three addresses.
    EXPECT_EQ(SmtpClient::parseAddresses(QStringLiteral(" a@x.si;; Ana Novak <b@y.si>, c@z.si ;")),
              (QStringList{QStringLiteral("a@x.si"), QStringLiteral("b@y.si"), QStringLiteral("c@z.si")}));
    EXPECT_EQ(SmtpClient::encodedWord(QStringLiteral("Izpisek")), QByteArray("Izpisek"));
    // The letter is the two UTF-8 bytes C4 8D, which give xI0= in Base64. Pure ASCII, as in the
    // line above, passes through unencoded.
    EXPECT_EQ(SmtpClient::encodedWord(QStringLiteral("č")), QByteArray("=?UTF-8?B?xI0=?="));
    // A name with blanks or dots is put in quotes, and quotes inside it get a backslash. A single
    // plain word stays bare.
    EXPECT_EQ(SmtpClient::displayName(QStringLiteral("Kym d.d.")), QByteArray("\"Kym d.d.\""));
    EXPECT_EQ(SmtpClient::displayName(QStringLiteral("Ana \"A\" Novak")), QByteArray("\"Ana \\\"A\\\" Novak\""));
    EXPECT_EQ(SmtpClient::displayName(QStringLiteral("Izpisi")), QByteArray("Izpisi"));
}

}  // namespace
