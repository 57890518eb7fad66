/*
 * Lays out a QImage as BMP bytes in memory, then hands the finished buffer to a device or a file.
 * encode_bmp() serves both write_bmp() and save_bmp(), so an unsupported depth throws
 * std::invalid_argument before any output is touched. File output goes through save_file(), which
 * turns the results of replace_file() into FileError.
 */
#include "platform/formats/bmp_writer.h"

#include "platform/file_system.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <filesystem>

namespace vistrel::platform {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

// BMP fields are little-endian whatever the host's byte order.
void put_u16(QByteArray& out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void put_u32(QByteArray& out, std::uint32_t value)
{
    // Lowest byte first: 54 is written as 36 00 00 00 in hexadecimal.
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(static_cast<char>((value >> shift) & 0xFF));
    }
}

void put_i32(QByteArray& out, std::int32_t value)
{
    // The cast keeps the two's-complement bits, so negative values are stored correctly.
    put_u32(out, static_cast<std::uint32_t>(value));
}

QByteArray encode_bmp(const QImage& image, int bits_per_pixel)
{
    if (bits_per_pixel != 24 && bits_per_pixel != 32) {
        throw std::invalid_argument("BMP depth must be 24 or 32 bits per pixel");
    }

    // One fixed format lets the pixel loop read every scan line as QRgb, whatever the source image
    // used.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const auto width = static_cast<std::uint32_t>(rgb.width());
    const auto height = static_cast<std::uint32_t>(rgb.height());
    const std::uint32_t bytes_per_pixel = static_cast<std::uint32_t>(bits_per_pixel) / 8;
    // Rounds up to a multiple of four: 5 pixels at 24 bits take 15 bytes, and (15 + 3) / 4 * 4
    // gives 16.
    const std::uint32_t row_size = (width * bytes_per_pixel + 3) / 4 * 4;
    const std::uint32_t pixels_offset = kFileHeaderSize + kInfoHeaderSize;
    const std::uint32_t image_size = row_size * height;

    QByteArray out;
    out.reserve(static_cast<qsizetype>(pixels_offset + image_size));
    out.append("BM");
    put_u32(out, pixels_offset + image_size);
    put_u16(out, 0);
    put_u16(out, 0);
    // Pixels start at 14 + 40 = 54, right after the two headers.
    put_u32(out, pixels_offset);

    put_u32(out, kInfoHeaderSize);
    put_i32(out, rgb.width());
    put_i32(out, rgb.height());  // positive: rows stored bottom-up
    put_u16(out, 1);             // planes
    put_u16(out, static_cast<std::uint16_t>(bits_per_pixel));
    put_u32(out, 0);  // BI_RGB, uncompressed
    put_u32(out, image_size);
    put_i32(out, 0);  // pixels per metre, horizontal and vertical: not given
    put_i32(out, 0);
    put_u32(out, 0);  // colours used: no colour table
    put_u32(out, 0);  // important colours

    // Starts from the last row, to match the positive height in the header.
    for (int y = rgb.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        const qsizetype row_start = out.size();
        for (int x = 0; x < rgb.width(); ++x) {
            // BMP stores blue first, then green and red.
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
            if (bits_per_pixel == 32) {
                // The fourth byte is filler, not alpha.
                out.append('\0');
            }
        }
        // Pads with zeros up to row_size: one byte for 5 pixels at 24 bits, none at 32 bits.
        out.append(static_cast<qsizetype>(row_size) - (out.size() - row_start), '\0');
    }
    return out;
}

}  // namespace

void write_bmp(const QImage& image, QIODevice& device, int bits_per_pixel)
{
    const QByteArray bytes = encode_bmp(image, bits_per_pixel);
    // Catches both a short write and the -1 that QIODevice returns on an error.
    if (device.write(bytes) != bytes.size()) {
        throw FileError("Stream write error");
    }
}

void save_bmp(const QImage& image, const QString& path, int bits_per_pixel)
{
    const QByteArray bytes = encode_bmp(image, bits_per_pixel);
    // The view borrows from `bytes`, which must outlive the call.
    save_file(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void save_file(const QString& path, std::string_view bytes)
{
    // Building the path from UTF-16 keeps non-ASCII names intact, independent of the Windows ANSI
    // code page.
    switch (replace_file(std::filesystem::path(path.toStdU16String()), bytes)) {
    case ReplaceResult::Done:
        return;
    case ReplaceResult::WriteFailed:
        throw FileError("Stream write error");
    case ReplaceResult::CannotCreate:
        break;
    }
    throw FileError("Cannot create file " + path.toStdString());
}

}  // namespace vistrel::platform
