#pragma once

#include <QString>

// Where the program's files live. The program folder is the executable's
// folder unless CRPRINT_HOME names another; folder names end in '/'.
namespace AppPaths {

QString programFolder();
QString reportFolder();  // program folder + "Report/"
// "Report.ini" of the program folder: the parameter values handed between runs.
QString reportIniFile();

// A folder name as the Windows installation wrote it ("Log\") in native form.
QString nativePath(const QString& windowsPath);
QString withTrailingSeparator(const QString& folder);

// The file `name` (it may hold sub-folders) below `folder`, found even when
// its letter case differs on disk. Returns the exact path when nothing matches.
QString findFile(const QString& folder, const QString& name);

}  // namespace AppPaths
