#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

// The client of the remote report-generation service KymRptWS: SOAP 1.1
// calls in remote-procedure style, UTF-8, an empty SOAP action. A SOAP Fault
// is raised with its text and the message of its "Exception" detail.
class KymRptWS {
public:
    KymRptWS(QUrl url, QString serviceNamespace, int timeoutSeconds);

    QString echo(const QString& message);
    // The PDF of a report the server makes from the key rows this computer wrote.
    QByteArray genReport(const QString& reportName, const QString& reportFilename, const QString& reportFilter,
                         const QString& sfOrg, const QString& dan, const QString& uporabnik,
                         const QString& uporabnikIme, const QString& computer);

    const QUrl& url() const { return m_url; }

    // The service namespace when the site sets none ("JavaNamespace").
    static const QString kDefaultNamespace;
    static const QString kDefaultAddress;  // the service on this host, port 8080

private:
    using Parameters = std::vector<std::pair<QString, QString>>;
    // The text of the result element of the operation's answer.
    QString call(const QString& operation, const Parameters& parameters);

    QUrl m_url;
    QString m_namespace;
    int m_timeoutSeconds;
};

// The result element's text of an operation's SOAP answer; a Fault (its text
// and its "Exception" detail's message) or an unreadable answer raised.
QString ReadSoapAnswer(const QByteArray& body, const QString& operation);

// The receive time-out of the setting "JavaTimeout": 600 when empty, not a
// number or below 1.
int ServiceTimeout(const QString& setting);

// The service at `address` (the service URL), or with `useWsdl` at the
// address its WSDL document names for service KymRptWS, port KymRptWSPort.
// An empty address is the default one.
KymRptWS GetKymRptWS(bool useWsdl, const QString& address, const QString& serviceNamespace, int timeoutSeconds);
