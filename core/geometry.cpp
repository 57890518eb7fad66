#include "core/geometry.h"

#include <cmath>

namespace vistrel::core {

Size capture_size(Size view, int zoom_factor)
{
    // The zoom is 0 until the main window sets it; nothing is captured before then.
    if (zoom_factor <= 0) {
        return {};
    }
    const auto blocks = [zoom_factor](int length) {
        return length <= 0 ? 0 : (length - 1) / zoom_factor + 1;
    };
    return {blocks(view.width), blocks(view.height)};
}

Point capture_origin(Point pointer, Size view, int zoom_factor)
{
    if (zoom_factor <= 0) {
        return pointer;
    }
    return {pointer.x - view.width / 2 / zoom_factor, pointer.y - view.height / 2 / zoom_factor};
}

Rect capture_rect(Point pointer, Size view, int zoom_factor)
{
    return {capture_origin(pointer, view, zoom_factor), capture_size(view, zoom_factor)};
}

CrosshairPlacement crosshair_placement(Size view, double device_pixel_ratio)
{
    // The logical pixel that holds the centre device pixel; the tolerance keeps a device pixel
    // that starts exactly on a logical one from falling into the one before.
    const auto logical = [device_pixel_ratio](int device) {
        return static_cast<int>(std::floor(device / device_pixel_ratio + 1e-9));
    };
    const int centre_x = logical(view.width / 2);
    const int centre_y = logical(view.height / 2);
    return {
        .vertical_arm = {centre_x - kVerticalArmSize.width / 2, centre_y - kVerticalArmSize.height / 2},
        .horizontal_arm = {centre_x - kHorizontalArmSize.width / 2, centre_y - kHorizontalArmSize.height / 2},
    };
}

}  // namespace vistrel::core
