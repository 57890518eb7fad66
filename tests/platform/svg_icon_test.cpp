#include "platform/svg_icon.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace vistrel::platform {
namespace {

QString qt_path(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

TEST(SvgIcon, IsDrawnAtEachSizeFromTheDrawing)
{
    const test::TempDir dir;
    // Red on the left half, nothing on the right.
    test::write_bytes(dir / "half.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                                        R"(<rect width="5" height="10" fill="#ff0000"/></svg>)");
    const QIcon icon = icon_from_svg(qt_path(dir / "half.svg"));
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48}) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.pixel(size / 4, size / 2), qRgba(255, 0, 0, 255)) << size;
        EXPECT_EQ(qAlpha(image.pixel(size * 3 / 4, size / 2)), 0) << size;
    }
}

TEST(SvgIcon, NullWhenTheFileIsNoDrawing)
{
    const test::TempDir dir;
    test::write_bytes(dir / "text.svg", "not a drawing");
    EXPECT_TRUE(icon_from_svg(qt_path(dir / "text.svg")).isNull());
    EXPECT_TRUE(icon_from_svg(qt_path(dir / "missing.svg")).isNull());
}

TEST(SvgIcon, TheProgramsIconDrawsWithTransparentCorners)
{
    const QIcon icon = icon_from_svg(QStringLiteral(VISTREL_ICON_FILE));
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(64).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(32, 32)), 255);
}

// How far two pictures of one size differ: the largest difference of one channel of one pixel, and
// the mean over all channels of all pixels.
struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference result;
    long long total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d :
                 {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                result.largest = std::max(result.largest, std::abs(d));
                total += std::abs(d);
            }
        }
    }
    result.mean = static_cast<double>(total) / (4.0 * a.width() * a.height());
    return result;
}

// The Windows build has no SVG renderer and takes its icon from data/vistrel.ico: it must be the
// drawing, at every size it holds (remade by the target windows-icon). Qt releases smooth the edges
// a little differently, so an edge pixel may differ; a stale or wrong picture differs everywhere.
TEST(SvgIcon, TheWindowsIconIsTheDrawingAtEachSize)
{
    const QIcon drawing = icon_from_svg(QStringLiteral(VISTREL_ICON_FILE));
    QImageReader reader(QStringLiteral(VISTREL_WINDOWS_ICON_FILE), "ico");
    ASSERT_EQ(reader.imageCount(), 6) << reader.errorString().toStdString();
    QList<int> sizes;
    for (int index = 0; index < reader.imageCount(); ++index) {
        ASSERT_TRUE(reader.jumpToImage(index));
        const QImage stored = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(stored.width(), stored.height());
        sizes.append(stored.width());
        const QImage drawn = drawing.pixmap(stored.width()).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), stored.size());
        const Difference d = difference(stored, drawn);
        EXPECT_LE(d.mean, 2.0) << "size " << stored.width()
                               << ": run cmake --build build --target windows-icon";
        EXPECT_LE(d.largest, 96) << "size " << stored.width();
    }
    EXPECT_EQ(sizes, (QList<int>{16, 24, 32, 48, 64, 128}));
}

}  // namespace
}  // namespace vistrel::platform
