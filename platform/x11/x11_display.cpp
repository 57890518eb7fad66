#include "platform/x11/x11_display.h"

#include "core/screen_area.h"
#include "platform/x11/x11_pixel_format.h"
#include "platform/x11/x11_tick_connection.h"
#include "platform/x11/xcb_reply.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <ranges>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace vistrel::platform {
namespace {

constexpr const char* kNoDisplay = "no X display: set DISPLAY or run under xvfb-run";

using Connection = std::shared_ptr<xcb_connection_t>;

bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    return XcbPtr<xcb_generic_error_t>(xcb_request_check(connection, cookie)) == nullptr;
}

struct ShmDetacher {
    void operator()(void* address) const { shmdt(address); }
};
using ShmMapping = std::unique_ptr<void, ShmDetacher>;

// Marks a System V segment for removal when it goes out of scope: from then on the segment lasts
// only while someone has it attached, so no crash, ours or the server's, can leak it.
class ShmRemoval final {
public:
    explicit ShmRemoval(int id) : m_id(id) {}
    ShmRemoval(const ShmRemoval&) = delete;
    ShmRemoval& operator=(const ShmRemoval&) = delete;
    ~ShmRemoval() { shmctl(m_id, IPC_RMID, nullptr); }

private:
    int m_id;
};

// The server's attachment of one of our segments. It keeps the connection open, so a bitmap may
// outlive its display.
class ShmAttachment final {
public:
    ShmAttachment(Connection connection, xcb_shm_seg_t segment)
        : m_connection(std::move(connection)), m_segment(segment)
    {
    }
    ShmAttachment(const ShmAttachment&) = delete;
    ShmAttachment& operator=(const ShmAttachment&) = delete;
    ~ShmAttachment()
    {
        xcb_connection_t* connection = m_connection.get();
        xcb_discard_reply(connection, xcb_shm_detach_checked(connection, m_segment).sequence);
        xcb_flush(connection);
    }

    [[nodiscard]] xcb_shm_seg_t segment() const { return m_segment; }

private:
    Connection m_connection;
    xcb_shm_seg_t m_segment;
};

// A new System V segment of `bytes`, mapped here. It is already marked for removal, so it lasts
// only while someone has it attached and no crash, ours or the server's, can leak it.
struct MappedSegment {
    int id;
    ShmMapping mapping;
};

std::optional<MappedSegment> map_new_segment(std::size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return std::nullopt;
    }
    const ShmRemoval removal(id);
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        return std::nullopt;
    }
    return MappedSegment{id, ShmMapping(address)};
}

std::size_t pixel_bytes(int width, int height)
{
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t);
}

class X11CaptureBitmap final : public CaptureBitmap {
public:
    // In plain memory.
    X11CaptureBitmap(const xcb_connection_t* owner, std::uint64_t serial, int width, int height)
        : m_owner(owner), m_serial(serial), m_width(width), m_height(height),
          m_heap(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), core::kOpaqueBlack),
          m_pixels(m_heap.data())
    {
    }

    // In a shared memory segment mapped at `mapping`; attach() hands it to the server.
    X11CaptureBitmap(const xcb_connection_t* owner, std::uint64_t serial, int width, int height,
                     ShmMapping mapping)
        : m_owner(owner), m_serial(serial), m_width(width), m_height(height), m_mapping(std::move(mapping)),
          m_pixels(static_cast<std::uint32_t*>(m_mapping.get()))
    {
        std::fill_n(m_pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                    core::kOpaqueBlack);
    }

    [[nodiscard]] bool attach(const Connection& connection, int shm_id)
    {
        const xcb_shm_seg_t segment = xcb_generate_id(connection.get());
        if (!succeeded(connection.get(), xcb_shm_attach_checked(connection.get(), segment,
                                                                static_cast<std::uint32_t>(shm_id), 0))) {
            return false;
        }
        m_attachment.emplace(connection, segment);
        return true;
    }

    [[nodiscard]] int width() const override { return m_width; }
    [[nodiscard]] int height() const override { return m_height; }
    [[nodiscard]] std::ptrdiff_t stride() const override { return m_width; }
    [[nodiscard]] const std::uint32_t* pixels() const override { return m_pixels; }
    [[nodiscard]] bool unchanged_by_last_capture() const override { return m_unchanged; }

    void set_unchanged(bool unchanged) { m_unchanged = unchanged; }
    // Told apart from every other bitmap of its display, also from one at the same address later.
    [[nodiscard]] std::uint64_t serial() const { return m_serial; }
    [[nodiscard]] std::uint32_t* data() { return m_pixels; }
    [[nodiscard]] bool empty() const { return m_width == 0 || m_height == 0; }
    [[nodiscard]] const xcb_connection_t* owner() const { return m_owner; }
    [[nodiscard]] std::optional<xcb_shm_seg_t> segment() const
    {
        return m_attachment ? std::optional(m_attachment->segment()) : std::nullopt;
    }

