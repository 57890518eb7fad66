/*
 * Times core::stretch from sources of various sizes onto fixed view sizes, beside a memcpy of as
 * many destination bytes. Source and view sizes are given separately, so the cases cover whole and
 * uneven ratios as well as a stretch to the same size. Buffers are filled before the timed loop
 * and reused by each iteration, and both kinds of run report destination bytes.
 */
#include "core/stretch.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

using vistrel::core::ConstPixels;
using vistrel::core::Pixels;

// Each pixel gets its own number, so a row or column is never a run of one colour. The count stays
// below 2^24 for the sizes used, which keeps the top byte at 0xFF.
std::vector<std::uint32_t> numbered_pixels(int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::iota(pixels.begin(), pixels.end(), 0xFF000000u);
    return pixels;
}

std::int64_t destination_bytes(int width, int height)
{
    return static_cast<std::int64_t>(width) * height * static_cast<std::int64_t>(sizeof(std::uint32_t));
}

// One refresh tick's stretch of the capture over the whole view.
void BM_Stretch(benchmark::State& state, int source_width, int source_height, int view_width, int view_height)
{
    const auto source = numbered_pixels(source_width, source_height);
    auto destination = numbered_pixels(view_width, view_height);
    // The stride equals the width, so there are no gaps between rows in the source or in the
    // destination.
    const ConstPixels from{source.data(), source_width, source_height, source_width};
    const Pixels to{destination.data(), view_width, view_height, view_width};
    for (auto _ : state) {
        vistrel::core::stretch(from, to);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // The rate is that of the pixels written, so a small source does not make a stretch look
    // slower than the copy.
    state.SetBytesProcessed(state.iterations() * destination_bytes(view_width, view_height));
}

// The floor for a stretch: copying the same number of destination bytes.
void BM_Memcpy(benchmark::State& state, int view_width, int view_height)
{
    const auto source = numbered_pixels(view_width, view_height);
    auto destination = numbered_pixels(view_width, view_height);
    const auto bytes = destination_bytes(view_width, view_height);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), static_cast<std::size_t>(bytes));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

// An uneven ratio both ways: twice 81 is 162 and twice 64 is 128, each one short of the view.
BENCHMARK_CAPTURE(BM_Stretch, 81x64_to_163x129, 81, 64, 163, 129);
BENCHMARK_CAPTURE(BM_Memcpy, 163x129, 163, 129);
// Exactly 8 times in both directions; the next case is exactly 2 times.
BENCHMARK_CAPTURE(BM_Stretch, 240x135_to_1920x1080, 240, 135, 1920, 1080);
BENCHMARK_CAPTURE(BM_Stretch, 960x540_to_1920x1080, 960, 540, 1920, 1080);
// Source and view are the same size, so this sets the stretch's own cost directly against the
// memcpy below.
BENCHMARK_CAPTURE(BM_Stretch, 1920x1080_to_1920x1080, 1920, 1080, 1920, 1080);
BENCHMARK_CAPTURE(BM_Memcpy, 1920x1080, 1920, 1080);
// A view that is no multiple of the zoom takes the general path for columns.
BENCHMARK_CAPTURE(BM_Stretch, 239x135_to_1919x1080, 239, 135, 1919, 1080);
// The copy to compare with the case above, where 239 columns times 8 make 1912, 7 short of the
// view, while 135 rows times 8 fill 1080 exactly.
BENCHMARK_CAPTURE(BM_Memcpy, 1919x1080, 1919, 1080);

BENCHMARK_MAIN();
