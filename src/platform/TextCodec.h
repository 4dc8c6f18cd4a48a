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
// Bytes that decode() reads back as the text, for our own files and those
// exchanged with another installation: ANSI (unless utf8) only where they do
// (no character without a code, no bytes that would pass for UTF-8), else UTF-8.
QByteArray encode(const QString& text, bool utf8);
// File content read as UTF-8: a UTF-8 byte-order mark or valid UTF-8.
bool readsAsUtf8(const QByteArray& bytes);
// Decodes file content: UTF-8 where it reads as UTF-8, else ANSI.
QString decode(const QByteArray& bytes);

}  // namespace TextCodec
