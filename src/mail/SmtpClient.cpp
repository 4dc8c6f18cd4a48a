/*
 * Builds one HTML mail and sends it over SMTP with libcurl, raising failures as EKymError. send()
 * sets up the handle, recipients, headers and MIME tree, then blocks in curl_easy_perform;
 * meanwhile onDebug feeds both sides' words to a Conversation, and onProgress calls back into the
 * client. Afterwards send() turns what the Conversation recorded into Refused, the log, the error
 * text and the returned reply. The parsers and encoders are static and keep no state; send()
 * itself uses displayName and encodedWord.
 */
#include "SmtpClient.h"

#include "platform/Errors.h"
#include "platform/LogFile.h"
#include "platform/TextCodec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <curl/curl.h>

#include <memory>

namespace {

// The function-local static runs curl_global_init a single time, even when threads arrive
// together. Its result is kept, so after a failed start later calls throw as well.
void initialiseCurlOnce() {
    static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!initialised)
        throw EKymError(QStringLiteral("Knjižnice za pošiljanje pošte ni mogoče pripraviti."));
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using Easy = std::unique_ptr<CURL, CurlDeleter>;
using List = std::unique_ptr<curl_slist, CurlDeleter>;
using Mime = std::unique_ptr<curl_mime, CurlDeleter>;

// curl_slist_append copies the item and returns the list's head, or null with the old list left as
// it was; the List then still owns that one.
void append(List& list, const QByteArray& item) {
    curl_slist* grown = curl_slist_append(list.get(), item.constData());
    if (!grown)
        throw std::bad_alloc();
    // A list that was not empty keeps its head, so `grown` is the pointer already held. Without
    // the release, reset() would free the list it has just been given.
    list.release();
    list.reset(grown);
}

QByteArray angle(const QString& address) { return '<' + address.toUtf8() + '>'; }

// What the client and the server said, as it goes: the log (credentials
// masked), the refused recipients, the last answer, the client's status.
class Conversation {
public:
    explicit Conversation(SmtpClient& client) : m_client(client) {}

    // One piece from libcurl may hold several lines. It is split here, trimmed of its CR, and
    // blank remains are dropped, so answer() and command() see one line at a time.
    void heard(bool fromServer, const QByteArray& bytes) {
        for (const QByteArray& raw : bytes.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (!line.isEmpty())
                fromServer ? answer(line) : command(line);
        }
    }
    void note(const QByteArray& text) {
        const QByteArray line = text.trimmed();
        if (!line.startsWith("TLSv") && !line.startsWith("SSLv"))  // the handshake's records say nothing to a reader
            m_lines << QStringLiteral("*   ") + QString::fromUtf8(line);
    }

    QStringList lines() const { return m_lines; }
    QStringList refused() const { return m_refused; }
    QString lastAnswer() const { return m_lastAnswer; }
    QString messageReply() const { return m_messageReply; }

private:
    // Masks the log-in before a line reaches the log: "AUTH PLAIN abc" is shown as "AUTH PLAIN
    // ********", while "AUTH LOGIN" has no second blank and is shown whole. Client lines after it
    // are masked entirely until answer() sees the exchange end.
    void command(const QByteArray& line) {
        QByteArray shown = line;
        if (line.toUpper().startsWith("AUTH ")) {
            m_authenticating = true;
            const qsizetype mechanismEnd = line.indexOf(' ', 5);
            if (mechanismEnd > 0)
                shown = line.left(mechanismEnd) + " ********";  // an initial response is a credential
        } else if (m_authenticating) {
            shown = "********";
        }
        m_lines << QStringLiteral(">>> ") + QString::fromUtf8(shown);
        m_lastCommand = line;
        const QByteArray upper = line.toUpper();
        if (upper.startsWith("MAIL FROM"))
            status(QStringLiteral("Pošiljam sporočilo."));
        else if (upper.startsWith("QUIT"))
            status(QStringLiteral("Zapiram povezavo."));
    }

