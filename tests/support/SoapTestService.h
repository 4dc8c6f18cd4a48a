#pragma once

#include "LoopbackService.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// The report-generation service KymRptWS on a free loopback port
// (tests/support/soap_service.py on Debian's python3-spyne) for the time of
// a test: the calls it received, and what its genReport answers.
class SoapTestService {
public:
    explicit SoapTestService(const QString& serviceNamespace);

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_service.port()); }
    // "pdf", "fault", "late" (3 s), "text"; a list separated by "," for the calls in turn.
    void answer(const QString& modes) const;
    // Each call: {"operation": ..., "parameters": [[name, value], ...]}.
    QList<QJsonObject> calls() const;

private:
    QTemporaryDir m_folder;
    LoopbackService m_service;
};
