/*
 * Returns an expected text from the tests directory, first overwriting it when the environment
 * asks for that.
 */
#include "Golden.h"

#include <QFile>

QString Golden(const QString& path, const QString& actual) {
    QFile file(QStringLiteral(CRPRINT_SOURCE_DIR "/tests/") + path);
    if (qEnvironmentVariableIntValue("CRPRINT_UPDATE_GOLDEN") && file.open(QIODevice::WriteOnly))
        file.write(actual.toUtf8());
    // An open QFile cannot be opened again, so the writing handle goes first.
    file.close();
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
