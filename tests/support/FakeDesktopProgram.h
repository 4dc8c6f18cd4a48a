#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>

// A stand-in for a desktop program (the mail program's xdg-email, the
// associated program's xdg-open): records its arguments and answers with
// the given exit code.
class FakeDesktopProgram {
public:
    explicit FakeDesktopProgram(int exitCode, const QString& name = QStringLiteral("xdg-email")) : m_path(qgetenv("PATH")) {
        const QString script = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\nexit %2\n")
                                   .arg(folder.filePath(QStringLiteral("args.txt")))
                                   .arg(exitCode);
        const QString program = folder.filePath(name);
        QFile file(program);
        file.open(QIODevice::WriteOnly);
        file.write(script.toUtf8());
        file.close();
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", (folder.path() + u':' + QString::fromLocal8Bit(m_path)).toLocal8Bit());
    }
    ~FakeDesktopProgram() { qputenv("PATH", m_path); }
    QStringList arguments() const {
        QFile file(folder.filePath(QStringLiteral("args.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }

    QTemporaryDir folder;

private:
    QByteArray m_path;
};
