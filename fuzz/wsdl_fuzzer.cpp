// libFuzzer target: the report service's WSDL document, read as the client
// reads it before its calls (here from a file: address). Any bytes give the
// service's client or the client's own error, never more. The first line as
// the address that a well-formed WSDL names for port KymRptWSPort of service
// KymRptWS, around services and ports of other names, is the address the
// client calls.
#include "autoprint/KymRptWS.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

// The client the document at `path` gives; nothing when it is refused.
std::optional<QUrl> clientOf(const QString& path, const QByteArray& document) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(document);
    file.close();
    try {
        return GetKymRptWS(true, QUrl::fromLocalFile(path).toString(), KymRptWS::kDefaultNamespace, 5).url();
    } catch (const EKymError&) {
        return std::nullopt;
    }
}

void port(QXmlStreamWriter& xml, const QString& name, const QString& location) {
    xml.writeStartElement(QStringLiteral("port"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeEmptyElement(QStringLiteral("soap"), QStringLiteral("address"));
    xml.writeAttribute(QStringLiteral("location"), location);
    xml.writeEndElement();
}

QByteArray wsdlNaming(const QString& location) {
    const QString soap = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.xmlsoap.org/wsdl/"));
    xml.writeNamespace(soap, QStringLiteral("soap"));
    xml.writeStartElement(QStringLiteral("definitions"));
    xml.writeStartElement(QStringLiteral("service"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Drugi"));
    port(xml, QStringLiteral("KymRptWSPort"), QStringLiteral("http://drugi/"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("service"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("KymRptWS"));
    port(xml, QStringLiteral("Drugi"), QStringLiteral("http://drugi/"));
    port(xml, QStringLiteral("KymRptWSPort"), location);
    xml.writeEndDocument();
    return document;
}

// A text the XML writer can put in an attribute as it is.
bool writable(const QString& text) {
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.isSurrogate() || c.unicode() >= 0xFFFE)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "wsdl_fuzzer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("KymRptWS.wsdl"));

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    clientOf(path, bytes);

    const QString location =
        QString::fromUtf8(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n')));
    if (writable(location)) {
        const std::optional<QUrl> url = clientOf(path, wsdlNaming(location));
        check(url && *url == QUrl(location));
    }
    return 0;
}
