// A native Wayland window for the scaling tests, without a toolkit: fullscreen on one monitor, with
// a buffer of that monitor's own (device) pixels shown through the viewporter at the monitor's
// logical size, so that mutter puts each buffer pixel on one device pixel at any scale, where a
// toolkit's window would be resampled.
//   pattern_surface WIDTHxHEIGHT TAG
// Goes on the monitor whose current mode is WIDTH×HEIGHT. Device pixel (x, y) of it is red x mod
// 256, green y mod 256, blue (3·red + 5·green + 128·TAG) mod 256: TAG (0 or 1) tells two monitors
// apart. Prints "shown WxH as LWxLH" (buffer and logical size) once mutter has shown it at a size.
// Ends when mutter closes it or goes away.
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A deleter whose function is part of its type, so an Owned pointer stores nothing beside the
// object. unique_ptr does not call it for null.
template <auto destroy> struct Destroy {
    template <typename T> void operator()(T* object) const { destroy(object); }
};
template <typename T, auto destroy> using Owned = std::unique_ptr<T, Destroy<destroy>>;

// Leaves without running the destructors in main; the compositor cleans up when the connection
// drops.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "pattern_surface: %s\n", what);
    std::exit(1);
}

// One monitor. The size stays 0x0, which matches no sensible request, until the compositor has
// sent the current mode.
struct Output {
    Owned<wl_output, wl_output_destroy> output;
    int width = 0;
    int height = 0;
};

// All state of the program, handed to the listeners as their data pointer, so it must stay at one
// address. Members are destroyed from last to first, and that order is needed: the toplevel goes
// before its xdg_surface, that before the wl_surface, and the display connection after everything
// made from it.
struct Window {
    Owned<wl_display, wl_display_disconnect> display;
    Owned<wl_registry, wl_registry_destroy> registry;
    Owned<wl_compositor, wl_compositor_destroy> compositor;
    Owned<wl_shm, wl_shm_destroy> shm;
    Owned<xdg_wm_base, xdg_wm_base_destroy> shell;
    Owned<wp_viewporter, wp_viewporter_destroy> viewporter;
    // Held by pointer because each Output's address is given to its listener; growing the vector
    // must not move it.
    std::vector<std::unique_ptr<Output>> outputs;

    Owned<wl_surface, wl_surface_destroy> surface;
    Owned<wp_viewport, wp_viewport_destroy> viewport;
    Owned<xdg_surface, xdg_surface_destroy> shell_surface;
    Owned<xdg_toplevel, xdg_toplevel_destroy> toplevel;
    Owned<wl_buffer, wl_buffer_destroy> buffer;
    Owned<wl_callback, wl_callback_destroy> frame;

    int buffer_width = 0;
    int buffer_height = 0;
    std::uint32_t tag = 0;
    // The size the compositor last asked for, 0 until it has named one; the next pair is the size
    // last reported on stdout.
    int logical_width = 0;
    int logical_height = 0;
    int shown_width = 0;
    int shown_height = 0;
};

// Fills the one buffer the window ever uses. It depends only on the monitor's mode and the tag, so
// a new logical size needs no repainting.
void paint(Window& window)
{
    const int width = window.buffer_width;
    const int height = window.buffer_height;
    // Four bytes a pixel, so 1920x1080 takes 8294400 bytes. The casts come first so that the
    // product is not formed in int.
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    const int fd = memfd_create("pattern", MFD_CLOEXEC);
    // A new memory file is empty, and touching mapped pages beyond its end would kill the process,
    // so it gets its full size first.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        fail("no shared memory");
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        fail("cannot map the shared memory");
    }
    auto* pixels = static_cast<std::uint32_t*>(mapped);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t r = static_cast<std::uint32_t>(x) % 256;
            const std::uint32_t g = static_cast<std::uint32_t>(y) % 256;
            // Pixel (300, 10) with TAG 1 has r = 300 mod 256 = 44, g = 10 and b = (132 + 50 + 128)
            // mod 256 = 54, stored as 0x002C0A36. Adding 128 moves blue by half its range, so the
            // two tags differ at every pixel.
            const std::uint32_t b = (3 * r + 5 * g + 128 * window.tag) % 256;
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] = r << 16 | g << 8 | b;
        }
    }
    // Only this mapping goes; the pixels stay in the memory file, which the compositor maps for
    // itself.
    munmap(mapped, size);
    Owned<wl_shm_pool, wl_shm_pool_destroy> pool(
        wl_shm_create_pool(window.shm.get(), fd, static_cast<int>(size)));
    // The buffer keeps the memory alive on its own, so the pool may be destroyed when this
    // function returns.
    window.buffer.reset(
        wl_shm_pool_create_buffer(pool.get(), 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888));
    // libwayland sends a duplicate of the descriptor, so ours can be closed even before the
    // request has gone out.
    close(fd);
}

