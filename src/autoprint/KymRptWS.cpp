/*
 * Calls a SOAP report service over HTTP and waits for each answer. GetKymRptWS settles the
 * address, from the setting or from the service's WSDL; echo and genReport hand their parameters
 * to call, which writes the envelope, sends it through exchange and lets ReadSoapAnswer pick out
 * the result. A timeout, an unreadable answer and a SOAP Fault all reach the caller as EKymError.
 * The wait runs a local event loop, so timers and other events are handled before a call returns.
 */
#include "KymRptWS.h"

#include "platform/Errors.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kEnvelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// A filled transportError means that the body is not to be used. An HTTP error that came with a
// body leaves it empty, because a SOAP 1.1 Fault arrives with status 500 and its text is wanted.
struct Answer {
    int status = 0;
    QByteArray body;
    QString transportError;
};

// One HTTP exchange, waited for; a redirect is followed only on the same host.
Answer exchange(const QUrl& url, const QByteArray* body, int timeoutSeconds) {
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Qt takes milliseconds, so 600 s become 600000. The limit is on time without any data moving,
    // not on the whole exchange: a slow but steady answer is not cut off.
    request.setTransferTimeout(timeoutSeconds * 1000);
    QNetworkReply* reply = nullptr;
    // A null body makes this a GET, as for the WSDL; a service call posts its envelope. SOAP 1.1
    // requires the SOAPAction header, and an empty quoted value is allowed.
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=UTF-8"));
        request.setRawHeader("SOAPAction", "\"\"");
        reply = network.post(request, *body);
    } else {
        reply = network.get(request);
    }
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    // A reply that has already finished does not signal again, and the loop would then never end.
    // User input is held back so that a click cannot start other work in the middle of the call.
    if (!reply->isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), QString()};
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        answer.transportError = QStringLiteral("strežnik ni odgovoril v %1 s").arg(timeoutSeconds);
    else if (reply->error() != QNetworkReply::NoError && answer.body.isEmpty())
        answer.transportError = reply->errorString();
    reply->deleteLater();
    return answer;
}

}  // namespace

// The Fault's text and its "Exception" detail's message, or the result.
QString ReadSoapAnswer(const QByteArray& body, const QString& operation) {
    QXmlStreamReader xml(body);
    QString fault, detail, result;
    bool inBody = false, faultSeen = false, resultSeen = false;
    // Counts the open elements below Body. With genReportResponse holding return, the first makes
    // it 1 and the second 2, where the result is taken. readElementText also consumes the end tag,
    // so those branches lower the count themselves; otherwise Body's end would not be met at 0.
    int depthInBody = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.namespaceUri() == kEnvelope && xml.name() == QStringLiteral("Body")) {
                inBody = true;
                depthInBody = 0;
                continue;
            }
            if (!inBody)
                continue;
            ++depthInBody;
            if (xml.namespaceUri() == kEnvelope && xml.name() == QStringLiteral("Fault")) {
                faultSeen = true;
            } else if (faultSeen && xml.name() == QStringLiteral("faultstring")) {
                fault = xml.readElementText();
                --depthInBody;
            } else if (faultSeen && xml.name() == QStringLiteral("message")) {
                // Found by local name at any depth after the Fault starts; if there are several,
                // the last one is kept.
                detail = xml.readElementText();
                --depthInBody;
            } else if (!faultSeen && depthInBody == 2 && !resultSeen) {
                resultSeen = true;  // the first child of the operation's answer
                // Text inside nested elements is joined into the result; the default mode would
                // make a child element a read error.
                result = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depthInBody;
            }
        } else if (xml.isEndElement() && inBody) {
            if (depthInBody == 0)
                inBody = false;
            else
                --depthInBody;
        }
    }
    // Checked before the rest, since an answer cut off halfway may already have yielded a fault or
    // a result.
    if (xml.hasError())
        throw EKymError(QStringLiteral("Odgovor storitve za %1 ni berljiv: %2").arg(operation, xml.errorString()));
    if (faultSeen)
        throw EKymError(detail.isEmpty() ? fault : fault + QStringLiteral(": ") + detail);
    // An empty result element is a valid answer and returns an empty string; it is the missing
    // element that raises.
    if (!resultSeen)
        throw EKymError(QStringLiteral("Odgovor storitve za %1 nima rezultata.").arg(operation));
    return result;
}

const QString KymRptWS::kDefaultNamespace = QStringLiteral("http://ws.kym.si/");
const QString KymRptWS::kDefaultAddress = QStringLiteral("http://localhost:8080/Halvaskor-services/KymRptWS/KymRptWS");

KymRptWS::KymRptWS(QUrl url, QString serviceNamespace, int timeoutSeconds)
    : m_url(std::move(url)),
      m_namespace(std::move(serviceNamespace)),
      m_timeoutSeconds(timeoutSeconds) {}

