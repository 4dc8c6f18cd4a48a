/*
 * Gives a test its own program folder by pointing CRPRINT_HOME at a temporary directory, and puts
 * the variable back on destruction. The variable belongs to the whole process, so overlapping
 * objects must end in reverse order of their creation.
 */
#include "TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

// Value and presence are kept separately, because qgetenv gives an empty result for an unset
// variable as well as for an empty one.
TempProgramFolder::TempProgramFolder()
    : m_previousHome(qgetenv("CRPRINT_HOME")),
      m_hadHome(qEnvironmentVariableIsSet("CRPRINT_HOME")) {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary program folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("Report"));
    qputenv("CRPRINT_HOME", m_dir.path().toUtf8());
}

TempProgramFolder::~TempProgramFolder() {
    if (m_hadHome)
        qputenv("CRPRINT_HOME", m_previousHome);
    else
        qunsetenv("CRPRINT_HOME");
}

QString TempProgramFolder::path() const { return m_dir.path() + u'/'; }

QString TempProgramFolder::filePath(const QString& name) const { return m_dir.filePath(name); }

QString TempProgramFolder::writeFile(const QString& name, const QByteArray& content) const {
    const QString target = filePath(name);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    // A write that stores fewer bytes than given counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error(QString(QStringLiteral("cannot write ") + target).toStdString());
    return target;
}

// An unreadable or missing file gives the same empty result as an empty one.
QByteArray TempProgramFolder::readFile(const QString& name) const {
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
