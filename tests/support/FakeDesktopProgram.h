#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A stand-in for a desktop program (the mail program's xdg-email, the
// associated program's xdg-open): records its arguments, keeps a copy of
// every file it is handed (the caller may delete it afterwards) and answers
// with the given exit code.
class FakeDesktopProgram {
public:
    // `errorOutput` is what the program says on its standard error.
    explicit FakeDesktopProgram(int exitCode, const QString& name = QStringLiteral("xdg-email"),
                                const QString& errorOutput = {})
        : m_path(qgetenv("PATH")) {
        QFile said(folder.filePath(QStringLiteral("said.txt")));
        said.open(QIODevice::WriteOnly);
        said.write(errorOutput.toUtf8());
        said.close();
        const QString script =
            QStringLiteral(
                "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; if [ -f \"$a\" ]; then cp \"$a\" '%2'; fi; done\n"
                "cat '%3' >&2\nexit %4\n")
                .arg(folder.filePath(QStringLiteral("args.txt")), folder.filePath(QStringLiteral("handed")),
                     folder.filePath(QStringLiteral("said.txt")))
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
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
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
