#pragma once

#include <QString>

// A whole number written as text (blanks around it allowed); any other text
// throws EConvertError with the platform's message.
qint64 StrToInt(const QString& text);
