// The least an X client can do to keep a caption on the pointer position: a small window whose
// title becomes "X:n Y:m" every 55 ms when the position has changed. The whole-program benchmark
// runs it beside xzoom, so the reference pays for the same moving caption as the magnifier. The
// window manager redraws the whole title bar for each new caption, so the window is as large as
// the magnifier's (by default 160×20).
//   title_changer [interval-ms [width height]]
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T> using XcbPtr = std::unique_ptr<T, FreeDeleter>;

struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void set_title(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t net_wm_name, xcb_atom_t utf8,
               const std::string& title)
{
    const auto length = static_cast<std::uint32_t>(title.size());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        length, title.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, net_wm_name, utf8, 8, length,
                        title.data());
    xcb_flush(connection);
}

}  // namespace

int main(int argc, char** argv)
{
    const auto interval = std::chrono::milliseconds(argc > 1 ? std::atoi(argv[1]) : 55);
    const auto width = static_cast<std::uint16_t>(argc > 3 ? std::atoi(argv[2]) : 160);
    const auto height = static_cast<std::uint16_t>(argc > 3 ? std::atoi(argv[3]) : 20);
    const std::unique_ptr<xcb_connection_t, ConnectionDeleter> owner(xcb_connect(nullptr, nullptr));
    xcb_connection_t* connection = owner.get();
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "title_changer: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const xcb_atom_t net_wm_name = intern(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = intern(connection, "UTF8_STRING");
    xcb_map_window(connection, window);
    xcb_flush(connection);

    std::string shown;
    auto next = std::chrono::steady_clock::now();
    while (!xcb_connection_has_error(connection)) {
        // The window asks for no events; errors of the unchecked requests would pile up here.
        while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
        }
        const XcbPtr<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr));
        if (pointer) {
            const std::string title =
                "X:" + std::to_string(pointer->root_x) + " Y:" + std::to_string(pointer->root_y);
            if (title != shown) {
                set_title(connection, window, net_wm_name, utf8, title);
                shown = title;
            }
        }
        next += interval;
        std::this_thread::sleep_until(next);
    }
    return 0;
}
