/*
 * Runs a SOAP service script for a test and talks to it through a shared temporary folder:
 * answer() writes the wanted replies into a file there, and calls() reads the recorded requests
 * from JSON files.
 */
#include "SoapTestService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

// The folder is declared before the service, so its path is ready when the script starts.
SoapTestService::SoapTestService(const QString& serviceNamespace)
    : m_service(QStringLiteral("soap_service.py"), {m_folder.path(), serviceNamespace}, "python3-spyne") {}

// Truncating makes a new list replace the previous one.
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