private:
    const xcb_connection_t* m_owner;
    std::uint64_t m_serial;
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_heap;
    ShmMapping m_mapping;
    std::optional<ShmAttachment> m_attachment;
    std::uint32_t* m_pixels;
    bool m_unchanged = false;
};

// How pixels go into a view window: its depth, and its pixel format where that is not the bitmap's
// own 0x??RRGGBB.
struct ViewFormat {
    std::uint8_t depth = 0;
    std::optional<X11PixelFormat> converted;
};

// The view bitmap, put into the view's window from a shared segment: the bitmap itself where the
// window keeps its pixels as bitmaps do, or else a copy converted into the window's format on each
// present. At 10 bits a channel each 8-bit channel goes on top and the low bits stay zero, as the
// capture read them, so that the view shows the screen's own values.
// The server reads the segment when it takes the put, which may be after present() returns.
// Writing waits until it has: the server answers requests in order, so an answer to any later
// request on this connection tells, and the next tick's capture brings one. Only a redraw
// without a capture (a zoom or grid change, a resize) waits for a round trip of its own.
class X11ViewBitmap final : public ViewBitmap {
public:
    X11ViewBitmap(Connection connection, xcb_window_t window, int width, int height, ViewFormat format,
                  ShmMapping mapping, xcb_shm_seg_t segment)
        : m_connection(std::move(connection)), m_window(window), m_width(width), m_height(height),
          m_format(std::move(format)), m_mapping(std::move(mapping)), m_attachment(m_connection, segment),
          m_picture_gc(xcb_generate_id(c()))
    {
        if (m_format.converted) {
            m_converted_from.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                    core::kOpaqueBlack);
        }
        // No GraphicsExpose or NoExpose events: nobody waits for them.
        const std::uint32_t picture_values[] = {0};
        xcb_create_gc(c(), m_picture_gc, window, XCB_GC_GRAPHICS_EXPOSURES, picture_values);
    }
    X11ViewBitmap(const X11ViewBitmap&) = delete;
    X11ViewBitmap& operator=(const X11ViewBitmap&) = delete;
    ~X11ViewBitmap() override { xcb_free_gc(c(), m_picture_gc); }

    [[nodiscard]] int width() const override { return m_width; }
    [[nodiscard]] int height() const override { return m_height; }
    [[nodiscard]] std::ptrdiff_t stride() const override { return m_width; }
    [[nodiscard]] std::uint32_t* pixels() override
    {
        return m_format.converted ? m_converted_from.data() : static_cast<std::uint32_t*>(m_mapping.get());
    }

    bool present() override
    {
        wait_until_taken();
        if (m_format.converted) {
            m_format.converted->convert_from_rgb(m_converted_from.data(), stride(),
                                                 static_cast<std::uint8_t*>(m_mapping.get()),
                                                 m_format.converted->row_bytes(m_width), m_width, m_height);
        }
        const auto width = static_cast<std::uint16_t>(m_width);
        const auto height = static_cast<std::uint16_t>(m_height);
        m_last_put =
            xcb_shm_put_image(c(), m_window, m_picture_gc, width, height, 0, 0, width, height, 0, 0,
                              m_format.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_attachment.segment(), 0);
        xcb_flush(c());
        return true;
    }

    void wait_until_taken() override
    {
        // Returns at once when a later request has been answered; otherwise it makes a round trip.
        // The put is unchecked: an error of it goes to the event queue, never here.
        if (m_last_put) {
            (void)XcbPtr<xcb_generic_error_t>(
                xcb_request_check(c(), *std::exchange(m_last_put, std::nullopt)));
        }
    }

private:
    [[nodiscard]] xcb_connection_t* c() const { return m_connection.get(); }

    Connection m_connection;
    xcb_window_t m_window;
    int m_width;
    int m_height;
    ViewFormat m_format;
    ShmMapping m_mapping;
    ShmAttachment m_attachment;
    // The bitmap, where the segment holds its conversion.
    std::vector<std::uint32_t> m_converted_from;
    xcb_gcontext_t m_picture_gc;
    // The last put, until the server is known to have taken it.
    std::optional<xcb_void_cookie_t> m_last_put;
};

const xcb_screen_t* screen_of(const xcb_setup_t* setup, int number)
{
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it), --number) {
        if (number == 0) {
            return it.data;
        }
    }
    return nullptr;
}

const xcb_format_t* pixmap_format(const xcb_setup_t* setup, std::uint8_t depth)
{
    const xcb_format_t* formats = xcb_setup_pixmap_formats(setup);
    for (int i = 0; i < xcb_setup_pixmap_formats_length(setup); ++i) {
        if (formats[i].depth == depth) {
            return &formats[i];
        }
    }
    return nullptr;
}

