#include "core/geometry.h"

namespace vistrel::core {

Size capture_size(Size view, int zoom_factor)
{
    // The zoom is 0 until the main window sets it; nothing is captured before then.
    if (zoom_factor <= 0) {
        return {};
    }
    return {view.width / zoom_factor, view.height / zoom_factor};
}

Point capture_origin(Point pointer, Size capture)
{
    return {pointer.x - capture.width / 2, pointer.y - capture.height / 2};
}

Rect capture_rect(Point pointer, Size capture)
{
    return {capture_origin(pointer, capture), capture};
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