    // A blank after the three-digit code marks the last line of a reply ("250-..." goes on, "250
    // ..." ends it). The message's reply and a refusal are therefore taken from that line alone.
    // Text without a leading number gives code 0, which matches none of the cases.
    void answer(const QByteArray& line) {
        m_lines << QStringLiteral("<<< ") + QString::fromUtf8(line);
        m_lastAnswer = QString::fromUtf8(line);
        const int code = line.left(3).toInt();
        // The answer after the message's data is the server's word on it.
        if (m_dataSent && line.size() > 3 && line[3] == ' ') {
            m_messageReply = m_lastAnswer;
            m_dataSent = false;
        }
        // 354 invites the message's data. This stands after the check above, because otherwise the
        // 354 line itself would be taken for the reply to the message.
        if (code == 354)
            m_dataSent = true;
        // 334 asks for the next part of the log-in; another answer ends it, and with it the
        // masking.
        if (m_authenticating && code != 334)
            m_authenticating = false;
        // A refused recipient is told right after its RCPT TO.
        if (m_lastCommand.toUpper().startsWith("RCPT TO") && code >= 400 && line.size() > 3 && line[3] == ' ') {
            // "RCPT TO:<a@x>" answered by "550 no such user" is kept as "a@x (550 no such user)".
            // send() cuts the address off again at " (", so both places must keep the same form.
            static const QRegularExpression address(QStringLiteral("<([^>]*)>"));
            m_refused << address.match(QString::fromUtf8(m_lastCommand)).captured(1) + QStringLiteral(" (") +
                             m_lastAnswer + u')';
        }
        // 220 also answers STARTTLS; only the greeting comes before the first command.
        if (code == 220 && m_lastCommand.isEmpty())
            status(QStringLiteral("Povezan."));
    }

    void status(const QString& text) {
        if (m_client.OnStatus)
            m_client.OnStatus(text);
    }

    SmtpClient& m_client;
    QStringList m_lines, m_refused;
    // Holds the line unmasked, to recognise and read RCPT TO. It must not be logged or quoted in
    // an error.
    QByteArray m_lastCommand;
    QString m_lastAnswer, m_messageReply;
    // m_authenticating lasts from AUTH to its final answer, m_dataSent from the 354 to the
    // server's reply to the message.
    bool m_authenticating = false, m_dataSent = false;
};

// The data is not null-terminated, so the copy goes by `size`. libcurl expects 0 back.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* context) {
    auto* conversation = static_cast<Conversation*>(context);
    const QByteArray bytes(data, qsizetype(size));
    switch (type) {
        case CURLINFO_HEADER_IN:
            conversation->heard(true, bytes);
            break;
        case CURLINFO_HEADER_OUT:
            conversation->heard(false, bytes);
            break;
        case CURLINFO_TEXT:
            conversation->note(bytes);
            break;
        default:
            break;  // the message itself and the TLS records stay out of the log
    }
    return 0;
}

// libcurl calls this repeatedly during the transfer; the unnamed numbers are the download's.
// Returning 1 makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which send() reports as
// an interrupted mail.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now) {
    auto* client = static_cast<SmtpClient*>(context);
    if (client->OnProgress)
        client->OnProgress(qint64(now), qint64(total));
    // Event handlers run inside send() here, so none of them may destroy the client.
    QCoreApplication::processEvents();  // the window that sends repaints, and its cancel button is heard
    return client->ShouldCancel && client->ShouldCancel() ? 1 : 0;
}

void check(CURLcode code) {
    if (code != CURLE_OK)
        throw EKymError(QStringLiteral("Napaka pri pripravi pošte: ") + QString::fromUtf8(curl_easy_strerror(code)));
}

// Goes by the last suffix in any letter case: "Report.PDF" is application/pdf. An unknown or
// absent suffix gives the general binary type.
QString mimeType(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QStringLiteral("pdf"))
        return QStringLiteral("application/pdf");
    if (suffix == QStringLiteral("html") || suffix == QStringLiteral("htm"))
        return QStringLiteral("text/html");
    if (suffix == QStringLiteral("txt") || suffix == QStringLiteral("csv"))
        return QStringLiteral("text/plain");
    return QStringLiteral("application/octet-stream");
}

}  // namespace

// "mail:587" gives host "mail" and port 587, "[::1]:587" gives "::1" and 587. "::1" has more than
// one colon and no brackets, so it stays whole with port 25. A port that is no number from 1 to
// 65535 is not split off: "mail:0" remains the host.
SmtpServer SmtpClient::parseHost(const QString& setting) {
    SmtpServer server;
    QString host = setting.trimmed();
    // "host:port", "[v6]:port"; a bare v6 address has no port
    const qsizetype colon = host.lastIndexOf(u':');
    const bool bracketed = host.startsWith(u'[');
    if (colon > 0 && (bracketed ? host.at(colon - 1) == u']' : host.count(u':') == 1)) {
        bool number = false;
        const int port = host.mid(colon + 1).toInt(&number);
        if (number && port > 0 && port < 65536) {
            server.port = port;
            host.truncate(colon);
        }
    }
    // The host is kept without brackets; send() puts them back around a host that holds a colon.
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    server.host = host;
    return server;
}

// An item with angle brackets yields only what stands between them. Empty items, as after a
// trailing separator, are dropped; order and duplicates are kept.
QStringList SmtpClient::parseAddresses(const QString& list) {
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    static const QRegularExpression angled(QStringLiteral("<([^<>]*)>"));
    QStringList addresses;
    for (const QString& item : list.split(separators)) {
        const QRegularExpressionMatch match = angled.match(item);
        const QString address = (match.hasMatch() ? match.captured(1) : item).trimmed();
        if (!address.isEmpty())
            addresses << address;
    }
    return addresses;
}