const xcb_visualtype_t* find_visual(const xcb_screen_t& screen, xcb_visualid_t id)
{
    for (auto depth = xcb_screen_allowed_depths_iterator(&screen); depth.rem > 0; xcb_depth_next(&depth)) {
        for (auto it = xcb_depth_visuals_iterator(depth.data); it.rem > 0; xcb_visualtype_next(&it)) {
            if (it.data->visual_id == id) {
                return it.data;
            }
        }
    }
    return nullptr;
}

X11PixelFormat pixel_format(const xcb_setup_t* setup, const xcb_format_t& format,
                            const xcb_visualtype_t& visual)
{
    const auto order = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST
                           ? X11PixelFormat::ByteOrder::lsb_first
                           : X11PixelFormat::ByteOrder::msb_first;
    return X11PixelFormat(format.bits_per_pixel, format.scanline_pad, order,
                          {visual.red_mask, visual.green_mask, visual.blue_mask});
}

X11PixelFormat root_format(const xcb_setup_t* setup, const xcb_screen_t& screen)
{
    const xcb_format_t* format = pixmap_format(setup, screen.root_depth);
    const xcb_visualtype_t* visual = find_visual(screen, screen.root_visual);
    if (format == nullptr || visual == nullptr ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
        throw DisplayError("unsupported X display: only TrueColor screens can be read");
    }
    return pixel_format(setup, *format, *visual);
}

// How the view goes into a window of `depth` and `visual`; none where we do not show it there
// ourselves: a window that is not TrueColor, not 32 bits a pixel, or has bits beside its channels
// (alpha) that the view would leave clear.
std::optional<ViewFormat> view_format(const xcb_setup_t* setup, const xcb_screen_t& screen,
                                      std::uint8_t depth, xcb_visualid_t visual_id)
{
    const xcb_format_t* format = pixmap_format(setup, depth);
    const xcb_visualtype_t* visual = find_visual(screen, visual_id);
    if (format == nullptr || visual == nullptr || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR ||
        format->bits_per_pixel != 32) {
        return std::nullopt;
    }
    const std::uint32_t channels = visual->red_mask | visual->green_mask | visual->blue_mask;
    if (std::popcount(channels) != depth) {
        return std::nullopt;
    }
    X11PixelFormat pixels = pixel_format(setup, *format, *visual);
    if (pixels.is_native_xrgb()) {
        return ViewFormat{depth, std::nullopt};
    }
    return ViewFormat{depth, std::move(pixels)};
}

bool server_has_shm(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    return extension != nullptr && extension->present != 0 &&
           take_reply(xcb_shm_query_version_reply, connection, xcb_shm_query_version(connection)) != nullptr;
}

// XWayland says so with an extension of its name (since 23.1) and, before that, only in the names
// of its outputs ("XWAYLAND0").
bool server_is_xwayland(xcb_connection_t* connection, xcb_window_t root)
{
    constexpr std::string_view kName = "XWAYLAND";
    const auto extension =
        take_reply(xcb_query_extension_reply, connection,
                   xcb_query_extension(connection, static_cast<std::uint16_t>(kName.size()), kName.data()));
    if (extension && extension->present != 0) {
        return true;
    }
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr == nullptr || randr->present == 0 ||
        !take_reply(xcb_randr_query_version_reply, connection, xcb_randr_query_version(connection, 1, 3))) {
        return false;
    }
    const auto resources = take_reply(xcb_randr_get_screen_resources_current_reply, connection,
                                      xcb_randr_get_screen_resources_current(connection, root));
    if (!resources) {
        return false;
    }
    const std::span outputs(
        xcb_randr_get_screen_resources_current_outputs(resources.get()),
        static_cast<std::size_t>(xcb_randr_get_screen_resources_current_outputs_length(resources.get())));
    return std::any_of(outputs.begin(), outputs.end(), [&](xcb_randr_output_t output) {
        const auto info =
            take_reply(xcb_randr_get_output_info_reply, connection,
                       xcb_randr_get_output_info(connection, output, resources->config_timestamp));
        if (!info) {
            return false;
        }
        const std::string_view name(
            reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
            static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
        return name.starts_with(kName);
    });
}

// Paints everything of a bitmap outside `inner` (bitmap coordinates) opaque black.
void fill_around(std::uint32_t* pixels, int width, int height, const core::ScreenArea& inner)
{
    const auto row = [pixels, width](std::int64_t y) { return pixels + y * width; };
    std::fill(row(0), row(inner.top), core::kOpaqueBlack);
    for (std::int64_t y = inner.top; y < inner.bottom; ++y) {
        std::fill(row(y), row(y) + inner.left, core::kOpaqueBlack);
        std::fill(row(y) + inner.right, row(y + 1), core::kOpaqueBlack);
    }
    std::fill(row(inner.bottom), row(height), core::kOpaqueBlack);
}

}  // namespace

