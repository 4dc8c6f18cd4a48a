#pragma once

// The program as a scheduler starts it: its own process, no display, nobody
// at the keyboard; it tells how it went by standard error and exit code.
#include "TestDataModule.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

struct Finished {
    int exitCode = -1;
    QString errors;
    bool crashed = false;
    QString output;  // standard output
};

// How the program is started: its whole command line, variables added to
// the test's own, a folder put first on PATH, a program it runs under.
struct ProgramStart {
    QStringList arguments;
    QMap<QString, QString> environment;
    QString extraPath;
    QStringList wrapper;
};

class ProgramProcess {
public:
    ProgramProcess(const TestDataModule& module, const ProgramStart& start) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("CRPRINT_HOME"), module.folder.path());
        if (!start.extraPath.isEmpty())
            environment.insert(QStringLiteral("PATH"),
                               start.extraPath + u':' + environment.value(QStringLiteral("PATH")));
        for (auto it = start.environment.begin(); it != start.environment.end(); ++it)
            environment.insert(it.key(), it.value());
        m_process.setProcessEnvironment(environment);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_described = start.arguments.join(u' ');
        if (start.wrapper.isEmpty())
            m_process.start(QStringLiteral(CRPRINT_BINARY), start.arguments);
        else
            m_process.start(start.wrapper.first(),
                            start.wrapper.mid(1) + QStringList{QStringLiteral(CRPRINT_BINARY)} + start.arguments);
    }
    // The test database's command line and `more`.
    ProgramProcess(const TestDataModule& module, const QStringList& more, const QString& extraPath = {},
                   const QStringList& wrapper = {})
        : ProgramProcess(module, ProgramStart{module.arguments() + more, {}, extraPath, wrapper}) {}
    ~ProgramProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    qint64 processId() const { return m_process.processId(); }
    void terminate() { m_process.terminate(); }  // SIGTERM, as a scheduler stops it
    void kill() {
        m_process.kill();
        m_process.waitForFinished();
    }
    Finished wait(int milliseconds = 120000) {
        if (!m_process.waitForFinished(milliseconds)) {
            kill();
            ADD_FAILURE() << "the program did not end: " << m_described.toStdString();
            return {};
        }
        return {m_process.exitCode(), QString::fromLocal8Bit(m_process.readAllStandardError()),
                m_process.exitStatus() == QProcess::CrashExit,
                QString::fromLocal8Bit(m_process.readAllStandardOutput())};
    }

private:
    QProcess m_process;
    QString m_described;
};

inline Finished runProgram(const TestDataModule& module, const QStringList& more, const QString& extraPath = {}) {
    ProgramProcess program(module, more, extraPath);
    Finished done = program.wait();
    EXPECT_FALSE(done.crashed) << done.errors.toStdString();
    return done;
}
