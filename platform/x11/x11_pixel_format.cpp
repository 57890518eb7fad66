/*
 * Converts pixels between an X server's image layout and 0xFFRRGGBB words. The constructor checks
 * the layout and works out, once, a shift, a drop count and a lookup table for each colour mask;
 * the const methods then only read these. Reading assembles a raw pixel with load() and looks up
 * its channels, except in the native layout, where setting the top byte is enough. Writing shifts
 * each channel into place and stores the bytes in the server's order.
 */
#include "platform/x11/x11_pixel_format.h"

#include "platform/display.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace vistrel::platform {
namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Builds the value byte by byte, so neither the host's byte order nor the alignment of `pixel`
// matters: bytes 34 12 read lsb first give 0x1234.
template <int Bytes> std::uint32_t load_pixel(const std::uint8_t* pixel, bool msb_first)
{
    std::uint32_t value = 0;
    for (int i = 0; i < Bytes; ++i) {
        const int byte = msb_first ? i : Bytes - 1 - i;
        value = (value << 8) | pixel[byte];
    }
    return value;
}

// The reverse of load_pixel(): writes exactly `Bytes` bytes, so a neighbouring pixel or row
// padding stays untouched.
template <int Bytes> void store_pixel(std::uint32_t value, std::uint8_t* pixel, bool msb_first)
{
    for (int i = 0; i < Bytes; ++i) {
        const int byte = msb_first ? Bytes - 1 - i : i;
        pixel[byte] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Widens a channel of `bits` bits to 8 by repeating its bits, so that full intensity stays full.
std::uint8_t widen(unsigned value, int bits)
{
    // For 5 bits, 22 gives top = 0xB0, and 0xB0 >> 5 fills the low bits: 0xB5. `bits` must be 1 to
    // 8, since the loop would not advance on 0.
    const unsigned top = value << (8 - bits);
    unsigned widened = top;
    for (int shift = bits; shift < 8; shift += bits) {
        widened |= top >> shift;
    }
    return static_cast<std::uint8_t>(widened);
}

// Blocks of a fixed length, which the compiler turns into vector instructions even at -O2.
void set_opaque(std::uint32_t* pixels, int count)
{
    constexpr int kBlock = 16;
    int x = 0;
    for (; x + kBlock <= count; x += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            pixels[x + i] |= kOpaque;
        }
    }
    for (; x < count; ++x) {
        pixels[x] |= kOpaque;
    }
}

}  // namespace

X11PixelFormat::X11PixelFormat(int bits_per_pixel, int scanline_pad, ByteOrder byte_order, Masks masks)
    : m_bits_per_pixel(bits_per_pixel), m_scanline_pad(scanline_pad), m_byte_order(byte_order),
      m_red(make_channel(masks.red)), m_green(make_channel(masks.green)), m_blue(make_channel(masks.blue))
{
    const bool known_size =
        bits_per_pixel == 8 || bits_per_pixel == 16 || bits_per_pixel == 24 || bits_per_pixel == 32;
    // A wider padding could make a fetched row longer than its place in the capture bitmap, which
    // the in-place conversion relies on; no server pads rows to more than 32 bits.
    const bool known_pad = scanline_pad == 8 || scanline_pad == 16 || scanline_pad == 32;
    // load() and store_rgb() treat every size but 8, 16 and 24 as 32 bits, which holds only
    // because of this check.
    if (!known_size || !known_pad) {
        throw DisplayError("unsupported X pixel format: " + std::to_string(bits_per_pixel) +
                           " bits per pixel, rows padded to " + std::to_string(scanline_pad) + " bits");
    }
    const ByteOrder native =
        std::endian::native == std::endian::little ? ByteOrder::lsb_first : ByteOrder::msb_first;
    m_native_xrgb = bits_per_pixel == 32 && byte_order == native && masks.red == 0xFF0000u &&
                    masks.green == 0x00FF00u && masks.blue == 0x0000FFu;
}

X11PixelFormat::Channel X11PixelFormat::make_channel(std::uint32_t mask)
{
    Channel channel;
    channel.mask = mask;
    // An absent channel keeps its zeroed table, so it reads as 0 and, masked with 0, writes
    // nothing.
    if (mask == 0) {
        return channel;
    }
    int bits = std::popcount(mask);
    channel.shift = std::countr_zero(mask);
    channel.drop = std::max(8 - bits, 0);
    // Only the top 8 bits of a wider channel are kept: mask 0x3FF00000 has shift 20 and 10 bits,
    // which become shift 22 and 8 bits.
    if (bits > 8) {
        channel.shift += bits - 8;
        bits = 8;
    }
    for (unsigned value = 0; value < (1u << bits); ++value) {
        channel.to_8_bits[value] = widen(value, bits);
    }
    return channel;
}