struct X11Display::State {
    // Single-pixel reads waiting for their replies, one per point of the batch: enough for the
    // readout's largest square of pixels, which a capture around it mostly holds already.
    static constexpr std::size_t kPixelBatch = 64;

    // The last capture with its pixel reads, while nothing has been drawn where it looked: the
    // same capture again would find the same pixels.
    struct Unchanged {
        std::uint64_t bitmap = 0;
        core::Point origin;
        std::size_t points = 0;
        std::array<core::Point, kPixelBatch> at{};
        std::array<core::ColorRef, kPixelBatch> colours{};
        core::ScreenArea watched;  // the captured rectangle and the read pixels, on the screen
    };

    // One of the display's X screens: its root window, its size and how its pixels are laid out,
    // when we can read them (TrueColor and DirectColor screens).
    struct Screen {
        xcb_window_t root = XCB_WINDOW_NONE;
        core::ScreenArea bounds;
        std::optional<X11PixelFormat> format;
    };

    Connection connection;
    std::vector<Screen> screens;
    // The screen our windows are on, whose drawing the tick connection watches.
    std::size_t own_screen;
    // The screen the pointer was on at the last query; captures and reads look there.
    std::size_t current;
    // The current screen's root, size and pixel format.
    xcb_window_t root;
    core::ScreenArea root_bounds;
    X11PixelFormat format;
    bool shared_memory;
    bool xwayland;
    core::Point last_cursor;
    // Pointer queries, reports of drawing and the relayed window's changes.
    std::unique_ptr<X11TickConnection> ticks;
    xcb_atom_t net_wm_name = XCB_ATOM_NONE;
    xcb_atom_t utf8_string = XCB_ATOM_NONE;
    std::uint64_t bitmaps_created = 0;
    std::optional<Unchanged> unchanged;
    bool events_taken_with_pointer = false;
    // Whether the last pointer query found the pointer somewhere else than the one before.
    bool pointer_known = false;
    bool pointer_moved = false;
    // What the reports taken last covered: drawing there may go unreported until the server has
    // cleared its record.
    core::ScreenArea drawn_before_clearing;

    std::array<std::optional<xcb_get_image_cookie_t>, kPixelBatch> pending_pixels{};
    // For each point of the batch, the first point equal to it.
    std::array<std::size_t, kPixelBatch> first_read_of{};

    [[nodiscard]] xcb_connection_t* c() const { return connection.get(); }

    // The screen pixels a capture of the same batch holds: `area` (screen coordinates) of
    // `bitmap`, whose top-left pixel is the screen's `origin`.
    struct Captured {
        core::ScreenArea area;
        const X11CaptureBitmap* bitmap = nullptr;
        core::Point origin;
    };

