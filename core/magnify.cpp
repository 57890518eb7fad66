#include "core/magnify.h"

#include "core/colour.h"
#include "core/pixel_grid.h"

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

// One block of `Zoom` copies of a pixel with the grid's colour at its end, and the grid's own row
// under it, for a whole row of blocks: one grid colour per source pixel.
template <int Zoom>
void replicate_with_grid_fixed(const std::uint32_t* in, int count, std::uint32_t* out, std::uint32_t* line)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t colour = grid_colour(in[i]);
        std::array<std::uint32_t, Zoom> run;
        run.fill(in[i]);
        run.back() = colour;
        std::memcpy(out + i * Zoom, run.data(), sizeof run);
    }
    if (line == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        std::array<std::uint32_t, Zoom> run;
        run.fill(out[i * Zoom + Zoom - 1]);
        std::memcpy(line + i * Zoom, run.data(), sizeof run);
    }
}

void replicate_with_grid(const std::uint32_t* in, int count, int zoom, std::uint32_t* out,
                         std::uint32_t* line)
{
    switch (zoom) {
    case 4:
        replicate_with_grid_fixed<4>(in, count, out, line);
        return;
    case 8:
        replicate_with_grid_fixed<8>(in, count, out, line);
        return;
    default:
        for (int i = 0; i < count; ++i) {
            const std::uint32_t colour = grid_colour(in[i]);
            out = std::fill_n(out, zoom - 1, in[i]);
            *out++ = colour;
            if (line != nullptr) {
                line = std::fill_n(line, zoom, colour);
            }
        }
        return;
    }
}

// magnify_row with the grid's columns, and, unless `line` is null, the grid's row for the same
// blocks. Past the whole blocks (part of a block, black where the source ends) a pixel at a time.
void magnify_row_with_grid(const std::uint32_t* in, int source_width, int zoom, std::uint32_t* out,
                           std::uint32_t* line, int width)
{
    const int whole = std::min(width / zoom, source_width);
    replicate_with_grid(in, whole, zoom, out, line);
    for (int x = whole * zoom; x < width; ++x) {
        const std::uint32_t pixel = x / zoom < source_width ? in[x / zoom] : kOpaqueBlack;
        const std::uint32_t colour = grid_colour(pixel);
        out[x] = on_grid_line(x, zoom) ? colour : pixel;
        if (line != nullptr) {
            line[x] = colour;
        }
    }
}

}  // namespace

void magnify(ConstPixels source, int zoom, Pixels destination, Grid grid)
{
    if (destination.width <= 0 || destination.height <= 0) {
        return;
    }
    assert(destination.data != nullptr && destination.stride >= destination.width);
    const auto row_bytes = static_cast<std::size_t>(destination.width) * sizeof(std::uint32_t);
    const bool has_source = source.width > 0 && source.height > 0 && zoom > 0;
    assert(!has_source || (source.data != nullptr && source.stride >= source.width));
    const bool with_grid = grid == Grid::Shown && grid_shown(zoom);

    // A row of blocks at a time: its first row is made from the source row (and with the grid its
    // last row too, from the first row's grid columns), and the others are copies of the first,
    // still in cache.
    const int block_height = zoom > 0 ? zoom : destination.height;
    for (int top = 0; top < destination.height; top += block_height) {
        const int rows = std::min(block_height, destination.height - top);
        std::uint32_t* first = destination.data + top * destination.stride;
        std::uint32_t* line = with_grid && rows == zoom ? first + (zoom - 1) * destination.stride : nullptr;
        const int source_row = has_source ? top / zoom : source.height;
        if (source_row < source.height) {
            const std::uint32_t* in = source.data + source_row * source.stride;
            if (with_grid) {
                magnify_row_with_grid(in, source.width, zoom, first, line, destination.width);
            } else {
                magnify_row(in, source.width, zoom, first, destination.width);
            }
        } else if (with_grid) {
            magnify_row_with_grid(nullptr, 0, zoom, first, line, destination.width);
        } else {
            std::fill_n(first, destination.width, kOpaqueBlack);
        }
        for (int y = 1; y < rows; ++y) {
            std::uint32_t* out = first + y * destination.stride;
            if (out != line) {
                std::memcpy(out, first, row_bytes);
            }
        }
    }
}

}  // namespace vistrel::core
