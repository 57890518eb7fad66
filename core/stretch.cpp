#include "core/stretch.h"

#include "core/colour.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

namespace vistrel::core {
namespace {

// Walks floor(i * src / dst) for i = 0, 1, 2, ... by whole and fractional steps, so the per-pixel
// loops need no division and no stored column map.
class IndexStepper {
public:
    IndexStepper(int src, int dst) : m_whole(src / dst), m_fraction(src % dst), m_dst(dst) {}

    [[nodiscard]] int index() const { return m_index; }

    void advance()
    {
        m_index += m_whole;
        m_remainder += m_fraction;
        if (m_remainder >= m_dst) {
            m_remainder -= m_dst;
            ++m_index;
        }
    }

private:
    int m_whole;
    std::int64_t m_fraction;
    std::int64_t m_dst;
    int m_index = 0;
    std::int64_t m_remainder = 0;
};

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

void replicate(const std::uint32_t* in, int count, int zoom, std::uint32_t* out)
{
    switch (zoom) {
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

void scale_row(const std::uint32_t* in, int src_width, std::uint32_t* out, int dst_width)
{
    if (src_width == dst_width) {
        std::memcpy(out, in, static_cast<std::size_t>(dst_width) * sizeof(std::uint32_t));
        return;
    }
    if (dst_width % src_width == 0) {
        replicate(in, src_width, dst_width / src_width, out);
        return;
    }
    IndexStepper column(src_width, dst_width);
    for (int x = 0; x < dst_width; ++x) {
        out[x] = in[column.index()];
        column.advance();
    }
}

}  // namespace

void stretch(ConstPixels source, Pixels destination)
{
    if (destination.width <= 0 || destination.height <= 0) {
        return;
    }
    assert(destination.data != nullptr && destination.stride >= destination.width);
    if (source.width <= 0 || source.height <= 0) {
        for (int y = 0; y < destination.height; ++y) {
            std::fill_n(destination.data + y * destination.stride, destination.width, kOpaqueBlack);
        }
        return;
    }
    assert(source.data != nullptr && source.stride >= source.width);

    // Destination rows that come from the same source row are consecutive, so each such row is
    // scaled once and then copied from the row just above it, which is still in cache.
    const auto row_bytes = static_cast<std::size_t>(destination.width) * sizeof(std::uint32_t);
    IndexStepper rows(source.height, destination.height);
    const std::uint32_t* previous = nullptr;
    int previous_source_row = -1;
    for (int y = 0; y < destination.height; ++y) {
        std::uint32_t* out = destination.data + y * destination.stride;
        if (rows.index() == previous_source_row) {
            std::memcpy(out, previous, row_bytes);
        } else {
            scale_row(source.data + rows.index() * source.stride, source.width, out, destination.width);
        }
        previous = out;
        previous_source_row = rows.index();
        rows.advance();
    }
}

}  // namespace vistrel::core
