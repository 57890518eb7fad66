// Capture and pixel reads against a private 1920 × 1080 Xvfb, over shared memory and over plain
// GetImage, beside a memcpy of the same bytes: what a capture costs above moving its pixels.
#include "platform/x11/x11_display.h"
#include "tests/support/xvfb_session.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using vistrel::core::ColorRef;
using vistrel::core::Point;
using vistrel::platform::X11Display;

struct Size {
    int width;
    int height;

    // The width is widened to 64 bits before the multiplications, so the whole product is computed
    // in 64 bits. At 4 bytes a pixel, 1920 × 1080 gives 8,294,400.
    [[nodiscard]] std::int64_t bytes() const { return std::int64_t{width} * height * 4; }
    [[nodiscard]] std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

void capture(benchmark::State& state, X11Display& display, Size size, vistrel::core::Point origin)
{
    // Made once before the loop, so creating the bitmap is not timed and each iteration captures
    // into the same one.
    const auto bitmap = display.create_capture_bitmap(size.width, size.height);
    for (auto _ : state) {
        display.capture(*bitmap, origin);
        // Together with the clobber below, this makes the compiler treat the pixels as used and
        // memory as changed, so no iteration's work can be dropped or merged with the next.
        benchmark::DoNotOptimize(bitmap->pixels());
        benchmark::ClobberMemory();
    }
    // The rate counts the whole bitmap, even when its rectangle lies partly off the screen.
    state.SetBytesProcessed(state.iterations() * size.bytes());
}

void copy(benchmark::State& state, Size size)
{
    const auto count = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
    // Both vectors are filled before the loop, so the first touch of their memory stays out of the
    // timing.
    const std::vector<std::uint32_t> from(count, 0x00123456u);
    std::vector<std::uint32_t> to(count);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), count * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size.bytes());
}

void read_pixels(benchmark::State& state, X11Display& display, std::size_t count)
{
    // Three neighbouring pixels near the middle of the screen. `count` may be at most 3, because
    // first(count) below needs that many elements in both arrays.
    const std::array<vistrel::core::Point, 3> points{{{960, 540}, {961, 540}, {960, 541}}};
    std::array<ColorRef, 3> colours{};
    for (auto _ : state) {
        display.get_pixels(std::span(points).first(count), std::span(colours).first(count));
        benchmark::DoNotOptimize(colours.data());
    }
    // Items are pixels, so the runs with one and three points can be compared by cost per pixel.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

// The server does most of the work of a capture, so wall time is what counts.
template <typename Function> void add(const std::string& name, Function function)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(function))->UseRealTime();
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv, so whatever is left is a mistake on the
    // command line.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Declared before both displays, so it is destroyed after them and outlives their connections.
    const vistrel::test::XvfbSession session({.width = 1920, .height = 1080});
    X11Display shm(session.display_name());
    X11Display get_image(session.display_name(), X11Display::SharedMemory::never);
    // Stops here rather than print figures under a shm name that did not come through shared
    // memory.
    if (!shm.uses_shared_memory()) {
        std::cerr << "bench_capture: the server offers no usable MIT-SHM\n";
        return 1;
    }

    const std::array<Size, 3> sizes{{{163, 129}, {640, 480}, {1920, 1080}}};
    for (const Size size : sizes) {
        const std::string name = size.name();
        // The lambda runs only in RunSpecifiedBenchmarks, so it copies `size`, which ends with
        // this pass of the loop, and refers to the display, which lives until main returns.
        add("capture/shm/" + name, [&shm, size](benchmark::State& state) {
            capture(state, shm, size, {0, 0});
        });
        add("capture/get_image/" + name, [&get_image, size](benchmark::State& state) {
            capture(state, get_image, size, {0, 0});
        });
        add("memcpy/" + name, [size](benchmark::State& state) { copy(state, size); });
    }
    // A rectangle a quarter off the top-left corner: fetched to the segment start, moved into place.
    const Size corner{640, 480};
    // With the origin at (-320, -240), only the bitmap's lower right 320 × 240 pixels lie on the
    // screen.
    add("capture/shm/640x480/off_top_left", [&shm, corner](benchmark::State& state) {
        capture(state, shm, corner, {-320, -240});
    });
    add("capture/get_image/640x480/off_top_left", [&get_image, corner](benchmark::State& state) {
        capture(state, get_image, corner, {-320, -240});
    });
    add("get_pixels/1", [&shm](benchmark::State& state) { read_pixels(state, shm, 1); });
    add("get_pixels/3", [&shm](benchmark::State& state) { read_pixels(state, shm, 3); });

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
