#pragma once

#include <QImage>
#include <QString>

#include <stdexcept>
#include <string_view>

class QIODevice;

namespace vistrel::platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saves `image` as a Windows BMP: 14-byte file header, 40-byte BITMAPINFOHEADER, uncompressed,
// `bits_per_pixel` (24 or 32) per pixel, rows bottom-up and padded to four bytes. The file is
// written beside the target and renamed over it only when complete, so a failed save never
// destroys the file it was replacing. Throws FileError("Cannot create file <path>") when the
// file cannot be created and FileError("Stream write error") when writing fails part-way.
void save_bmp(const QImage& image, const QString& path, int bits_per_pixel);

// Puts `bytes` in place of the file at `path` the same way, with the same errors: for the other
// files the program saves, such as exported palettes.
void save_file(const QString& path, std::string_view bytes);

// The same BMP bytes written to an open device; throws FileError("Stream write error") when the
// device does not take them all.
void write_bmp(const QImage& image, QIODevice& device, int bits_per_pixel);

}  // namespace vistrel::platform