const wl_callback_listener kFrameListener = {
    .done =
        [](void* data, wl_callback*, std::uint32_t) {
            auto& window = *static_cast<Window*>(data);
            // A frame callback fires once, so its object is finished with here.
            window.frame.reset();
            // Reports only a logical size that differs from the last one reported; a repeated
            // configure at the same size prints nothing.
            if (window.shown_width != window.logical_width || window.shown_height != window.logical_height) {
                window.shown_width = window.logical_width;
                window.shown_height = window.logical_height;
                std::printf("shown %dx%d as %dx%d\n", window.buffer_width, window.buffer_height,
                            window.logical_width, window.logical_height);
                // Output to a pipe is buffered in blocks, and a waiting test would not see the
                // line without this.
                std::fflush(stdout);
            }
        },
};

// Puts the buffer on screen at the current logical size. The requests before the commit only
// collect pending state, which the commit applies in one go, so no frame mixes an old size with a
// new one. On a 2560x1440 monitor at scale 1.25 the destination is 2048x1152, which brings each
// buffer pixel back to one device pixel.
void show(Window& window)
{
    wp_viewport_set_destination(window.viewport.get(), window.logical_width, window.logical_height);
    wl_surface_attach(window.surface.get(), window.buffer.get(), 0, 0);
    wl_surface_damage_buffer(window.surface.get(), 0, 0, window.buffer_width, window.buffer_height);
    // Has to be asked for before the commit it belongs to. The reset also drops a callback still
    // waiting from an earlier configure, so the report is made for the newer size.
    window.frame.reset(wl_surface_frame(window.surface.get()));
    wl_callback_add_listener(window.frame.get(), &kFrameListener, &window);
    wl_surface_commit(window.surface.get());
}

const wl_output_listener kOutputListener = {
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   const char*, const char*, std::int32_t) {},
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
            // A monitor may announce several modes; only the one in use tells its size in device
            // pixels.
            if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
                static_cast<Output*>(data)->width = width;
                static_cast<Output*>(data)->height = height;
            }
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void*, wl_output*, std::int32_t) {},
    // Not sent at the version bound.
    .name = nullptr,
    .description = nullptr,
};

// A client that leaves pings unanswered may be treated as hung.
const xdg_wm_base_listener kShellListener = {
    .ping = [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); },
};

const xdg_toplevel_listener kToplevelListener = {
    .configure =
        [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
            auto& window = *static_cast<Window*>(data);
            // Zero leaves the choice of size to the client. The last known size is kept then, as
            // this window has none of its own to propose.
            if (width > 0 && height > 0) {
                window.logical_width = width;
                window.logical_height = height;
            }
        },
    .close = [](void*, xdg_toplevel*) { std::exit(0); },
    // Not sent at the version bound.
    .configure_bounds = nullptr,
    .wm_capabilities = nullptr,
};

// Ends a group of configure events: the toplevel's own event comes before it, so the logical size
// is already stored when this runs.
const xdg_surface_listener kSurfaceListener = {
    .configure =
        [](void* data, xdg_surface* surface, std::uint32_t serial) {
            auto& window = *static_cast<Window*>(data);
            // The acknowledgement must come before the commit that show() makes in answer to it.
            xdg_surface_ack_configure(surface, serial);
            if (window.logical_width > 0) {
                show(window);
            }
        },
};

// Binds the globals this program needs and ignores the others. They come in no promised order, so
// main checks for missing ones after the round trips.
const wl_registry_listener kRegistryListener = {
    .global =
        [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
            auto& window = *static_cast<Window*>(data);
            const std::string is(interface);
            if (is == wl_compositor_interface.name) {
                // Version 4 is the first to offer wl_surface_damage_buffer, which takes its
                // rectangle in buffer pixels.
                window.compositor.reset(static_cast<wl_compositor*>(
                    wl_registry_bind(registry, name, &wl_compositor_interface, 4)));
            } else if (is == wl_shm_interface.name) {
                window.shm.reset(
                    static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
            } else if (is == xdg_wm_base_interface.name) {
                window.shell.reset(
                    static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1)));
                xdg_wm_base_add_listener(window.shell.get(), &kShellListener, nullptr);
            } else if (is == wp_viewporter_interface.name) {
                window.viewporter.reset(static_cast<wp_viewporter*>(
                    wl_registry_bind(registry, name, &wp_viewporter_interface, 1)));
            } else if (is == wl_output_interface.name) {
                auto& output = *window.outputs.emplace_back(std::make_unique<Output>());
                // Version 2 adds the done and scale events but stops before name and description,
                // so their null handlers are not called.
                output.output.reset(
                    static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2)));
                // The mode is sent in answer to this bind, which is why main makes a second round
                // trip before it looks at the sizes.
                wl_output_add_listener(output.output.get(), &kOutputListener, &output);
            }
        },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

}  // namespace

