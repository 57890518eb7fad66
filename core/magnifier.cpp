/*
 * Works out what one magnifier refresh should do, without touching the screen. The pointer, view
 * size and zoom become a capture rectangle, which is packed with the caption and the readout
 * request into a plan for the caller to carry out. Captions are built in fixed storage inside the
 * text object, and refresh intervals come from a table lookup.
 */
#include "core/magnifier.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <limits>

namespace vistrel::core {

Size capture_size(Size view, int zoom_factor)
{
    // The zoom is 0 until the main window sets it; nothing is captured before then.
    if (zoom_factor <= 0) {
        return {};
    }
    // Division drops the remainder: a view 100 wide at zoom 8 captures 12 pixels.
    return {view.width / zoom_factor, view.height / zoom_factor};
}

Point capture_origin(Point pointer, Size capture)
{
    // With a capture 12 wide and the pointer at x 100, the origin is 94, so the pointer's pixel
    // has six columns to its left and five to its right.
    return {pointer.x - capture.width / 2, pointer.y - capture.height / 2};
}

Rect capture_rect(Point pointer, Size capture)
{
    return {capture_origin(pointer, capture), capture};
}

CrosshairPlacement crosshair_placement(Size view)
{
    // In a 200 by 100 view the arms start at (99, 40) and (90, 49), and both cover the 2 by 2
    // square from (99, 49).
    const int centre_x = view.width / 2;
    const int centre_y = view.height / 2;
    return {
        .vertical_arm = {centre_x - kVerticalArmSize.width / 2, centre_y - kVerticalArmSize.height / 2},
        .horizontal_arm = {centre_x - kHorizontalArmSize.width / 2, centre_y - kHorizontalArmSize.height / 2},
    };
}

void ShortText::append(std::string_view part)
{
    // Text past the capacity is cut silently. The size never exceeds kCapacity, so the subtraction
    // cannot wrap.
    const std::size_t count = std::min(part.size(), kCapacity - m_size);
    std::copy_n(part.data(), count, m_chars.data() + m_size);
    m_size += count;
}

void ShortText::append_int(std::int64_t value)
{
    // digits10 is 18 here; the two extra places hold a 19th digit and a minus sign, enough for the
    // lowest 64-bit value.
    std::array<char, std::numeric_limits<std::int64_t>::digits10 + 2> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    assert(result.ec == std::errc{});
    append({digits.data(), result.ptr});
}

ShortText position_text(Point pointer)
{
    ShortText text;
    text.append("X:");
    text.append_int(pointer.x);
    text.append(" Y:");
    text.append_int(pointer.y);
    return text;
}

ShortText colour_text(ColorRef colour)
{
    const auto component = [colour](int shift) {
        return static_cast<std::int64_t>((colour >> shift) & 0xFFu);
    };
    ShortText text;
    text.append("R:");
    text.append_int(component(0));
    text.append(" G:");
    text.append_int(component(8));
    text.append(" B:");
    text.append_int(component(16));
    return text;
}

RefreshPlan plan_refresh(bool locked, Point pointer, Size view, int zoom_factor, bool readout_shown)
{
    // A default plan has refresh false, which tells the caller to stop.
    if (locked) {
        return {};
    }
    return {
        .refresh = true,
        .capture = capture_rect(pointer, capture_size(view, zoom_factor)),
        .stretch_to = view,
        .caption = position_text(pointer),
        .read_colour = readout_shown,
        .colour_at = pointer,
    };
}

int interval_of(Rate rate)
{
    // Each rate needs an entry in kRates, since the result is dereferenced.
    const auto entry = std::ranges::find(kRates, rate, &RateEntry::rate);
    assert(entry != kRates.end());
    return entry->interval_ms;
}

}  // namespace vistrel::core