// An encoded word is returned unquoted, since mail readers do not decode one inside quotes.
// Otherwise a name such as Novak, Ana is put in quotes, because its comma would split the mailbox;
// quotes and backslashes within it get a backslash.
QByteArray SmtpClient::displayName(const QString& name) {
    const QString trimmed = name.trimmed();
    const QByteArray encoded = encodedWord(trimmed);
    if (encoded.startsWith("=?"))
        return encoded;
    static const QRegularExpression special(QStringLiteral("[()<>\\[\\]:;@\\\\,.\"]"));
    if (!trimmed.contains(special))
        return encoded;
    QByteArray quoted = "\"";
    for (const char c : encoded) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Plain means that each character lies between 32 and 126; an empty text counts as plain. "č"
// becomes "=?UTF-8?B?xI0=?=". A line break is not plain either, so it disappears into the base64
// and cannot begin another header.
QByteArray SmtpClient::encodedWord(const QString& text) {
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() >= 32 && c.unicode() < 127;
    if (plain)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QString SmtpClient::send(const MailMessage& message, const SmtpServer& server) {
    initialiseCurlOnce();
    // Reset ahead of the address check, so a mail turned down there does not show the previous
    // mail's result.
    Accepted = false;
    Refused.clear();
    for (const QString& address : message.recipients + message.copies + QStringList{message.senderAddress})
        if (address.contains(QRegularExpression(QStringLiteral("[\\r\\n<>]"))))
            throw EKymError(
                QStringLiteral("Neveljaven e-poštni naslov: %1").arg(address));  // never a second command or header

    Easy curl(curl_easy_init());
    if (!curl)
        throw std::bad_alloc();
    CURL* handle = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    Conversation conversation(*this);

    const QString host = server.host.contains(u':') ? u'[' + server.host + u']' : server.host;
    const QByteArray url = QStringLiteral("smtp://%1:%2/%3").arg(host).arg(server.port).arg(server.heloName).toUtf8();
    check(curl_easy_setopt(handle, CURLOPT_URL, url.constData()));
    check(curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText));
    // STARTTLS whenever offered; a log-in only over it, so no password goes in the clear.
    check(curl_easy_setopt(handle, CURLOPT_USE_SSL, long(server.logIn ? CURLUSESSL_ALL : CURLUSESSL_TRY)));
    const QByteArray caFile = QFile::encodeName(server.caFile);
    if (!server.caFile.isEmpty())
        check(curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData()));
    // A server that does not connect or stops answering fails the mail within a minute.
    check(curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds));
    check(curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplySeconds));
    // The response timeout covers waiting for an answer; these two cover a transfer that stands
    // still: less than 1 byte a second for kReplySeconds fails the mail.
    check(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L));
    check(curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kReplySeconds));
    check(curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTotalSeconds));
    const QByteArray user = server.user.toUtf8(), password = server.password.toUtf8();
    if (server.logIn) {
        check(curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData()));
        check(curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData()));
        // Holds libcurl to the LOGIN mechanism, even when the server offers others.
        check(curl_easy_setopt(handle, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN"));
    }
    const QByteArray from = angle(message.senderAddress);
    check(curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData()));
    List recipients;
    for (const QString& address : message.recipients + message.copies)
        append(recipients, angle(address));
    // libcurl keeps the pointer, not a copy, so the list must live until curl_easy_perform has
    // returned. The same holds for `headers`.
    check(curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get()));
#if LIBCURL_VERSION_NUM >= 0x080200
    // Goes on with the accepted recipients when some are refused; if all are, the transfer fails.
    // The option's name is spelt differently before libcurl 8.2.0, hence the two branches.
    check(curl_easy_setopt(handle, CURLOPT_MAIL_RCPT_ALLOWFAILS, 1L));
#else
    check(curl_easy_setopt(handle, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L));