std::size_t X11PixelFormat::row_bytes(int width) const
{
    const auto bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(m_bits_per_pixel);
    const auto pad = static_cast<std::size_t>(m_scanline_pad);
    // Rounds up to whole padding units: 5 pixels of 24 bits are 120 bits, padded to 32 they take
    // 128 bits, or 16 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

std::uint32_t X11PixelFormat::load(const std::uint8_t* pixel) const
{
    const bool msb = m_byte_order == ByteOrder::msb_first;
    switch (m_bits_per_pixel) {
    case 8:
        return pixel[0];
    case 16:
        return load_pixel<2>(pixel, msb);
    case 24:
        return load_pixel<3>(pixel, msb);
    default:
        return load_pixel<4>(pixel, msb);
    }
}

std::uint32_t X11PixelFormat::to_rgb(const std::uint8_t* pixel) const
{
    const std::uint32_t raw = load(pixel);
    if (m_native_xrgb) {
        return raw | kOpaque;
    }
    const auto channel = [raw](const Channel& c) -> std::uint32_t {
        // With red mask 0xF800, raw 0xB000 gives index 22 and so 0xB5.
        return c.to_8_bits[((raw & c.mask) >> c.shift) & 0xFFu];
    };
    return kOpaque | channel(m_red) << 16 | channel(m_green) << 8 | channel(m_blue);
}

void X11PixelFormat::convert_image(const std::uint8_t* source, std::size_t source_row_bytes,
                                   std::uint32_t* target, std::ptrdiff_t target_stride, int width,
                                   int height) const
{
    const auto pixel_bytes = static_cast<std::size_t>(m_bits_per_pixel / 8);
    for (int row = height - 1; row >= 0; --row) {
        const std::uint8_t* from = source + static_cast<std::size_t>(row) * source_row_bytes;
        std::uint32_t* to = target + row * target_stride;
        if (m_native_xrgb) {
            // The rows may overlap, hence memmove; a row already in its place needs only its top
            // bytes set.
            if (static_cast<const void*>(to) != from) {
                std::memmove(to, from, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
            }
            set_opaque(to, width);
            continue;
        }
        // Right to left, because a target pixel can be wider than its source: at 16 bits, writing
        // pixel x covers source pixels 2x and 2x + 1, which have been read by then.
        for (int x = width - 1; x >= 0; --x) {
            to[x] = to_rgb(from + static_cast<std::size_t>(x) * pixel_bytes);
        }
    }
}

void X11PixelFormat::store_rgb(std::uint32_t rgb, std::uint8_t* pixel) const
{
    const auto channel = [rgb](const Channel& c, int at) -> std::uint32_t {
        // Red 0xB5 for mask 0xF800 loses 3 bits to become 22, then moves up 11 to 0xB000.
        return ((rgb >> at & 0xFFu) >> c.drop << c.shift) & c.mask;
    };
    const std::uint32_t value = channel(m_red, 16) | channel(m_green, 8) | channel(m_blue, 0);
    const bool msb = m_byte_order == ByteOrder::msb_first;
    switch (m_bits_per_pixel) {
    case 8:
        store_pixel<1>(value, pixel, msb);
        break;
    case 16:
        store_pixel<2>(value, pixel, msb);
        break;
    case 24:
        store_pixel<3>(value, pixel, msb);
        break;
    default:
        store_pixel<4>(value, pixel, msb);
        break;
    }
}

// Has no shortcut for the native layout: there too store_rgb() writes each pixel, leaving its top
// byte zero rather than 0xFF.
void X11PixelFormat::convert_from_rgb(const std::uint32_t* source, std::ptrdiff_t source_stride,
                                      std::uint8_t* target, std::size_t target_row_bytes, int width,
                                      int height) const
{
    const auto pixel_bytes = static_cast<std::size_t>(m_bits_per_pixel / 8);
    for (int row = 0; row < height; ++row) {
        const std::uint32_t* from = source + row * source_stride;
        std::uint8_t* to = target + static_cast<std::size_t>(row) * target_row_bytes;
        for (int x = 0; x < width; ++x) {
            store_rgb(from[x], to + static_cast<std::size_t>(x) * pixel_bytes);
        }
    }
}

}  // namespace vistrel::platform
