#pragma once

#include "core/geometry.h"

#include <QImage>

#include <span>

namespace vistrel::ui {

// The picture with marks (rectangles in its pixels) drawn over it, dotted black and white (black
// where x + y is even), which shows on light and dark pixels alike: the same way the display draws
// them when it shows the view itself.
[[nodiscard]] QImage with_marks(const QImage& picture, std::span<const core::Rect> marks);

}  // namespace vistrel::ui
