#pragma once

#include <QString>

namespace TranslationSql {

// An id placed in a statement: the bare number, or NULL for what is not a
// whole number (an id never carries SQL text).
inline QString id(const QString& value) {
    bool ok = false;
    const qlonglong number = value.trimmed().toLongLong(&ok);
    return ok ? QString::number(number) : QStringLiteral("NULL");
}

}  // namespace TranslationSql
