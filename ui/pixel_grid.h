#pragma once

#include "core/geometry.h"

class QPainter;

namespace vistrel::ui {

// Draws the pixel grid over a view of `view` device pixels showing the screen at `zoom_factor`:
// a line one device pixel wide at each boundary between two blocks of the picture, dotted black
// and white so that it shows on light and dark pixels alike. Draws nothing below the grid's
// smallest zoom. `painter` paints on the view in its own (logical) coordinates.
void paint_pixel_grid(QPainter& painter, core::Size view, int zoom_factor);

}  // namespace vistrel::ui
