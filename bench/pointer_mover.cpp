// Moves the pointer round a circle, one step every few milliseconds, until it is stopped: the
// moving-pointer case of the whole-program benchmark. One warp request per step on one connection,
// so the X server pays the same small, fixed price for it beside every program measured.
//   pointer_mover centre-x centre-y radius [interval-ms]
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <thread>

namespace {

struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Steps per turn: at a radius of 100 a step moves the pointer about 5 pixels.
constexpr int kSteps = 120;

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: pointer_mover centre-x centre-y radius [interval-ms]\n");
        return 2;
    }
    const int centre_x = std::atoi(argv[1]);
    const int centre_y = std::atoi(argv[2]);
    const double radius = std::atof(argv[3]);
    const auto interval = std::chrono::milliseconds(argc > 4 ? std::atoi(argv[4]) : 20);
    const std::unique_ptr<xcb_connection_t, ConnectionDeleter> owner(xcb_connect(nullptr, nullptr));
    xcb_connection_t* connection = owner.get();
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "pointer_mover: cannot open the display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    auto next = std::chrono::steady_clock::now();
    for (int step = 0; !xcb_connection_has_error(connection); step = (step + 1) % kSteps) {
        const double angle = 2 * std::numbers::pi * step / kSteps;
        const auto x = static_cast<std::int16_t>(std::lround(centre_x + radius * std::cos(angle)));
        const auto y = static_cast<std::int16_t>(std::lround(centre_y + radius * std::sin(angle)));
        xcb_warp_pointer(connection, XCB_NONE, root, 0, 0, 0, 0, x, y);
        xcb_flush(connection);
        next += interval;
        std::this_thread::sleep_until(next);
    }
    return 0;
}