    // Sends one read per point (at most kPixelBatch); points off the screen need none, and a
    // point that comes again in the batch, or lies in the batch's capture, is not read again:
    // the server answers the batch at one moment, so a second read could only find the same
    // pixel.
    void request_pixels(std::span<const core::Point> at, const Captured& captured)
    {
        for (std::size_t i = 0; i < at.size(); ++i) {
            const core::Point point = at[i];
            pending_pixels[i].reset();
            first_read_of[i] = static_cast<std::size_t>(std::ranges::find(at, point) - at.begin());
            if (first_read_of[i] == i && current_readable() && root_bounds.contains(point) &&
                !captured.area.contains(point)) {
                pending_pixels[i] =
                    xcb_get_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(point.x),
                                  static_cast<std::int16_t>(point.y), 1, 1, ~0u);
            }
        }
    }

    // Takes the replies of request_pixels for the same points and capture; false when a read
    // failed.
    bool collect_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out,
                        const Captured& captured)
    {
        bool all_read = true;
        for (std::size_t i = 0; i < at.size(); ++i) {
            out[i] = core::kNoColor;
            if (first_read_of[i] != i) {
                out[i] = out[first_read_of[i]];
                continue;
            }
            if (captured.area.contains(at[i])) {
                const core::Point in{at[i].x - captured.origin.x, at[i].y - captured.origin.y};
                out[i] =
                    core::to_colorref(captured.bitmap->pixels()[in.y * captured.bitmap->stride() + in.x]);
                continue;
            }
            if (!pending_pixels[i]) {
                continue;
            }
            const auto reply = take_reply(xcb_get_image_reply, c(), *pending_pixels[i]);
            pending_pixels[i].reset();
            if (reply &&
                static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) >= format.row_bytes(1)) {
                out[i] = core::to_colorref(format.to_rgb(xcb_get_image_data(reply.get())));
            } else {
                all_read = false;
            }
        }
        return all_read;
    }

    [[nodiscard]] bool current_readable() const { return screens[current].format.has_value(); }

    // Makes the screen of `pointer_root` the one captures and reads look at; true when that is
    // another screen than before.
    bool follow_pointer_to(xcb_window_t pointer_root)
    {
        if (pointer_root == root) {
            return false;
        }
        const auto found =
            std::ranges::find(screens, pointer_root, [](const Screen& screen) { return screen.root; });
        if (found == screens.end()) {
            return false;
        }
        current = static_cast<std::size_t>(found - screens.begin());
        root = found->root;
        root_bounds = found->bounds;
        if (found->format) {
            format = *found->format;
        }
        unchanged.reset();
        return true;
    }

    // Handles what the server told us on the tick connection so far: the root window grows and
    // shrinks with the monitors (RandR), and drawing on the screen makes the last capture stale
    // where it overlaps. Reports keep no order with the capture connection, nor with the drawing
    // client's, so drawing just before a capture may be reported a tick later: it is shown then,
    // never missed.
    void take_events()
    {
        // The capture connection asks for no events, but gets those the server sends every client
        // (a changed keyboard map); they and the errors of requests without a reply (a caption for
        // a window that has just gone) are only dropped, read off the socket so that none waits there.
        while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(c())}) {
        }
        for (std::size_t i = 0; i < screens.size(); ++i) {
            if (const auto size = ticks->take_root_size(i)) {
                screens[i].bounds = {0, 0, size->width, size->height};
                if (i == current) {
                    root_bounds = screens[i].bounds;
                    unchanged.reset();
                }
            }
        }
        drawn_before_clearing = {};
        if (pointer_moved) {
            // Every capture is somewhere new while the pointer moves, so the reports are left to
            // the first tick after it stops: they just add up meanwhile.
            unchanged.reset();
            return;
        }
        drawn_before_clearing = ticks->take_drawn();
        if (unchanged &&
            (!ticks->watches_drawing() || !drawn_before_clearing.intersected(unchanged->watched).empty())) {
            unchanged.reset();
        }
    }

    // take_events() for whatever has come in without a pointer query.
    void take_arrived_events()
    {
        ticks->take_arrived();
        take_events();
    }

    // Whether capturing `bitmap` at `origin` and reading `at` would find what the last capture
    // found; then `out` gets the colours it read.
    [[nodiscard]] bool still_unchanged(const X11CaptureBitmap& bitmap, core::Point origin,
                                       std::span<const core::Point> at, std::span<core::ColorRef> out) const
    {
        if (!unchanged || unchanged->bitmap != bitmap.serial() || unchanged->origin != origin ||
            !std::ranges::equal(at, std::span(unchanged->at).first(unchanged->points))) {
            return false;
        }
        std::ranges::copy(std::span(unchanged->colours).first(at.size()), out.begin());
        return true;
    }

    // Remembers a capture that found what the screen shows, while the server watches its area.
    void remember(const X11CaptureBitmap& bitmap, core::Point origin, std::span<const core::Point> at,
                  std::span<const core::ColorRef> colours)
    {
        unchanged.reset();
        // Drawing is watched on our own screen only.
        if (!ticks->watches_drawing() || current != own_screen || pointer_moved ||
            xcb_connection_has_error(c()) != 0) {
            return;
        }
        Unchanged kept{.bitmap = bitmap.serial(),
                       .origin = origin,
                       .points = at.size(),
                       .watched =
                           core::ScreenArea{origin.x, origin.y, std::int64_t{origin.x} + bitmap.width(),
                                            std::int64_t{origin.y} + bitmap.height()}};
        for (std::size_t i = 0; i < at.size(); ++i) {
            kept.at[i] = at[i];
            kept.colours[i] = colours[i];
            kept.watched = kept.watched.bounding(
                {at[i].x, at[i].y, std::int64_t{at[i].x} + 1, std::int64_t{at[i].y} + 1});
        }
        // The server may clear its record only after this capture, and what was drawn in the
        // reported boxes meanwhile is reported no more: the next capture there is made in full.
        if (kept.watched.intersected(drawn_before_clearing).empty()) {
            unchanged = kept;
        }
    }

    // A capture with pixel reads, left out when it would find what the last one found.
    void capture_with_reads(X11CaptureBitmap& bitmap, core::Point origin, std::span<const core::Point> at,
                            std::span<core::ColorRef> out);
    // Fills the bitmap from the screen at `origin`; false when the server delivered nothing.
    bool fetch_into(X11CaptureBitmap& bitmap, core::Point origin);

    [[nodiscard]] X11CaptureBitmap& own(CaptureBitmap& target) const
    {
        auto* bitmap = dynamic_cast<X11CaptureBitmap*>(&target);
        if (bitmap == nullptr || bitmap->owner() != c()) {
            throw std::invalid_argument("capture bitmap from another display");
        }
        return *bitmap;
    }

    [[nodiscard]] std::unique_ptr<X11CaptureBitmap> create_shared(int width, int height)
    {
        auto segment = map_new_segment(pixel_bytes(width, height));
        if (!segment) {
            return nullptr;
        }
        auto bitmap = std::make_unique<X11CaptureBitmap>(c(), ++bitmaps_created, width, height,
                                                         std::move(segment->mapping));
        if (!bitmap->attach(connection, segment->id)) {
            // The server cannot map our memory (it runs on another machine): never ask again.
            shared_memory = false;
            return nullptr;
        }
        return bitmap;
    }

    // Fetches `visible` (screen coordinates) into the bitmap at `place`; false when the server
    // delivered nothing.
    [[nodiscard]] bool fetch(X11CaptureBitmap& bitmap, const core::ScreenArea& visible,
                             std::uint32_t* place) const
    {
        const auto x = static_cast<std::int16_t>(visible.left);
        const auto y = static_cast<std::int16_t>(visible.top);
        const auto width = static_cast<std::uint16_t>(visible.width());
        const auto height = static_cast<std::uint16_t>(visible.height());
        const std::size_t row_bytes = format.row_bytes(width);
        const std::size_t image_bytes = row_bytes * height;
        if (const auto segment = bitmap.segment()) {
            // The server writes the rows packed at the start of the segment; converting them
            // from the last backwards moves them into place without a second buffer.
            const auto reply = take_reply(xcb_shm_get_image_reply, c(),
                                          xcb_shm_get_image(c(), root, x, y, width, height, ~0u,
                                                            XCB_IMAGE_FORMAT_Z_PIXMAP, *segment, 0));
            if (!reply || reply->size < image_bytes) {
                return false;
            }
            format.convert_image(reinterpret_cast<const std::uint8_t*>(bitmap.data()), row_bytes, place,
                                 bitmap.stride(), width, height);
            return true;
        }
        const auto reply =
            take_reply(xcb_get_image_reply, c(),
                       xcb_get_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, width, height, ~0u));
        if (!reply || static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) < image_bytes) {
            return false;
        }
        format.convert_image(xcb_get_image_data(reply.get()), row_bytes, place, bitmap.stride(), width,
                             height);
        return true;
    }
};

