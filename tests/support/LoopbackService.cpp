/*
 * Runs a Python script as a child process for as long as the object lives. The constructor returns
 * only once the script has printed its port and throws otherwise, so an owner can connect at once.
 */
#include "LoopbackService.h"

#include <QElapsedTimer>

#include <stdexcept>
#include <string>

LoopbackService::LoopbackService(const QString& script, const QStringList& arguments, const char* needs) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(CRPRINT_SOURCE_DIR "/tests/support/") + script} + arguments);
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    // The line may arrive in pieces, so output is gathered until a line break, the script's end or
    // 30 seconds.
    while (!said.contains('\n') && waited.elapsed() < 30000 && m_process.state() != QProcess::NotRunning)
        if (m_process.waitForReadyRead(500))
            said += m_process.readAllStandardOutput();
    if (!said.startsWith("PORT "))
        throw std::runtime_error(script.toStdString() + " did not start (is " + needs +
                                 " installed?): " + said.toStdString());
    // Skips the five characters of the prefix: "PORT 4711" gives 4711.
    m_port = said.mid(5).trimmed().toInt();
}

LoopbackService::~LoopbackService() {
    m_process.closeWriteChannel();
    // The script gets 5 seconds to stop by itself; after a kill the second wait collects the
    // process before QProcess is destroyed.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
