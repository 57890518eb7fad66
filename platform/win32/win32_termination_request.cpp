#include "platform/termination_request.h"

namespace vistrel::platform {

// Windows has no signal that asks a program to end: it ends a session with WM_QUERYENDSESSION and
// WM_ENDSESSION, which Qt turns into commitDataRequest and a quit, and those reach SessionEnd
// without help.
std::unique_ptr<TerminationRequest> watch_termination_request(const std::function<void()>&)
{
    return nullptr;
}

}  // namespace vistrel::platform
