#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vistrel::platform {

// XCB hands out replies, events and errors that the caller frees with free().
struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T> using XcbPtr = std::unique_ptr<T, FreeDeleter>;

// Waits for a reply and takes ownership of the error, if any, so that none reaches the event queue.
template <typename Reply, typename Cookie>
[[nodiscard]] XcbPtr<Reply> take_reply(Reply* (*fetch)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                                       xcb_connection_t* connection, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    XcbPtr<Reply> reply(fetch(connection, cookie, &error));
    const XcbPtr<xcb_generic_error_t> owned_error(error);
    return reply;
}

}  // namespace vistrel::platform
