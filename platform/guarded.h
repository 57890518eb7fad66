#pragma once

#include "platform/application.h"

#include <exception>
#include <functional>
#include <utility>

namespace vistrel::platform {

// Runs `handler`; an exception leaving it goes to the application's error box. Every handler
// bound to a signal runs through this, so no exception crosses Qt's event loop.
template <typename Handler> void guarded(Handler&& handler) noexcept
{
    try {
        std::invoke(std::forward<Handler>(handler));
    } catch (...) {
        Application::report_exception(std::current_exception());
    }
}

}  // namespace vistrel::platform
