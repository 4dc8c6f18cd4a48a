#include "Termination.h"

#include <QSocketNotifier>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#endif

namespace {

#ifdef Q_OS_UNIX
// A signal handler reaches only what has static storage: the pipe that hands
// the signal to the event loop (one request at a time, so one pipe).
int g_signalPipe[2] = {-1, -1};
struct sigaction g_previous[2];
const int kSignals[2] = {SIGTERM, SIGINT};

void onSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
}
#endif

}  // namespace

TerminationRequest::TerminationRequest(std::function<void(int)> requested) : m_requested(std::move(requested)) {
#ifdef Q_OS_UNIX
    if (g_signalPipe[0] >= 0 || ::pipe(g_signalPipe) != 0)
        return;  // one at a time; without a pipe the signals keep their default
    for (const int end : g_signalPipe)
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        unsigned char number = 0;
        int signal = 0;
        while (::read(g_signalPipe[0], &number, 1) == 1)
            signal = number;
        if (signal != 0 && m_requested)
            m_requested(signal);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
#endif
}

TerminationRequest::~TerminationRequest() {
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    m_notifier.reset();
    for (int& end : g_signalPipe) {
        ::close(end);
        end = -1;
    }
#endif
}
