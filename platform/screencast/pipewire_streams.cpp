/*
 * Receives screen-cast pictures over a PipeWire connection and hands a description of each buffer
 * to a StreamDesktop. The constructor builds loop, context, core, registry and one input stream
 * per portal stream, in that order, as each needs the one before. From then on a socket notifier
 * and dispatch() both run the loop, and the callbacks in the event tables work inside those runs:
 * they agree a format, take buffers and set flags. The query methods only read those flags and
 * never touch PipeWire. Each stream holds back at most one buffer, the one whose picture is shown.
 */
#include "platform/screencast/pipewire_streams.h"

#include "platform/guarded.h"
#include "platform/screencast/stream_desktop.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/un.h>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace vistrel::platform {
namespace {

// Leaving pairs with the pw_loop_enter() in connect(), which follows the loop's creation at once,
// so a loop held by this deleter has been entered.
struct LoopDeleter {
    void operator()(pw_loop* loop) const
    {
        pw_loop_leave(loop);
        pw_loop_destroy(loop);
    }
};
struct ContextDeleter {
    void operator()(pw_context* context) const { pw_context_destroy(context); }
};
struct CoreDeleter {
    void operator()(pw_core* core) const { pw_core_disconnect(core); }
};
struct StreamDeleter {
    void operator()(pw_stream* stream) const { pw_stream_destroy(stream); }
};
struct RegistryDeleter {
    // A registry is a proxy on the core and has no destroy function of its own, hence the cast. It
    // must go before the core is disconnected, which would take its proxies along.
    void operator()(pw_registry* registry) const { pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry)); }
};

// PipeWire's global state lives from the first pw_init to the matching pw_deinit.
class PipeWireLibrary final {
public:
    PipeWireLibrary() { pw_init(nullptr, nullptr); }
    PipeWireLibrary(const PipeWireLibrary&) = delete;
    PipeWireLibrary& operator=(const PipeWireLibrary&) = delete;
    ~PipeWireLibrary() { pw_deinit(); }
};

// Room for the cursor metadata with a bitmap of up to this many pixels on a side. Compositors
// differ in the size they offer (mutter a fixed 384), so a wide range is asked for.
constexpr std::uint32_t cursor_meta_size(std::uint32_t side)
{
    // Four bytes a pixel after the two headers: a side of 64 needs 64 * 64 * 4 = 16384 bytes of
    // bitmap, a side of 1024 needs 4194304.
    return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + side * side * 4;
}

// Alpha is ignored, so the x and A variants share an order. The formats here are the ones
// connect_stream() offers; one offered there but missing here would leave the stream without an
// agreed format.
std::optional<FrameByteOrder> order_of(spa_video_format format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        return FrameByteOrder::bgrx;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return FrameByteOrder::rgbx;
    default:
        return std::nullopt;
    }
}

// The buffer's turn is PipeWire's, value for value.
static_assert(static_cast<std::uint32_t>(FrameTransform::turned_90) == SPA_META_TRANSFORMATION_90);
// These hold the enum to PipeWire's numbers, because describe() casts the metadata's value
// straight to FrameTransform.
static_assert(static_cast<std::uint32_t>(FrameTransform::flipped) == SPA_META_TRANSFORMATION_Flipped);
static_assert(static_cast<std::uint32_t>(FrameTransform::flipped_270) == SPA_META_TRANSFORMATION_Flipped270);

