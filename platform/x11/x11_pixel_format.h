#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vistrel::platform {

// How an X server lays out the pixels of a ZPixmap image (pixel size, row padding, byte order and
// the TrueColor channel masks), and the conversion of such images to 0xFFRRGGBB.
class X11PixelFormat final {
public:
    enum class ByteOrder { lsb_first, msb_first };

    struct Masks {
        std::uint32_t red = 0;
        std::uint32_t green = 0;
        std::uint32_t blue = 0;
    };

    // Throws DisplayError for pixel sizes other than 8, 16, 24 and 32 bits.
    X11PixelFormat(int bits_per_pixel, int scanline_pad, ByteOrder byte_order, Masks masks);

    [[nodiscard]] int bits_per_pixel() const { return m_bits_per_pixel; }

    // Whether a pixel is a 32-bit 0x??RRGGBB word in this machine's byte order, as bitmaps hold it.
    [[nodiscard]] bool is_native_xrgb() const { return m_native_xrgb; }

    // Bytes from one row to the next in an image `width` pixels wide.
    [[nodiscard]] std::size_t row_bytes(int width) const;

    [[nodiscard]] std::uint32_t to_rgb(const std::uint8_t* pixel) const;

    // Converts a width × height image whose rows start `source_row_bytes` apart into 0xFFRRGGBB rows
    // `target_stride` pixels apart. Source and target may share memory as long as no target row
    // starts before its source row: the image is converted from its last pixel backwards, so an
    // image fetched to the start of a buffer can be moved into its place further on.
    void convert_image(const std::uint8_t* source, std::size_t source_row_bytes, std::uint32_t* target,
                       std::ptrdiff_t target_stride, int width, int height) const;

    // Writes the pixel of a 0xFFRRGGBB colour the way to_rgb() reads one: each 8-bit channel on top
    // of the format's channel, any lower bits zero, so that a colour read from a pixel whose lower
    // bits are zero gives that same pixel back.
    void store_rgb(std::uint32_t rgb, std::uint8_t* pixel) const;

    // Converts a width × height image of 0xFFRRGGBB rows `source_stride` pixels apart into this
    // format, rows `target_row_bytes` apart.
    void convert_from_rgb(const std::uint32_t* source, std::ptrdiff_t source_stride, std::uint8_t* target,
                          std::size_t target_row_bytes, int width, int height) const;

private:
    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        // Bits an 8-bit value loses in a narrower channel.
        int drop = 0;
        std::array<std::uint8_t, 256> to_8_bits{};
    };

    [[nodiscard]] static Channel make_channel(std::uint32_t mask);
    [[nodiscard]] std::uint32_t load(const std::uint8_t* pixel) const;

    int m_bits_per_pixel;
    int m_scanline_pad;
    ByteOrder m_byte_order;
    bool m_native_xrgb;
    Channel m_red;
    Channel m_green;
    Channel m_blue;
};

}  // namespace vistrel::platform
