/*
 * Reads decimal text into a 64-bit integer; empty or overflowing text throws too.
 */
#include "Convert.h"

#include "Errors.h"

qint64 StrToInt(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}
