#include "SoapTestService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <stdexcept>

SoapTestService::SoapTestService(const QString& serviceNamespace) {
    m_service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_service.start(QStringLiteral("/usr/bin/python3"),  // Debian's interpreter, which has spyne
                    {QStringLiteral(CRPRINT_SOURCE_DIR "/tests/support/soap_service.py"), m_folder.path(), serviceNamespace});
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains('\n') && waited.elapsed() < 30000 && m_service.state() != QProcess::NotRunning)
        if (m_service.waitForReadyRead(500))
            said += m_service.readAllStandardOutput();
    if (!said.startsWith("PORT "))
        throw std::runtime_error("the SOAP test service did not start (is python3-spyne installed?): " + said.toStdString());
    m_port = said.mid(5).trimmed().toInt();
}

SoapTestService::~SoapTestService() {
    m_service.closeWriteChannel();
    if (!m_service.waitForFinished(5000)) {
        m_service.kill();
        m_service.waitForFinished();
    }
}

void SoapTestService::answer(const QString& modes) const {
    QFile file(m_folder.filePath(QStringLiteral("mode")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(modes.toUtf8());
}

QList<QJsonObject> SoapTestService::calls() const {
    QList<QJsonObject> found;
    const QDir folder(m_folder.path());
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            found << QJsonDocument::fromJson(file.readAll()).object();
    }
    return found;
}