X11Display::X11Display(const std::string& display_name, SharedMemory shared_memory)
{
    int screen_number = 0;
    Connection connection(xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number),
                          xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0) {
        throw DisplayError(kNoDisplay);
    }
    xcb_connection_t* c = connection.get();
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = screen_of(setup, screen_number);
    if (screen == nullptr) {
        throw DisplayError(kNoDisplay);
    }
    // Our own screen must be readable; another one the pointer may visit need not be.
    X11PixelFormat own_format = root_format(setup, *screen);
    std::vector<State::Screen> screens;
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem > 0; xcb_screen_next(&it)) {
        std::optional<X11PixelFormat> format;
        try {
            format = root_format(setup, *it.data);
        } catch (const DisplayError&) {
        }
        screens.push_back(
            {it.data->root, {0, 0, it.data->width_in_pixels, it.data->height_in_pixels}, format});
        roots.push_back(it.data->root);
    }
    const auto own = static_cast<std::size_t>(screen_number);
    const bool shm = shared_memory == SharedMemory::when_available && server_has_shm(c);
    auto ticks = std::make_unique<X11TickConnection>(display_name.empty() ? nullptr : display_name.c_str(),
                                                     screen->root, roots);
    m_state = std::make_unique<State>(State{
        .connection = std::move(connection),
        .screens = std::move(screens),
        .own_screen = own,
        .current = own,
        .root = screen->root,
        .root_bounds = {0, 0, screen->width_in_pixels, screen->height_in_pixels},
        .format = std::move(own_format),
        .shared_memory = shm,
        .xwayland = server_is_xwayland(c, screen->root),
        .last_cursor = {},
        .ticks = std::move(ticks),
        .net_wm_name = intern_atom(c, "_NET_WM_NAME"),
        .utf8_string = intern_atom(c, "UTF8_STRING"),
        .bitmaps_created = 0,
        .unchanged = std::nullopt,
        .events_taken_with_pointer = false,
        .pointer_known = false,
        .pointer_moved = false,
        .drawn_before_clearing = {},
        .pending_pixels = {},
        .first_read_of = {},
    });
}

X11Display::~X11Display() = default;

bool X11Display::uses_shared_memory() const
{
    return m_state->shared_memory;
}

