#pragma once

#include "core/geometry.h"

namespace vistrel::core {

// The arrow keys move the pointer by whole screen pixels: one, or ten with Shift.
enum class StepDirection { Left, Right, Up, Down };
inline constexpr int kFineStep = 1;
inline constexpr int kCoarseStep = 10;

// Where one step takes the pointer (screen pixels). The display keeps the result on the desktop.
[[nodiscard]] Point step_pointer(Point pointer, StepDirection direction, bool coarse);

}  // namespace vistrel::core
