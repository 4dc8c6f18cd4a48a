#pragma once

#include <QString>

// The line format of the error log ("Crerror.log"): the time stamp
// "DD.MM.YYYY HH:NN:SS", a blank, the computer name, " : ", the message.
namespace ErrorLog {

QString line(const QString& computerName, const QString& message);
// Appends that line to `file`; throws EInOutError when it cannot.
void append(const QString& file, const QString& computerName, const QString& message);
// The same line in the program folder's "Crerror.log" under this computer's
// name ("BLANK" when it has none); a log that cannot be written is passed over.
void appendToProgramLog(const QString& message);
// A fault nobody is asked about (a clean-up that failed): that line, and the
// message on standard error for whoever started the program.
void note(const QString& message) noexcept;

}  // namespace ErrorLog
