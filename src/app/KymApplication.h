#pragma once

#include <QApplication>

#include <exception>

// The application object. An exception that leaves an event handler ends
// here: the silent abort shows nothing, ProgramExit ends the event loop with
// its code, every other error is shown in the application's error box and
// the program goes on.
class KymApplication : public QApplication {
    Q_OBJECT
public:
    KymApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The default handler for an error outside the event loop.
    static void showException(const std::exception& error);

    // Before the application object exists: a batch or stored-report run
    // shows nothing, so it runs on the offscreen platform, never depending on
    // a display that is empty, gone or another user's.
    static void chooseOffscreenWhenUnattended(int argc, char** argv);
};
