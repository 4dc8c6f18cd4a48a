#pragma once

#include <QByteArray>
#include <QString>

// The ANSI code page of the users' Windows (windows-1250) and the rule for
// reading exchanged files: valid UTF-8 is taken as UTF-8, anything else as ANSI.
namespace TextCodec {

QString fromAnsi(const QByteArray& bytes);
QByteArray toAnsi(const QString& text);  // characters without an ANSI code become '?'

bool isUtf8(const QByteArray& bytes);
// Every character of the text has an ANSI code (it survives toAnsi).
bool fitsAnsi(const QString& text);
// Bytes that decode() reads back as the text: ANSI only where they do (no
// character without a code, no bytes that would pass for UTF-8), else UTF-8.
QByteArray encode(const QString& text, bool utf8);
// Text for a file exchanged with another installation: ANSI where that reads
// back, else UTF-8.
QByteArray forExchange(const QString& text);
// Decodes file content: a UTF-8 byte-order mark or valid UTF-8 means UTF-8.
QString decode(const QByteArray& bytes);

}  // namespace TextCodec
