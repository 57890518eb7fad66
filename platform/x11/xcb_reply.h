#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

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

// The atom of `name`, made when the server has none yet; XCB_ATOM_NONE when the server does not answer.
[[nodiscard]] inline xcb_atom_t intern_atom(xcb_connection_t* connection, std::string_view name)
{
    const auto reply =
        take_reply(xcb_intern_atom_reply, connection,
                   xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace vistrel::platform
