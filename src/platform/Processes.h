#pragma once

#include <QString>
#include <QStringList>

namespace Processes {

// Runs a program and waits for it while window events are processed; returns
// its exit code. Throws EKymError when the program cannot be started or
// crashes.
int runAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// Starts a program and lets it run on its own; false when it cannot start.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

}  // namespace Processes
