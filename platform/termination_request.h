#pragma once

#include <functional>
#include <memory>

namespace vistrel::platform {

// Watches for the system's request to end the program now (SIGTERM on POSIX systems) and reports
// it from the event loop, never inside a signal handler. Watching stops when it goes.
class TerminationRequest {
public:
    TerminationRequest() = default;
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;
    virtual ~TerminationRequest() = default;
};

// Null where the system has no such request, or when it cannot be watched: the program then ends
// as it would without it.
[[nodiscard]] std::unique_ptr<TerminationRequest>
watch_termination_request(const std::function<void()>& on_request);

}  // namespace vistrel::platform
