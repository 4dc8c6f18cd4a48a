#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// While it lives, SIGTERM and SIGINT (a scheduler stopping the process:
// scancel, a pod deleted, Ctrl+C) no longer end the process at once:
// `requested` is called with the signal on this thread the next time its
// events are processed, so the caller can stop where it is safe. A second
// request while one is being handled is one request. Unix only.
class TerminationRequest {
public:
    explicit TerminationRequest(std::function<void(int signal)> requested);
    ~TerminationRequest();
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

private:
    std::function<void(int)> m_requested;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
