// Writes the Windows icon (vistrel.ico) from the program's drawing, rendered the way the window
// icon is on Linux. The Windows build compiles it into the executable through vistrel.rc; it is
// kept in the sources because that build has no SVG renderer. Run by the target windows-icon.
//   windows_icon DRAWING.svg OUTPUT.ico
#include "platform/svg_icon.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <cstdint>
#include <cstdio>

namespace {

void put_u16(QByteArray& out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void put_u32(QByteArray& out, std::uint32_t value)
{
    put_u16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

// One icon image as Windows reads it: a BITMAPINFOHEADER of twice the height, the colour rows
// bottom-up as 32-bit BGRA with straight alpha, then the AND mask (one bit a pixel, rows padded
// to four bytes), set where the pixel is fully transparent.
QByteArray icon_image(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int size = image.width();
    QByteArray out;
    put_u32(out, 40);
    put_u32(out, static_cast<std::uint32_t>(size));
    put_u32(out, static_cast<std::uint32_t>(size * 2));
    put_u16(out, 1);
    put_u16(out, 32);
    for (int field = 0; field < 6; ++field) {
        put_u32(out, 0);
    }
    for (int y = size - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            put_u32(out, line[x]);  // ARGB32 is BGRA in memory order, little-endian
        }
    }
    const int mask_row = (size + 31) / 32 * 4;
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(mask_row, '\0');
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) {
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.append(row);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DRAWING.svg OUTPUT.ico\n", argv[0]);
        return 2;
    }
    const QIcon icon = vistrel::platform::icon_from_svg(QString::fromLocal8Bit(argv[1]));
    if (icon.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s as SVG\n", argv[0], argv[1]);
        return 1;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128};
    constexpr std::uint16_t count = std::size(sizes);
    QByteArray directory;
    QByteArray images;
    put_u16(directory, 0);
    put_u16(directory, 1);  // an icon, not a cursor
    put_u16(directory, count);
    std::uint32_t offset = 6 + 16 * count;
    for (const int size : sizes) {
        const QByteArray image = icon_image(icon.pixmap(size).toImage());
        directory.append(static_cast<char>(size));
        directory.append(static_cast<char>(size));
        directory.append('\0');  // no palette
        directory.append('\0');
        put_u16(directory, 1);  // planes
        put_u16(directory, 32);
        put_u32(directory, static_cast<std::uint32_t>(image.size()));
        put_u32(directory, offset);
        offset += static_cast<std::uint32_t>(image.size());
        images.append(image);
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(directory + images) != offset) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
