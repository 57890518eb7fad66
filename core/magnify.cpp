#include "core/magnify.h"

#include "core/colour.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace vistrel::core {
namespace {

// A run of fixed length is filled and copied as one block, which the compiler turns into a
// broadcast and a few wide stores.
template <int Zoom> void replicate_fixed(const std::uint32_t* in, int count, std::uint32_t* out)
{
    for (int i = 0; i < count; ++i) {
        std::array<std::uint32_t, Zoom> run;
        run.fill(in[i]);
        std::memcpy(out, run.data(), sizeof run);
        out += Zoom;
    }
}

// Writes `count` whole blocks of `zoom` copies of each input pixel.
void replicate(const std::uint32_t* in, int count, int zoom, std::uint32_t* out)
{
    switch (zoom) {
    case 1:
        std::memcpy(out, in, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
        return;
    case 2:
        replicate_fixed<2>(in, count, out);
        return;
    case 4:
        replicate_fixed<4>(in, count, out);
        return;
    case 8:
        replicate_fixed<8>(in, count, out);
        return;
    default:
        for (int i = 0; i < count; ++i) {
            out = std::fill_n(out, zoom, in[i]);
        }
        return;
    }
}

// One destination row from one source row: whole blocks, then the part of a block at the right
// edge, then black where the source has no more pixels.
void magnify_row(const std::uint32_t* in, int source_width, int zoom, std::uint32_t* out, int width)
{
    const int whole = std::min(width / zoom, source_width);
    replicate(in, whole, zoom, out);
    int x = whole * zoom;
    if (whole < source_width && x < width) {
        const int part = std::min(zoom, width - x);
        std::fill_n(out + x, part, in[whole]);
        x += part;
    }
    std::fill(out + x, out + width, kOpaqueBlack);
}

}  // namespace

void magnify(ConstPixels source, int zoom, Pixels destination)
{
    if (destination.width <= 0 || destination.height <= 0) {
        return;
    }
    assert(destination.data != nullptr && destination.stride >= destination.width);
    const auto row_bytes = static_cast<std::size_t>(destination.width) * sizeof(std::uint32_t);
    const bool has_source = source.width > 0 && source.height > 0 && zoom > 0;
    assert(!has_source || (source.data != nullptr && source.stride >= source.width));

    // The rows of one block come from the same source row, so each such row is made once and
    // then copied from the row just above it, which is still in cache.
    const std::uint32_t* previous = nullptr;
    for (int y = 0; y < destination.height; ++y) {
        std::uint32_t* out = destination.data + y * destination.stride;
        const int source_row = has_source ? y / zoom : source.height;
        if (source_row >= source.height) {
            std::fill_n(out, destination.width, kOpaqueBlack);
            previous = nullptr;
        } else if (previous != nullptr && y % zoom != 0) {
            std::memcpy(out, previous, row_bytes);
        } else {
            magnify_row(source.data + source_row * source.stride, source.width, zoom, out, destination.width);
            previous = out;
        }
    }
}

}  // namespace vistrel::core
