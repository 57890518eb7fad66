/*
 * Runs four functions behind the viewer's controls against tables of inputs and expected results:
 * colour to hex text, arrow key to pointer position, wheel travel to whole notches, and notches to
 * zoom factor. Each case is a single call that depends on no earlier one. Even the wheel's
 * unfinished travel is passed in as an argument and handed back in the result.
 */
#include "core/pointer_step.h"
#include "core/readout_text.h"
#include "core/zoom_steps.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>

namespace vistrel::core {
namespace {

TEST(ReadoutText, HexColourTextIsUpperCaseRedGreenBlue)
{
    struct Case {
        ColorRef colour;
        std::string_view expected;
    };
    // Red sits in the lowest byte, so 0x001199F4 reads F4, 99, 11. The top byte does not show in
    // the text: 0x7F010203 gives #030201.
    constexpr Case kCases[] = {
        {0x001199F4u, "#F49911"}, {0x00000000u, "#000000"}, {0x00FFFFFFu, "#FFFFFF"},
        {0x000A0B0Cu, "#0C0B0A"}, {0x00ABCDEFu, "#EFCDAB"}, {kNoColor, "#FFFFFF"},
        {0x7F010203u, "#030201"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        EXPECT_EQ(hex_colour_text(c.colour), c.expected);
    }
}

TEST(PointerStep, ArrowsMoveOneOrTenScreenPixels)
{
    struct Case {
        Point from;
        StepDirection direction;
        bool coarse;
        Point expected;
    };
    // Up lowers y. Nothing clamps at zero, since coordinates may be negative: a coarse step up
    // from y = -3 gives -13.
    constexpr Case kCases[] = {
        {{100, 80}, StepDirection::Left, false, {99, 80}},
        {{100, 80}, StepDirection::Right, false, {101, 80}},
        {{100, 80}, StepDirection::Up, false, {100, 79}},
        {{100, 80}, StepDirection::Down, false, {100, 81}},
        {{100, 80}, StepDirection::Left, true, {90, 80}},
        {{100, 80}, StepDirection::Right, true, {110, 80}},
        {{100, 80}, StepDirection::Up, true, {100, 70}},
        {{100, 80}, StepDirection::Down, true, {100, 90}},
        {{0, 0}, StepDirection::Left, false, {-1, 0}},
        {{-5, -3}, StepDirection::Up, true, {-5, -13}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.from.x << "," << c.from.y << " direction "
                                          << static_cast<int>(c.direction) << (c.coarse ? " coarse" : ""));
        EXPECT_EQ(step_pointer(c.from, c.direction, c.coarse), c.expected);
    }
}

TEST(ZoomSteps, NotchesStepThroughTheFactorsAndStopAtTheEnds)
{
    struct Case {
        int zoom;
        int notches;
        int expected;
    };
    // The factors are 1, 2, 4 and 8, so two notches from 1 give 4. INT_MAX and INT_MIN must stop
    // at the ends without overflowing. A zoom outside the list, such as 0 or 3, comes back
    // unchanged.
    constexpr Case kCases[] = {
        {1, 1, 2},  {2, 1, 4},  {4, 1, 8},       {8, 1, 8},       {8, -1, 4}, {4, -1, 2},
        {2, -1, 1}, {1, -1, 1}, {1, 2, 4},       {1, 3, 8},       {2, 5, 8},  {8, -3, 1},
        {4, -9, 1}, {4, 0, 4},  {1, INT_MAX, 8}, {8, INT_MIN, 1}, {0, 1, 0},  {3, -1, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.zoom << " by " << c.notches);
        EXPECT_EQ(next_zoom_factor(c.zoom, c.notches), c.expected);
    }
}

TEST(ZoomSteps, WheelActsOnWholeNotchesAndStartsAfreshWhenTurnedBack)
{
    struct Case {
        int pending;
        int delta;
        WheelTurn expected;
    };
    // Each result is whole notches of 120, then the travel left over: 90 + 60 = 150 gives one
    // notch and 30. A turn the other way drops the pending travel, so 100 then -30 leaves -30, not
    // 70. A delta of zero keeps it.
    constexpr Case kCases[] = {
        {0, 120, {1, 0}},       {0, -120, {-1, 0}},   {0, 240, {2, 0}},      {0, 30, {0, 30}},
        {90, 30, {1, 0}},       {90, 60, {1, 30}},    {-90, -45, {-1, -15}}, {0, 0, {0, 0}},
        {60, 0, {0, 60}},       {100, -30, {0, -30}}, {-100, 50, {0, 50}},   {-100, 120, {1, 0}},
        {119, -119, {0, -119}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.pending << " then " << c.delta);
        EXPECT_EQ(turn_wheel(c.pending, c.delta), c.expected);
    }
}

}  // namespace
}  // namespace vistrel::core
