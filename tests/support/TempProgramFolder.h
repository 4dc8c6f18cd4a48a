#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A program folder of its own for one test: CRPRINT_HOME points at it while
// the object lives, with the sub-folder "Report" in place (no "Log", as
// in a new installation).
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString path() const;  // ends in '/'
    QString filePath(const QString& name) const;
    // Writes a file below the folder, creating sub-folders; returns its path.
    QString writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    bool m_hadHome;
};