QString KymRptWS::call(const QString& operation, const Parameters& parameters) {
    QByteArray envelope;
    QXmlStreamWriter xml(&envelope);
    xml.writeStartDocument();
    // Declared ahead of the first element, both prefixes are written on Envelope and hold for all
    // that is inside it.
    xml.writeNamespace(kEnvelope, QStringLiteral("soap"));
    xml.writeNamespace(m_namespace, QStringLiteral("ns"));
    xml.writeStartElement(kEnvelope, QStringLiteral("Envelope"));
    xml.writeStartElement(kEnvelope, QStringLiteral("Body"));
    xml.writeStartElement(m_namespace, operation);
    // The writer escapes markup in the values: a filter A<5 travels as A&lt;5 and is read back as
    // A<5.
    for (const auto& [name, value] : parameters)
        xml.writeTextElement(name, value);  // the parameters in their order, unqualified
    xml.writeEndDocument();

    const Answer answer = exchange(m_url, &envelope, m_timeoutSeconds);
    if (!answer.transportError.isEmpty())
        throw EKymError(QStringLiteral("Klic storitve %1 (%2) ni uspel: %3")
                            .arg(operation, m_url.toString(), answer.transportError));
    // A redirect that exchange did not follow, so its body is no SOAP answer. Other statuses go on
    // to ReadSoapAnswer, which finds the Fault in a 500.
    if (answer.status >= 300 && answer.status < 400)
        throw EKymError(
            QStringLiteral("Storitev %1 je preusmerjena drugam; preverite nastavitve.").arg(m_url.toString()));
    return ReadSoapAnswer(answer.body, operation);
}

// Takes the same path through call as genReport, so a wrong address or namespace shows here
// without a report being made.
QString KymRptWS::echo(const QString& message) {
    return call(QStringLiteral("echo"), {{QStringLiteral("message"), message}});
}

QByteArray KymRptWS::genReport(const QString& reportName, const QString& reportFilename, const QString& reportFilter,
                               const QString& sfOrg, const QString& dan, const QString& uporabnik,
                               const QString& uporabnikIme, const QString& computer) {
    const QString encoded = call(QStringLiteral("genReport"), {{QStringLiteral("reportName"), reportName},
                                                               {QStringLiteral("reportFilename"), reportFilename},
                                                               {QStringLiteral("reportFilter"), reportFilter},
                                                               {QStringLiteral("sfOrg"), sfOrg},
                                                               {QStringLiteral("dan"), dan},
                                                               {QStringLiteral("uporabnik"), uporabnik},
                                                               {QStringLiteral("uporabnikIme"), uporabnikIme},
                                                               {QStringLiteral("computer"), computer}});
    // The service sends the report as base64 text; JVBERi0=, for example, becomes the five bytes
    // %PDF-.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.trimmed().toLatin1());
    if (!decoded)
        throw EKymError(QStringLiteral("Odgovor storitve genReport ni veljaven base64."));
    return *decoded;
}

// Whole seconds from 1 up are taken, with spaces around them ignored: " 45 " gives 45. Empty text,
// 0, -5, abc or a number too large for int gives 600.
int ServiceTimeout(const QString& setting) {
    bool number = false;
    const int seconds = setting.trimmed().toInt(&number);
    return number && seconds >= 1 ? seconds : 600;
}

// Without useWsdl nothing is sent here, so a wrong address shows at the first call. With it, the
// WSDL is fetched at once and supplies the address alone; the namespace is still the caller's.
KymRptWS GetKymRptWS(bool useWsdl, const QString& address, const QString& serviceNamespace, int timeoutSeconds) {
    QString location = address.trimmed();
    if (location.isEmpty())
        location = useWsdl ? KymRptWS::kDefaultAddress + QStringLiteral("?wsdl") : KymRptWS::kDefaultAddress;
    if (!useWsdl)
        return KymRptWS(QUrl(location), serviceNamespace, timeoutSeconds);
    // The WSDL names the address of port KymRptWSPort of service KymRptWS.
    const Answer wsdl = exchange(QUrl(location), nullptr, timeoutSeconds);
    if (!wsdl.transportError.isEmpty())
        throw EKymError(QStringLiteral("WSDL %1 ni dosegljiv: %2").arg(location, wsdl.transportError));
    QXmlStreamReader xml(wsdl.body);
    bool inService = false, inPort = false;
    // The flags tell whether the latest service and port are the wanted ones. End tags do not
    // clear them; the next service or port sets its flag anew. Elements are matched without their
    // prefix, so soap:address is found as address.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.attributes().value(QStringLiteral("name")).toString();
            if (xml.name() == QStringLiteral("service"))
                inService = name == QStringLiteral("KymRptWS");
            else if (xml.name() == QStringLiteral("port"))
                inPort = inService && name == QStringLiteral("KymRptWSPort");
            else if (inPort && xml.name() == QStringLiteral("address"))
                return KymRptWS(QUrl(xml.attributes().value(QStringLiteral("location")).toString()), serviceNamespace,
                                timeoutSeconds);
        }
    }
    // Text that is not well-formed XML can end here too, because a read error stops the loop just
    // as the end of the document does.
    throw EKymError(QStringLiteral("WSDL %1 ne navaja storitve KymRptWS.").arg(location));
}
