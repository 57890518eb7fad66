/*
 * Pins down the exact bytes the BMP writer produces and how saving to a path behaves. A small
 * image with known pixels goes through write_bmp into memory and is compared byte for byte with
 * headers and rows built by hand. Saving is checked through the file system: the result is loaded
 * back as a BMP by Qt, and the failure cases look at the error text and at what is left in the
 * directory.
 */
#include "platform/formats/bmp_writer.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <vector>

namespace vistrel::platform {
namespace {

using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// 3 × 2 with a distinct colour in every pixel, so swapped rows, columns or channels show.
QImage three_by_two()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0x10, 0x20, 0x30));
    image.setPixel(1, 0, qRgb(0x11, 0x21, 0x31));
    image.setPixel(2, 0, qRgb(0x12, 0x22, 0x32));
    image.setPixel(0, 1, qRgb(0xA0, 0xB0, 0xC0));
    image.setPixel(1, 1, qRgb(0xA1, 0xB1, 0xC1));
    image.setPixel(2, 1, qRgb(0xA2, 0xB2, 0xC2));
    return image;
}

// The bytes are copied out of the buffer, so the result stays valid after the buffer is gone.
std::vector<unsigned char> bmp_bytes(const QImage& image, int bits_per_pixel)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write_bmp(image, buffer, bits_per_pixel);
    return {buffer.data().begin(), buffer.data().end()};
}

// Builds the 54 bytes in front of the pixels: 14 of file header and 40 of info header. Width and
// height are fixed at 3 and 2, so the result fits three_by_two() alone, and file_size must already
// count the pixel data.
std::vector<unsigned char> headers(std::uint32_t file_size, std::uint16_t bits_per_pixel,
                                   std::uint32_t image_size)
{
    const auto le32 = [](std::uint32_t v) {
        return std::vector<unsigned char>{static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                          static_cast<unsigned char>(v >> 16),
                                          static_cast<unsigned char>(v >> 24)};
    };
    std::vector<unsigned char> out{'B', 'M'};
    const auto add = [&out](const std::vector<unsigned char>& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    add(le32(file_size));
    add({0, 0, 0, 0});  // reserved
    add(le32(54));      // pixel offset
    add(le32(40));      // info header size
    add(le32(3));       // width
    add(le32(2));       // height, positive: bottom-up
    add({1, 0});        // planes
    add({static_cast<unsigned char>(bits_per_pixel), 0});
    add(le32(0));  // BI_RGB
    add(le32(image_size));
    add(le32(0));
    add(le32(0));
    add(le32(0));
    add(le32(0));
    return out;
}

TEST(BmpWriter, TwentyFourBitRowsAreBottomUpBgrAndPaddedToFourBytes)
{
    // Three pixels of 3 bytes make 9, padded to 12 per row; two rows give 24 bytes.
    std::vector<unsigned char> expected = headers(54 + 24, 24, 24);
    const std::vector<unsigned char> pixels{
        0xC0, 0xB0, 0xA0, 0xC1, 0xB1, 0xA1, 0xC2, 0xB2, 0xA2, 0, 0, 0,  // bottom row, padded
        0x30, 0x20, 0x10, 0x31, 0x21, 0x11, 0x32, 0x22, 0x12, 0, 0, 0,
    };
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(bmp_bytes(three_by_two(), 24), expected);
}

TEST(BmpWriter, ThirtyTwoBitPixelsEndWithAZeroByte)
{
    // A row is 3 × 4 = 12 bytes and needs no padding, so both sizes equal those of the 24-bit
    // case.
    std::vector<unsigned char> expected = headers(54 + 24, 32, 24);
    const std::vector<unsigned char> pixels{
        0xC0, 0xB0, 0xA0, 0, 0xC1, 0xB1, 0xA1, 0, 0xC2, 0xB2, 0xA2, 0,
        0x30, 0x20, 0x10, 0, 0x31, 0x21, 0x11, 0, 0x32, 0x22, 0x12, 0,
    };
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(bmp_bytes(three_by_two(), 32), expected);
}

TEST(BmpWriter, SavedFileReplacesTheOldOneAndReadsBackEqual)
{
    TempDir dir;
    QImage image(37, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 7, y * 50, (x * y) % 256));
        }
    }

    const std::filesystem::path path = dir / "view.bmp";
    for (const int bits : {24, 32}) {
        // Written afresh for each depth, so the second round also replaces plain text and not the
        // first round's picture.
        write_bytes(path, "an older file, longer than nothing");
        save_bmp(image, QString::fromStdString(path.string()), bits);

        QImage loaded;
        ASSERT_TRUE(loaded.load(QString::fromStdString(path.string()), "BMP")) << bits;
        EXPECT_EQ(loaded.size(), image.size());
        EXPECT_EQ(loaded.convertToFormat(QImage::Format_RGB32), image) << bits;
        // A 24-bit row is 37 × 3 = 111 bytes, padded to 112, so the file has 54 + 112 × 5 = 614
        // bytes; at 32 bits it has 54 + 148 × 5 = 794.
        EXPECT_EQ(std::filesystem::file_size(path), 54 + ((37 * bits / 8 + 3) / 4 * 4) * 5u);
        EXPECT_EQ(test::entry_count(dir.path()), 1u);
    }
}

TEST(BmpWriter, UncreatableFileNamesThePathAsGiven)
{
    TempDir dir;
    const QString path = QString::fromStdString((dir / "no such folder" / "view.bmp").string());
    EXPECT_EQ(test::error_message<FileError>([&] { save_bmp(three_by_two(), path, 24); }),
              "Cannot create file " + path.toStdString());
}

TEST(BmpWriter, FailedSaveLeavesTheOldFileAsItWas)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "pictures");
    const std::filesystem::path path = dir / "pictures" / "view.bmp";
    write_bytes(path, "old picture");

    // The old picture must be in place before this line, because no entry can be added to the
    // directory while the lock lives.
    const test::ReadOnlyDirectory locked(dir / "pictures");
    if (!locked.effective()) {
        GTEST_SKIP() << "cannot take write access away from root here";
    }
    const QString name = QString::fromStdString(path.string());
    EXPECT_EQ(test::error_message<FileError>([&] { save_bmp(three_by_two(), name, 24); }),
              "Cannot create file " + name.toStdString());
    EXPECT_EQ(read_bytes(path), "old picture");
    EXPECT_EQ(test::entry_count(dir / "pictures"), 1u);
}

TEST(BmpWriter, WriteFailureIsAStreamWriteError)
{
    // On Linux this device opens normally and then fails writes as if the disk were full. Opening
    // it unbuffered makes the failure show at the write itself and not at a later flush.
    QFile full(QStringLiteral("/dev/full"));
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_EQ(test::error_message<FileError>([&] { write_bmp(three_by_two(), full, 24); }),
              "Stream write error");
}

}  // namespace
}  // namespace vistrel::platform
