#include "platform/svg_icon.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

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

// The Windows build has no SVG renderer and takes its icon from data/vistrel.ico: it must be the
// drawing, at every size it holds, as this program draws it (remade by the target windows-icon).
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
        EXPECT_EQ(stored, drawn) << "size " << stored.width()
                                 << ": run cmake --build build --target windows-icon";
    }
    EXPECT_EQ(sizes, (QList<int>{16, 24, 32, 48, 64, 128}));
}

}  // namespace
}  // namespace vistrel::platform
