#include "core/geometry.h"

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

CrosshairPlacement crosshair_placement(Size view)
{
    const int centre_x = view.width / 2;
    const int centre_y = view.height / 2;
    return {
        .vertical_arm = {centre_x - kVerticalArmSize.width / 2, centre_y - kVerticalArmSize.height / 2},
        .horizontal_arm = {centre_x - kHorizontalArmSize.width / 2, centre_y - kHorizontalArmSize.height / 2},
    };
}

}  // namespace vistrel::core
