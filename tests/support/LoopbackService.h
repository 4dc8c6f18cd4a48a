#pragma once

#include <QProcess>
#include <QStringList>

// A test peer written in Python (Debian's /usr/bin/python3 and its packages)
// that listens on a free loopback port, says "PORT <n>" when it does, and
// stops when its standard input closes.
class LoopbackService {
public:
    // `script` relative to tests/support; `needs` names its Debian package for the error.
    LoopbackService(const QString& script, const QStringList& arguments, const char* needs);
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};
