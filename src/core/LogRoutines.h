#pragma once

#include <QString>

class EKymError;

// Folder of the SQL traces and import files: "Login.ini" [SQL_LOG] PATH, by
// default the program folder's "Log" folder. Ends in a separator.
QString SqlLogDir();

// Appends the error line to the error log, then shows the error box.
void LogError(const EKymError& error);
// The same line; the box shows the prefix, two line breaks and the message.
void LogErrorWithText(const QString& prefix, const EKymError& error);

// The machine's name; "BLANK" (after an error box) when it cannot be read.
QString ComputerNameText();

// A message text kept for a future translation: the default.
QString ConstText(const QString& key, const QString& defaultText);
