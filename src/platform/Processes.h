#pragma once

#include <QString>
#include <QStringList>

namespace Processes {

// Runs a program and waits for it while window events are processed; returns
// its exit code. Throws EKymError when the program cannot be started or
// crashes.
int runAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// What a program that was waited for said and gave.
struct Finished {
    int exitCode = -1;  // -1: it could not start, or it crashed
    QString errorOutput;
};
// Runs a program, its arguments handed over one by one (no shell), and waits
// for it while the windows repaint but take no input.
Finished runWatched(const QString& program, const QStringList& arguments);

// A process of this computer with that id still exists.
bool isRunning(qint64 processId);

// Who a running process is beyond its id, which containers (every one's first
// process is 1) and a long uptime reuse: the machine's boot, the process-id
// namespace it is seen in and the moment it started, as "boot/namespace/start".
// Empty when the process is gone or the system does not tell.
QString identity(qint64 processId);
// Where an identity's process id means something: its boot and namespace. Only
// there can another process tell whether it still runs.
QString placeOf(const QString& identity);

// Starts a program and lets it run on its own; false when it cannot start.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

}  // namespace Processes