// Copies no pixels: the result points into the buffer's memory, so it is good only until the
// buffer is queued back or removed. Metadata is read before the data, so a buffer that carries
// only a pointer position still reports it.
StreamBuffer describe(const spa_buffer& buffer)
{
    StreamBuffer described;
    // A cursor entry with id 0 counts as invalid and means there is no new cursor data, so the
    // position stays unset and is not taken for 0,0.
    if (const auto* cursor = static_cast<const spa_meta_cursor*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        cursor != nullptr && spa_meta_cursor_is_valid(cursor)) {
        described.cursor = core::Point{cursor->position.x, cursor->position.y};
    }
    if (const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
        header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) {
        described.corrupted = true;
    }
    // A region without width or height counts as invalid, which leaves the crop unset.
    if (const auto* crop = static_cast<const spa_meta_region*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
        crop != nullptr && spa_meta_region_is_valid(crop)) {
        described.crop = core::Rect{
            {crop->region.position.x, crop->region.position.y},
            {static_cast<int>(crop->region.size.width), static_cast<int>(crop->region.size.height)}};
    }
    // The upper bound keeps the cast within the enum: a number above Flipped270 matches no turn,
    // so the default stays.
    if (const auto* turn = static_cast<const spa_meta_videotransform*>(
            spa_buffer_find_meta_data(&buffer, SPA_META_VideoTransform, sizeof(spa_meta_videotransform)));
        turn != nullptr && turn->transform <= SPA_META_TRANSFORMATION_Flipped270) {
        described.transform = static_cast<FrameTransform>(turn->transform);
    }
    // Without a chunk there is no offset, size or stride to read; what the metadata gave is
    // returned alone.
    if (buffer.n_datas == 0 || buffer.datas == nullptr || buffer.datas[0].chunk == nullptr) {
        return described;
    }
    const spa_data& data = buffer.datas[0];
    // Other kinds of memory leave the pointer unset. MemFd buffers have an address here because
    // the stream connects with PW_STREAM_FLAG_MAP_BUFFERS. The mapped length goes along because
    // offset and size come from the sender.
    if (data.type == SPA_DATA_MemPtr || data.type == SPA_DATA_MemFd) {
        described.data = static_cast<const std::byte*>(data.data);
        described.mapped = data.maxsize;
    }
    described.offset = data.chunk->offset;
    described.size = data.chunk->size;
    described.stride = data.chunk->stride;
    // Header and chunk can each mark the frame as corrupted; the first finding must not be
    // overwritten by the second.
    described.corrupted = described.corrupted || (data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0;
    return described;
}

}  // namespace

// Everything that talks to PipeWire. It is reached from C callbacks by pointer, so neither it nor
// its streams may move while listeners are attached.
struct PipeWireStreams::State {
    // One portal stream: its PipeWire stream, the format agreed and the buffer whose picture
    // the desktop shows.
    struct Stream {
        // The way back to the State, since the stream callbacks receive only the Stream.
        State* owner = nullptr;
        // Index in the portal's list, which is also the number the desktop knows the monitor by.
        std::size_t monitor = 0;
        std::uint32_t node = 0;
        // The desktop took the monitor's stream away: its node is gone.
        bool node_gone = false;
        std::unique_ptr<pw_stream, StreamDeleter> stream;
        // PipeWire links this hook into its own list by address, so it has to stay in place until
        // it is removed.
        spa_hook listener{};
        // Empty until a usable format is agreed, and again whenever the format is withdrawn or
        // cannot be read.
        std::optional<FrameFormat> format;
        // Dequeued and not yet queued back, so PipeWire does not refill it while the desktop shows
        // it.
        pw_buffer* shown = nullptr;
        bool streaming = false;
    };

    // Members are destroyed in reverse order, so the library, being first, outlives the loop,
    // context and core below it.
    PipeWireLibrary library;
    StreamDesktop& desktop;
    int frames_per_second;
    std::unique_ptr<pw_loop, LoopDeleter> loop;
    std::unique_ptr<pw_context, ContextDeleter> context;
    std::unique_ptr<pw_core, CoreDeleter> core;
    std::unique_ptr<pw_registry, RegistryDeleter> registry;
    spa_hook registry_listener{};
    spa_hook core_listener{};
    // PipeWire ended the connection, or it broke.
    bool lost = false;
    std::vector<std::unique_ptr<Stream>> streams;
    std::unique_ptr<QSocketNotifier> notifier;

    State(StreamDesktop& shown_on, int rate) : desktop(shown_on), frames_per_second(rate) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Also runs after a connect() that threw halfway, hence the checks for what exists. The
    // notifier goes first so that the event loop cannot start another round, and each hook is
    // removed before its object so that destroying it calls nothing back. The desktop must still
    // be alive, as forget() tells it to drop pictures.
    ~State()
    {
        notifier.reset();
        if (core) {
            spa_hook_remove(&core_listener);
        }
        if (registry) {
            spa_hook_remove(&registry_listener);
            registry.reset();
        }
        for (auto& stream : streams) {
            forget(*stream);
            // A stream exists only with its listener added.
            if (stream->stream) {
                spa_hook_remove(&stream->listener);
                stream->stream.reset();
            }
        }
    }

