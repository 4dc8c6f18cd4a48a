#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>

// A stand-in for a desktop program (the mail program's xdg-email, the
// associated program's xdg-open): records its arguments, keeps a copy of
// every file it is handed (the caller may delete it afterwards) and answers
// with the given exit code.
class FakeDesktopProgram {
public:
    explicit FakeDesktopProgram(int exitCode, const QString& name = QStringLiteral("xdg-email")) : m_path(qgetenv("PATH")) {
        const QString script =
            QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; if [ -f \"$a\" ]; then cp \"$a\" '%2'; fi; done\nexit %3\n")
                .arg(folder.filePath(QStringLiteral("args.txt")), folder.filePath(QStringLiteral("handed")))
                .arg(exitCode);
        const QString program = folder.filePath(name);
        QFile file(program);
        file.open(QIODevice::WriteOnly);
        file.write(script.toUtf8());
        file.close();
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(folder.path()).mkpath(QStringLiteral("handed"));
        qputenv("PATH", (folder.path() + u':' + QString::fromLocal8Bit(m_path)).toLocal8Bit());
    }
    ~FakeDesktopProgram() { qputenv("PATH", m_path); }
    QStringList arguments() const {
        QFile file(folder.filePath(QStringLiteral("args.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }

    // The copies of the files handed over, by name.
    QByteArray handedFile(const QString& name) const {
        QFile file(folder.filePath(QStringLiteral("handed/")) + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;

private:
    QByteArray m_path;
};
