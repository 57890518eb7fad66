/*
 * Moves one coordinate by the fine or coarse distance and keeps the other; no bounds are applied,
 * so the result may be negative.
 */
#include "core/pointer_step.h"

namespace vistrel::core {

Point step_pointer(Point pointer, StepDirection direction, bool coarse)
{
    const int distance = coarse ? kCoarseStep : kFineStep;
    switch (direction) {
    case StepDirection::Left:
        return {pointer.x - distance, pointer.y};
    case StepDirection::Right:
        return {pointer.x + distance, pointer.y};
    case StepDirection::Up:
        return {pointer.x, pointer.y - distance};
    case StepDirection::Down:
        return {pointer.x, pointer.y + distance};
    }
    // Reached only by a value outside the enumeration.
    return pointer;
}

}  // namespace vistrel::core