    void connect(std::unique_ptr<FileDescriptor> remote, const std::vector<PortalStream>& portal_streams);
    void connect_stream(Stream& stream, std::uint32_t node);
    void take_buffers(Stream& stream);
    void agree_format(Stream& stream, const spa_pod* param);
    void forget(Stream& stream);

    static const pw_stream_events kEvents;
    static const pw_registry_events kRegistryEvents;
    static const pw_core_events kCoreEvents;
};

// The event tables are filled member by member: a newer PipeWire may add members, which stay null.
const pw_core_events PipeWireStreams::State::kCoreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    // An error about the core itself is the end of the connection (EPIPE when PipeWire went away).
    events.error = [](void* data, std::uint32_t id, int, int, const char*) {
        // Errors can also concern a single object on the connection; those carry another id and do
        // not count as a loss.
        if (id == PW_ID_CORE) {
            static_cast<State*>(data)->lost = true;
        }
    };
    return events;
}();

const pw_registry_events PipeWireStreams::State::kRegistryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global_remove = [](void* data, std::uint32_t id) {
        // The registry reports the removal of any global, so most ids may match no stream at all.
        for (auto& stream : static_cast<State*>(data)->streams) {
            if (stream->node == id) {
                stream->node_gone = true;
            }
        }
    };
    return events;
}();

const pw_stream_events PipeWireStreams::State::kEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
        // Pausing, an error or a disconnect clears the flag, but the shown buffer stays until it
        // is replaced or removed.
        static_cast<Stream*>(data)->streaming = state == PW_STREAM_STATE_STREAMING;
    };
    events.param_changed = [](void* data, std::uint32_t id, const spa_pod* param) {
        auto* stream = static_cast<Stream*>(data);
        if (id == SPA_PARAM_Format) {
            stream->owner->agree_format(*stream, param);
        }
    };
    // PipeWire is about to free the buffer. If it stayed as the shown one, the desktop would read
    // dead memory and take_buffers() would later queue a buffer that no longer exists.
    events.remove_buffer = [](void* data, pw_buffer* buffer) {
        auto* stream = static_cast<Stream*>(data);
        if (stream->shown == buffer) {
            stream->owner->forget(*stream);
        }
    };
    events.process = [](void* data) {
        guarded([data] { static_cast<Stream*>(data)->owner->take_buffers(*static_cast<Stream*>(data)); });
    };
    return events;
}();

void PipeWireStreams::State::connect(std::unique_ptr<FileDescriptor> remote,
                                     const std::vector<PortalStream>& portal_streams)
{
    loop.reset(pw_loop_new(nullptr));
    if (!loop) {
        throw DisplayError("PipeWire: no loop");
    }
    // The thread that enters the loop is the one that has to iterate it, here the one that
    // constructs the object.
    pw_loop_enter(loop.get());
    context.reset(pw_context_new(loop.get(), nullptr, 0));
    if (!context) {
        throw DisplayError("PipeWire: no context");
    }
    // PipeWire owns the descriptor from here on, also when the connection fails.
    core.reset(pw_context_connect_fd(context.get(), remote->release(), nullptr, 0));
    if (!core) {
        throw DisplayError("PipeWire: cannot connect to the screen-cast remote");
    }
    pw_core_add_listener(core.get(), &core_listener, &kCoreEvents, this);
    // When the desktop stops sharing the screen, the streams' nodes go away; a stream itself only
    // pauses, waiting for a node that does not come back.
    registry.reset(pw_core_get_registry(core.get(), PW_VERSION_REGISTRY, 0));
    if (!registry) {
        throw DisplayError("PipeWire: no registry");
    }
    pw_registry_add_listener(registry.get(), &registry_listener, &kRegistryEvents, this);
    for (std::size_t i = 0; i < portal_streams.size(); ++i) {
        // The stream joins the list before it is connected, so the destructor cleans it up if
        // connecting throws. The unique_ptr keeps its address fixed while the vector grows, and
        // the listener holds that address.
        auto& stream = *streams.emplace_back(std::make_unique<Stream>());
        stream.owner = this;
        stream.monitor = i;
        stream.node = portal_streams[i].node;
        connect_stream(stream, portal_streams[i].node);
    }
    // The loop's descriptor turns readable when one of its sources has work. The timeout of 0
    // makes a round handle what is there without blocking Qt, and the notifier is its own context,
    // so resetting it also ends the connection to the lambda.
    notifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(loop.get()), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { pw_loop_iterate(loop.get(), 0); });
}

