/*
 * Times core::magnify at several zooms and view sizes, with and without the pixel grid, beside a
 * memcpy of equally large buffers. Each run fills its source and destination before the timed
 * loop, and the pixel structs handed to magnify only point into those vectors. Both kinds of run
 * report their rate in destination bytes, so a magnification can be read directly against the copy
 * of the same size.
 */
#include "core/magnify.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

using vistrel::core::ConstPixels;
using vistrel::core::Pixels;

// Consecutive values make neighbouring pixels differ. The largest buffer here has 2400 × 1900 =
// 4,560,000 pixels, fewer than 2^24, so the top byte stays 0xFF throughout.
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

// One refresh tick's magnification of the capture into the whole view.
void BM_Magnify(benchmark::State& state, int zoom, int view_width, int view_height,
                vistrel::core::Grid grid = vistrel::core::Grid::Hidden)
{
    // Rounded up so that the source covers the whole view. For 1919 pixels at zoom 8, (1919 + 7) /
    // 8 gives 240 columns, which would fill 1920, so the last one is cut to 7 pixels.
    const int source_width = (view_width + zoom - 1) / zoom;
    const int source_height = (view_height + zoom - 1) / zoom;
    const auto source = numbered_pixels(source_width, source_height);
    auto destination = numbered_pixels(view_width, view_height);
    // The last value is the stride in pixels. It equals the width here, so the rows lie end to
    // end.
    const ConstPixels from{source.data(), source_width, source_height, source_width};
    const Pixels to{destination.data(), view_width, view_height, view_width};
    for (auto _ : state) {
        vistrel::core::magnify(from, zoom, to, grid);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    // Counts what is written, not what is read: at zoom 8 a 1920 × 1080 view comes from only 240 ×
    // 135 source pixels.
    state.SetBytesProcessed(state.iterations() * destination_bytes(view_width, view_height));
}

// The floor for a magnification: copying the same number of destination bytes.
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

// Both sides are odd, so the source is rounded up to 82 × 65 and its last column and row are each
// drawn one pixel thick.
BENCHMARK_CAPTURE(BM_Magnify, zoom2_163x129, 2, 163, 129);
BENCHMARK_CAPTURE(BM_Magnify, zoom2_338x265, 2, 338, 265);
BENCHMARK_CAPTURE(BM_Memcpy, 338x265, 338, 265);
BENCHMARK_CAPTURE(BM_Magnify, zoom1_1920x1080, 1, 1920, 1080);
BENCHMARK_CAPTURE(BM_Magnify, zoom2_1920x1080, 2, 1920, 1080);
BENCHMARK_CAPTURE(BM_Magnify, zoom4_1920x1080, 4, 1920, 1080);
BENCHMARK_CAPTURE(BM_Magnify, zoom8_1920x1080, 8, 1920, 1080);
// A view that is no multiple of the zoom ends in part of a block.
BENCHMARK_CAPTURE(BM_Magnify, zoom8_1919x1079, 8, 1919, 1079);
BENCHMARK_CAPTURE(BM_Memcpy, 1920x1080, 1920, 1080);
// The pixel grid is drawn as the picture is made: compare each pair.
BENCHMARK_CAPTURE(BM_Magnify, zoom4_2400x1900, 4, 2400, 1900);
// Only the rows that pass Grid::Shown draw the grid; the others take the default, Hidden.
BENCHMARK_CAPTURE(BM_Magnify, zoom4_2400x1900_grid, 4, 2400, 1900, vistrel::core::Grid::Shown);
BENCHMARK_CAPTURE(BM_Magnify, zoom8_2400x1900, 8, 2400, 1900);
BENCHMARK_CAPTURE(BM_Magnify, zoom8_2400x1900_grid, 8, 2400, 1900, vistrel::core::Grid::Shown);

BENCHMARK_MAIN();