core::Point X11Display::cursor_pos()
{
    // A lost connection keeps the last known position rather than jumping to a corner.
    if (const auto pointer = m_state->ticks->query_pointer()) {
        const bool other_screen = m_state->follow_pointer_to(pointer->root);
        const core::Point now = pointer->at;
        m_state->pointer_moved = m_state->pointer_known && (other_screen || now != m_state->last_cursor);
        m_state->pointer_known = true;
        m_state->last_cursor = now;
    }
    // Every tick looks for the pointer, also one that captures nothing (a locked view): what has
    // come in on the tick connection is handled here, so that reports never pile up, and the
    // capture that follows needs not take them again.
    m_state->take_events();
    m_state->events_taken_with_pointer = true;
    return m_state->last_cursor;
}

void X11Display::set_cursor_pos(core::Point at)
{
    m_state->take_arrived_events();
    const core::ScreenArea& root = m_state->root_bounds;
    const auto x = static_cast<std::int16_t>(std::clamp<std::int64_t>(at.x, root.left, root.right - 1));
    const auto y = static_cast<std::int16_t>(std::clamp<std::int64_t>(at.y, root.top, root.bottom - 1));
    // On the connection of the pointer queries, so that the next one finds the pointer here; on the
    // screen it is on.
    m_state->ticks->warp_pointer(m_state->root, {x, y});
    m_state->last_cursor = {x, y};
}

bool X11Display::show_caption(std::uint64_t window, std::string_view caption)
{
    if (window == 0 || window > UINT32_MAX) {
        return false;
    }
    // WM_NAME holds Latin-1 and _NET_WM_NAME UTF-8: ASCII is both. Other text goes into WM_NAME as
    // UTF-8 too, marked so, as window managers and toolkits take it.
    const bool ascii =
        std::ranges::all_of(caption, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && m_state->utf8_string == XCB_ATOM_NONE) {
        return false;
    }
    xcb_connection_t* c = m_state->c();
    const auto id = static_cast<xcb_window_t>(window);
    const auto length = static_cast<std::uint32_t>(caption.size());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME,
                        ascii ? xcb_atom_t{XCB_ATOM_STRING} : m_state->utf8_string, 8, length,
                        caption.data());
    if (m_state->net_wm_name != XCB_ATOM_NONE && m_state->utf8_string != XCB_ATOM_NONE) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, m_state->net_wm_name, m_state->utf8_string, 8,
                            length, caption.data());
    }
    // No capture follows while the pointer is on a screen we cannot read.
    if (!m_state->current_readable()) {
        xcb_flush(c);
    }
    return true;
}

bool X11Display::relay_window_changes(std::uint64_t window)
{
    return window != 0 && window <= UINT32_MAX &&
           m_state->ticks->relay_window_changes(static_cast<xcb_window_t>(window));
}

bool X11Display::presents_in_windows() const
{
    const xcb_setup_t* setup = xcb_get_setup(m_state->c());
    const xcb_screen_t* screen = screen_of(setup, static_cast<int>(m_state->own_screen));
    return m_state->shared_memory && screen != nullptr &&
           view_format(setup, *screen, screen->root_depth, screen->root_visual).has_value();
}

std::unique_ptr<ViewBitmap> X11Display::create_view_bitmap(std::uint64_t window, int width, int height)
{
    // The server puts pixels into the window only where it can map our memory and the window
    // keeps its pixels in a format we can write.
    if (window == 0 || width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX ||
        !presents_in_windows()) {
        return Display::create_view_bitmap(window, width, height);
    }
    xcb_connection_t* c = m_state->c();
    const auto id = static_cast<xcb_window_t>(window);
    const auto geometry_cookie = xcb_get_geometry(c, id);
    const auto attributes_cookie = xcb_get_window_attributes(c, id);
    const auto geometry = take_reply(xcb_get_geometry_reply, c, geometry_cookie);
    const auto attributes = take_reply(xcb_get_window_attributes_reply, c, attributes_cookie);
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = screen_of(setup, static_cast<int>(m_state->own_screen));
    std::optional<ViewFormat> format;
    if (geometry && attributes) {
        format = view_format(setup, *screen, geometry->depth, attributes->visual);
    }
    // 32 bits a pixel either way, so the segment has the bitmap's size.
    auto segment = format ? map_new_segment(pixel_bytes(width, height)) : std::nullopt;
    if (!segment) {
        return Display::create_view_bitmap(window, width, height);
    }
    const xcb_shm_seg_t server_segment = xcb_generate_id(c);
    if (!succeeded(c,
                   xcb_shm_attach_checked(c, server_segment, static_cast<std::uint32_t>(segment->id), 0))) {
        return Display::create_view_bitmap(window, width, height);
    }
    return std::make_unique<X11ViewBitmap>(m_state->connection, id, width, height, std::move(*format),
                                           std::move(segment->mapping), server_segment);
}

void X11Display::capture_and_read(CaptureBitmap& target, core::Point origin, std::span<const core::Point> at,
                                  std::span<core::ColorRef> out)
{
    if (at.size() != out.size()) {
        throw std::invalid_argument("capture_and_read needs one output per point");
    }
    if (at.size() > State::kPixelBatch) {
        capture(target, origin);
        get_pixels(at, out);
        return;
    }
    m_state->capture_with_reads(m_state->own(target), origin, at, out);
}