void PipeWireStreams::State::connect_stream(Stream& stream, std::uint32_t node)
{
    stream.stream.reset(pw_stream_new(core.get(), "vistrel",
                                      pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                        "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr)));
    if (!stream.stream) {
        throw DisplayError("PipeWire: cannot make a stream");
    }
    // Added right after creation, with nothing that can throw in between: the destructor removes
    // the hook of any stream that exists.
    pw_stream_add_listener(stream.stream.get(), &stream.listener, &kEvents, &stream);

    // The built parameters live inside this array, so it has to stay in scope until
    // pw_stream_connect() has returned.
    std::array<std::uint8_t, 1024> room{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(room.data(), static_cast<std::uint32_t>(room.size()));
    spa_rectangle size_default{1280, 1024};
    spa_rectangle size_min{1, 1};
    spa_rectangle size_max{16384, 16384};
    // A frame rate of 0/1 stands for a variable rate, and the maximum is bounded separately. With
    // frames_per_second at 30, the range for that maximum runs from 0/1 to 30/1 and prefers 30/1.
    spa_fraction variable{0, 1};
    spa_fraction rate_default{static_cast<std::uint32_t>(frames_per_second), 1};
    spa_fraction rate_min{0, 1};
    spa_fraction rate_max{static_cast<std::uint32_t>(frames_per_second), 1};
    // The first value of a choice is its default and is listed again among the alternatives, which
    // is why BGRx appears twice and the count is 5 for four formats.
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size_default, &size_min, &size_max),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate_default, &rate_min, &rate_max)))};
    // PW_STREAM_FLAG_RT_PROCESS is not set, so the process callback runs in the loop's thread and
    // the stream's fields need no lock. A result of 0 or more only means the request was made;
    // whether pictures flow shows later in state_changed.
    if (pw_stream_connect(
            stream.stream.get(), PW_DIRECTION_INPUT, node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
            1) < 0) {
        throw DisplayError("PipeWire: cannot connect a stream");
    }
}

// Runs for a new format and also with a null param, when the format is withdrawn. The old picture
// and format go first, so each early return leaves the stream without a format and neither
// streaming() nor delivering() counts it.
void PipeWireStreams::State::agree_format(Stream& stream, const spa_pod* param)
{
    forget(stream);
    stream.format.reset();
    spa_video_info_raw info{};
    if (param == nullptr || spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    const auto order = order_of(info.format);
    if (!order) {
        return;
    }
    stream.format =
        FrameFormat{{static_cast<int>(info.size.width), static_cast<int>(info.size.height)}, *order};

    // Buffers in memory we can read (not GPU memory), a header that flags corrupted frames, the
    // pointer, and the part of the buffer that shows the monitor and its turn, as metadata.
    std::array<std::uint8_t, 1024> room{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(room.data(), static_cast<std::uint32_t>(room.size()));
    // The data types are a bit mask: MemPtr is 1 and MemFd is 2, so the mask is 2 + 4 = 6. The
    // cursor size is a range from a side of 1 to a side of 1024; mutter's 384 needs 589824 bytes
    // of bitmap and fits.
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursor_meta_size(64), cursor_meta_size(1), cursor_meta_size(1024)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region)))),
        static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoTransform),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_videotransform)))),
    };
    pw_stream_update_params(stream.stream.get(), params, static_cast<std::uint32_t>(std::size(params)));
}