#endif

    List headers;
    const QByteArray sender =
        message.senderName.trimmed().isEmpty() ? from : displayName(message.senderName) + ' ' + from;
    // Qt writes this format with English month names in any locale, so toLatin1 loses nothing.
    append(headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(headers, "From: " + sender);
    append(headers, "Reply-To: " + message.senderAddress.toUtf8());
    append(headers, "To: " + message.recipients.join(QStringLiteral(", ")).toUtf8());
    if (!message.copies.isEmpty())
        append(headers, "Cc: " + message.copies.join(QStringLiteral(", ")).toUtf8());
    append(headers, "Subject: " + encodedWord(message.subject));
    append(headers, "X-Mailer: " + server.heloName.toUtf8());
    if (!message.messageId.isEmpty()) {
        // The id goes into its header unencoded, so a line break in it would start a further
        // header.
        if (message.messageId.contains(QRegularExpression(QStringLiteral("[\\r\\n]"))))
            throw EKymError(QStringLiteral("Neveljaven Message-ID: %1").arg(message.messageId));
        append(headers, "Message-ID: " + message.messageId.toUtf8());
    }
    check(curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()));

    // The root holds a multipart/alternative part, then one part for each attachment. The
    // alternative has an empty text first and the HTML last, as readers prefer the last form they
    // can show.
    Mime mime(curl_mime_init(handle));
    curl_mime* text = curl_mime_init(handle);
    curl_mimepart* plain = curl_mime_addpart(text);
    curl_mime_data(plain, "", 0);
    curl_mime_type(plain, "text/plain; charset=windows-1250");
    curl_mimepart* html = curl_mime_addpart(text);
    const QByteArray body = TextCodec::toAnsi(message.html);
    curl_mime_data(html, body.constData(), size_t(body.size()));
    curl_mime_type(html, "text/html; charset=windows-1250");
    // Quoted-printable carries the windows-1250 letters as ASCII: "č", byte E8, travels as "=E8".
    curl_mime_encoder(html, "quoted-printable");
    curl_mimepart* alternative = curl_mime_addpart(mime.get());
    curl_mime_subparts(alternative, text);  // now owned by the message
    curl_mime_type(alternative, "multipart/alternative");
    for (const QString& file : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        // An unreadable file is noticed here, before connecting; the content itself is read during
        // the transfer.
        if (curl_mime_filedata(part, QFile::encodeName(file).constData()) != CURLE_OK)
            throw EKymError(QStringLiteral("Priloge %1 ni mogoče brati.").arg(file));
        // Replaces the name libcurl took from the path, so that it goes out as UTF-8.
        curl_mime_filename(part, QFileInfo(file).fileName().toUtf8().constData());
        curl_mime_type(part, mimeType(file).toLatin1().constData());
        curl_mime_encoder(part, "base64");
    }
    check(curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get()));

    // onDebug is called only while VERBOSE is 1, and onProgress only while NOPROGRESS is 0.
    // Without the first, the refusals, the last answer and the returned reply would stay empty.
    check(curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L));
    check(curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, onDebug));
    check(curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &conversation));
    check(curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L));
    check(curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress));
    check(curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this));

    if (OnStatus)
        OnStatus(QStringLiteral("Povezujem s strežnikom %1.").arg(server.host));
    const CURLcode result = curl_easy_perform(handle);
    // Also true when some recipients were refused, as long as the server took the message for the
    // others.
    Accepted = result == CURLE_OK;
    for (const QString& refused : conversation.refused())  // "address (550 reason)"
        Refused << refused.section(QStringLiteral(" ("), 0, 0);
    // Written before an outcome is raised, so that failed mails are logged too.
    if (!server.conversationLog.isEmpty()) {
        try {
            AppendLines(server.conversationLog, QStringList{QDateTime::currentDateTime().toString(Qt::ISODate) +
                                                            QStringLiteral(" ") + QString::fromUtf8(url)} +
                                                    conversation.lines());
        } catch (const EKymError&) {
            // the log never stops a mail
        }
    }
    const QString where = QStringLiteral("%1:%2").arg(server.host).arg(server.port);
    if (result == CURLE_ABORTED_BY_CALLBACK)
        throw EKymError(QStringLiteral("Pošiljanje pošte prek %1 je bilo prekinjeno.").arg(where));
    if (result != CURLE_OK) {
        // libcurl does not fill errorText for every failure; the general text for the code stands
        // in when it is empty.
        QString reason = QString::fromUtf8(*errorText ? errorText : curl_easy_strerror(result));
        if (result == CURLE_USE_SSL_FAILED)
            reason =
                QStringLiteral("strežnik ne ponuja šifrirane povezave (STARTTLS), geslo pa se pošlje samo šifrirano");
        // Each refusal already quotes the server's answer, so the last answer is added only when
        // there are none.
        if (!conversation.refused().isEmpty())
            reason += QStringLiteral("; zavrnjeni naslovi: ") + conversation.refused().join(QStringLiteral(", "));
        else if (!conversation.lastAnswer().isEmpty())
            reason += QStringLiteral(" (") + conversation.lastAnswer() + u')';
        throw EKymError(QStringLiteral("Pošiljanje pošte prek %1 ni uspelo: %2").arg(where, reason));
    }
    if (OnStatus)
        OnStatus(QStringLiteral("Poslano."));
    // The other recipients have the mail by now. A caller that catches this must look at Accepted
    // before sending again, or they get it twice.
    if (!conversation.refused().isEmpty())
        throw EKymError(QStringLiteral("Strežnik %1 je zavrnil naslov: %2")
                            .arg(where, conversation.refused().join(QStringLiteral(", "))));
    return conversation.messageReply();
}
