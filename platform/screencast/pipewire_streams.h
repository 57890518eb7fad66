#pragma once

#include "platform/file_descriptor.h"
#include "platform/screencast/portal_session.h"

#include <memory>
#include <vector>

namespace vistrel::platform {

class StreamDesktop;

// The portal's monitor streams, received over its PipeWire connection on the thread of Qt's
// event loop: PipeWire's loop runs whenever its descriptor has something, and dispatch() lets it
// catch up without waiting. Each stream hands its buffers to `desktop`, which is monitor `i` for
// the portal's stream `i`, and keeps the buffer of the picture the desktop shows until a newer
// picture replaces it.
class PipeWireStreams final {
public:
    // At most `frames_per_second` pictures a second are asked for.
    PipeWireStreams(std::unique_ptr<FileDescriptor> remote, const std::vector<PortalStream>& streams,
                    int frames_per_second, StreamDesktop& desktop);
    PipeWireStreams(const PipeWireStreams&) = delete;
    PipeWireStreams& operator=(const PipeWireStreams&) = delete;
    ~PipeWireStreams();

    // Handles whatever PipeWire has sent; never waits.
    void dispatch();
    // Whether a stream delivers: connected, with a format agreed.
    [[nodiscard]] bool streaming() const;
    // Whether the desktop has taken every stream away, as it does when the user stops sharing.
    [[nodiscard]] bool ended() const;
    // Whether the connection to PipeWire broke (PipeWire ended or restarted).
    [[nodiscard]] bool lost() const;
    // Whether every stream delivers and has a picture to show: not while the links are gone (the
    // session manager ended) or a stream waits for its first picture in a new format.
    [[nodiscard]] bool delivering() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Whether PipeWire may be running: false only when nothing listens on its usual socket.
[[nodiscard]] bool pipewire_running();

}  // namespace vistrel::platform