void X11Display::State::capture_with_reads(X11CaptureBitmap& bitmap, core::Point origin,
                                           std::span<const core::Point> at, std::span<core::ColorRef> out)
{
    if (!std::exchange(events_taken_with_pointer, false)) {
        take_arrived_events();
    }
    bitmap.set_unchanged(still_unchanged(bitmap, origin, at, out));
    if (bitmap.unchanged_by_last_capture()) {
        // Whatever the tick queued (a caption) still goes out now.
        xcb_flush(c());
        return;
    }
    // The pixel requests go out before the capture's reply is awaited: one round trip for all.
    Captured captured{.area = core::ScreenArea{origin.x, origin.y, std::int64_t{origin.x} + bitmap.width(),
                                               std::int64_t{origin.y} + bitmap.height()}
                                  .intersected(root_bounds),
                      .bitmap = &bitmap,
                      .origin = origin};
    if (!current_readable()) {
        captured.area = {};
    }
    request_pixels(at, captured);
    const bool fetched = fetch_into(bitmap, origin);
    if (!fetched) {
        captured.area = {};
    }
    if (collect_pixels(at, out, captured) && fetched) {
        remember(bitmap, origin, at, out);
    } else {
        unchanged.reset();
    }
    xcb_flush(c());
}

ScreenAccess X11Display::screen_access() const
{
    return m_state->xwayland ? ScreenAccess::own_windows_only : ScreenAccess::readable;
}

bool X11Display::pointer_screen_readable() const
{
    return m_state->current_readable();
}

std::vector<int> X11Display::change_descriptors() const
{
    std::vector<int> descriptors = m_state->ticks->descriptors();
    if (xcb_connection_has_error(m_state->c()) == 0) {
        // Only events every client gets, and errors, come in there unasked.
        descriptors.push_back(xcb_get_file_descriptor(m_state->c()));
    }
    return descriptors;
}

bool X11Display::tells_changes() const
{
    // A capture not known to hold (the first, one where something was drawn just before, one on
    // another screen) is made again at the rate until it is.
    return m_state->ticks->tells_changes() && m_state->unchanged.has_value() && !m_state->pointer_moved;
}

int X11Display::bits_per_pixel() const
{
    return m_state->screens[m_state->own_screen].format->bits_per_pixel();
}

std::unique_ptr<CaptureBitmap> X11Display::create_capture_bitmap(int width, int height)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument("capture bitmap size must not be negative");
    }
    if (width > 0 && height > 0 && m_state->shared_memory) {
        if (auto bitmap = m_state->create_shared(width, height)) {
            return bitmap;
        }
    }
    return std::make_unique<X11CaptureBitmap>(m_state->c(), ++m_state->bitmaps_created, width, height);
}

void X11Display::capture(CaptureBitmap& target, core::Point origin)
{
    m_state->capture_with_reads(m_state->own(target), origin, {}, {});
}

bool X11Display::State::fetch_into(X11CaptureBitmap& bitmap, core::Point origin)
{
    if (bitmap.empty()) {
        return true;
    }
    // X answers a GetImage that reaches outside the root window with BadMatch, so fetch only the
    // part on the screen and paint the rest black.
    const core::ScreenArea wanted{origin.x, origin.y, std::int64_t{origin.x} + bitmap.width(),
                                  std::int64_t{origin.y} + bitmap.height()};
    const core::ScreenArea visible = wanted.intersected(root_bounds);
    const core::ScreenArea inner{visible.left - origin.x, visible.top - origin.y, visible.right - origin.x,
                                 visible.bottom - origin.y};
    std::uint32_t* pixels = bitmap.data();
    const bool on_screen = !visible.empty() && current_readable();
    if (!on_screen || !fetch(bitmap, visible, pixels + inner.top * bitmap.width() + inner.left)) {
        std::fill_n(pixels,
                    static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()),
                    core::kOpaqueBlack);
        return !on_screen;
    }
    fill_around(pixels, bitmap.width(), bitmap.height(), inner);
    return true;
}

void X11Display::get_pixels(std::span<const core::Point> at, std::span<core::ColorRef> out)
{
    if (at.size() != out.size()) {
        throw std::invalid_argument("get_pixels needs one output per point");
    }
    m_state->take_arrived_events();
    for (std::size_t first = 0; first < at.size(); first += State::kPixelBatch) {
        const std::size_t count = std::min(State::kPixelBatch, at.size() - first);
        m_state->request_pixels(at.subspan(first, count), {});
        m_state->collect_pixels(at.subspan(first, count), out.subspan(first, count), {});
    }
}

}  // namespace vistrel::platform