void PipeWireStreams::State::take_buffers(Stream& stream)
{
    // Every buffer that came counts for the pointer; the newest whole picture stays for the
    // captures, and every other buffer goes straight back.
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream.stream.get())) {
        // take() decides whether the buffer is kept. Before a format is agreed it gets an empty
        // one, so that pointer positions still arrive. If it accepts A, refuses B and accepts C,
        // then B goes back at once, A goes back when C comes, and C remains.
        if (buffer->buffer == nullptr ||
            !desktop.take(stream.monitor, describe(*buffer->buffer), stream.format.value_or(FrameFormat{}))) {
            pw_stream_queue_buffer(stream.stream.get(), buffer);
            continue;
        }
        // The old buffer is returned only after the desktop has taken the new one, or PipeWire
        // could overwrite a picture still in use.
        if (stream.shown != nullptr) {
            pw_stream_queue_buffer(stream.stream.get(), stream.shown);
        }
        stream.shown = buffer;
    }
}

// Lets go of the picture on the desktop's side before dropping the pointer, and does nothing when
// none is shown, so repeated calls are harmless. The buffer is not queued back here, as in
// remove_buffer it is about to be freed.
void PipeWireStreams::State::forget(Stream& stream)
{
    if (stream.shown != nullptr) {
        desktop.forget_picture(stream.monitor);
        stream.shown = nullptr;
    }
}

PipeWireStreams::PipeWireStreams(std::unique_ptr<FileDescriptor> remote,
                                 const std::vector<PortalStream>& streams, int frames_per_second,
                                 StreamDesktop& desktop)
    : m_state(std::make_unique<State>(desktop, frames_per_second))
{
    // Done after m_state is built, so a DisplayError thrown here still runs State's destructor on
    // what was already set up.
    m_state->connect(std::move(remote), streams);
}

// Defaulted here because State is complete only in this place; the header merely declares it.
PipeWireStreams::~PipeWireStreams() = default;

void PipeWireStreams::dispatch()
{
    // Callbacks run before this returns, so the query methods reflect what was just handled.
    pw_loop_iterate(m_state->loop.get(), 0);
}

bool PipeWireStreams::ended() const
{
    // One remaining node is enough for false. With no streams the answer is true, as all_of holds
    // for an empty list.
    return std::ranges::all_of(m_state->streams, [](const auto& stream) { return stream->node_gone; });
}

bool PipeWireStreams::lost() const
{
    return m_state->lost;
}

bool PipeWireStreams::delivering() const
{
    // Needs each stream to pass, where streaming() is content with one: of two monitors with only
    // the first delivering, this is false and streaming() is true.
    return !m_state->lost && std::ranges::all_of(m_state->streams, [](const auto& stream) {
        return stream->streaming && stream->format && stream->shown != nullptr;
    });
}

bool PipeWireStreams::streaming() const
{
    for (const auto& stream : m_state->streams) {
        if (stream->streaming && stream->format) {
            return true;
        }
    }
    return false;
}

// Tries a throwaway connection to the default socket. Whatever cannot be determined counts as
// running, so false is a firm answer and true is not.
bool pipewire_running()
{
    // Where libpipewire looks for its default remote.
    const char* folder = std::getenv("PIPEWIRE_RUNTIME_DIR");
    // A variable set to an empty string is treated like one that is not set.
    if (folder == nullptr || *folder == '\0') {
        folder = std::getenv("XDG_RUNTIME_DIR");
    }
    const char* name = std::getenv("PIPEWIRE_REMOTE");
    if (name == nullptr || *name == '\0') {
        name = "pipewire-0";
    }
    std::string path = name;
    // An absolute name is used as it stands. Otherwise the folder goes in front: /run/user/1000
    // and pipewire-0 give /run/user/1000/pipewire-0. The name is never empty here, so front() is
    // valid.
    if (path.front() != '/') {
        if (folder == nullptr || *folder == '\0') {
            return true;
        }
        path = std::string(folder) + "/" + path;
    }
    sockaddr_un address{};
    const FileDescriptor socket_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The path needs a terminating null within sun_path, so a length equal to the array is already
    // too long: with 108 bytes, 107 characters fit.
    if (path.size() >= sizeof(address.sun_path) || socket_fd.get() < 0) {
        return true;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A socket file left behind by a process that ended refuses the connection, and a missing file
    // gives ENOENT. errno is read directly after this call, as another call in between could
    // change it.
    if (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        return true;
    }
    // Only a socket nobody listens on says so; one we may not reach (a sandbox) proves nothing.
    return errno != ECONNREFUSED && errno != ENOENT;
}

}  // namespace vistrel::platform