int main(int argc, char** argv)
{
    int width = 0;
    int height = 0;
    if (argc != 3 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: pattern_surface WIDTHxHEIGHT TAG\n");
        return 2;
    }
    Window window;
    // Keeps the lowest bit, so the tag is 0 or 1 whatever was given; text that is not a number
    // counts as 0.
    window.tag = static_cast<std::uint32_t>(std::atoi(argv[2])) & 1u;
    window.display.reset(wl_display_connect(nullptr));
    if (!window.display) {
        fail("no Wayland display");
    }
    window.registry.reset(wl_display_get_registry(window.display.get()));
    wl_registry_add_listener(window.registry.get(), &kRegistryListener, &window);
    // The globals, then the outputs' modes.
    wl_display_roundtrip(window.display.get());
    wl_display_roundtrip(window.display.get());
    if (!window.compositor || !window.shm || !window.shell || !window.viewporter) {
        fail("the compositor lacks a global this needs");
    }
    wl_output* on = nullptr;
    // With several monitors of the same size the last one announced is taken. The pointer is
    // borrowed from window.outputs.
    for (const auto& output : window.outputs) {
        if (output->width == width && output->height == height) {
            on = output->output.get();
        }
    }
    if (on == nullptr) {
        fail("no monitor of that size");
    }
    window.buffer_width = width;
    window.buffer_height = height;
    // The buffer has to exist before the first configure arrives, because that event attaches it.
    paint(window);

    window.surface.reset(wl_compositor_create_surface(window.compositor.get()));
    window.viewport.reset(wp_viewporter_get_viewport(window.viewporter.get(), window.surface.get()));
    window.shell_surface.reset(xdg_wm_base_get_xdg_surface(window.shell.get(), window.surface.get()));
    xdg_surface_add_listener(window.shell_surface.get(), &kSurfaceListener, &window);
    window.toplevel.reset(xdg_surface_get_toplevel(window.shell_surface.get()));
    xdg_toplevel_add_listener(window.toplevel.get(), &kToplevelListener, &window);
    xdg_toplevel_set_title(window.toplevel.get(), "pattern");
    xdg_toplevel_set_fullscreen(window.toplevel.get(), on);
    // A first commit without a buffer is what xdg-shell requires: it asks for the first configure,
    // and attaching a buffer before that has been acknowledged is a protocol error.
    wl_surface_commit(window.surface.get());

    // mutter casts a still monitor only when something on it repaints: the window repaints a
    // pixel, unchanged, whenever nothing happened for a while.
    wl_display* display = window.display.get();
    for (;;) {
        // Preparing to read fails while events are still queued, so those are handled first. Once
        // it succeeds, it must be matched by exactly one read or cancel below.
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        // Sends what the listeners have requested; otherwise poll could wait for the answer to a
        // request that never left.
        wl_display_flush(display);
        pollfd events{wl_display_get_fd(display), POLLIN, 0};
        // The timeout of 200 ms is the quiet time after which the window repaints. A signal gives
        // -1 with EINTR, which cancels the read and goes round again without a repaint.
        const int ready = poll(&events, 1, 200);
        if (ready < 0 && errno != EINTR) {
            fail("cannot wait for the compositor");
        }
        if (ready > 0) {
            if (wl_display_read_events(display) < 0) {
                // A failed read means the connection is gone, which is a normal end here and not
                // an error.
                return 0;
            }
        } else {
            wl_display_cancel_read(display);
        }
        // Reading only queued the events; the listeners run here, and with them show() and the
        // size report.
        if (wl_display_dispatch_pending(display) < 0) {
            return 0;
        }
        // Runs only after a full quiet wait, and not before the window has been shown once, so no
        // buffer is attached ahead of the first configure. The viewport keeps its destination size
        // from show(), so it is not set again.
        if (ready == 0 && window.shown_width > 0) {
            wl_surface_attach(window.surface.get(), window.buffer.get(), 0, 0);
            wl_surface_damage_buffer(window.surface.get(), 0, 0, 1, 1);
            wl_surface_commit(window.surface.get());
        }
    }
}
