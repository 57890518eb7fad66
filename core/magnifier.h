#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vistrel::core {

// Screen coordinates (whole desktop, may be negative) or view coordinates (origin at the
// view's top-left), always whole pixels; each function says which it takes.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The platform's 32-bit colour reference: red in the lowest byte, then green, then blue.
using ColorRef = std::uint32_t;
inline constexpr ColorRef kNoColor = 0xFFFFFFFFu;

// The magnifier's module state. The two "first" flags start true as data and are only ever cleared.
struct MagnifierState {
    std::int32_t zoom_factor = 0;
    std::int32_t src_width = 0;
    std::int32_t src_height = 0;
    bool first_tick = true;
    bool first_activate = true;
    bool hide_border_at_start = false;
};

// Capture size in screen pixels for a view of `view` device pixels: each side div zoom.
[[nodiscard]] Size capture_size(Size view, int zoom_factor);

// Top-left of the capture rectangle (screen pixels) centred on the pointer.
[[nodiscard]] Point capture_origin(Point pointer, Size capture);

// The capture rectangle (screen pixels) for the pointer and capture size.
[[nodiscard]] Rect capture_rect(Point pointer, Size capture);

// Top-left corners of the crosshair arms in view pixels: the vertical arm is 2×20, the horizontal 20×2.
struct CrosshairPlacement {
    Point vertical_arm;
    Point horizontal_arm;
    friend bool operator==(const CrosshairPlacement&, const CrosshairPlacement&) = default;
};
inline constexpr Size kVerticalArmSize{2, 20};
inline constexpr Size kHorizontalArmSize{20, 2};
[[nodiscard]] CrosshairPlacement crosshair_placement(Size view);

// A short text held in place, so a refresh tick can build its caption without allocating.
class ShortText {
public:
    static constexpr std::size_t kCapacity = 40;
    void append(std::string_view part);
    void append_int(std::int64_t value);
    [[nodiscard]] std::string_view view() const { return {m_chars.data(), m_size}; }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }

private:
    std::array<char, kCapacity> m_chars{};
    std::size_t m_size = 0;
};

// "X:<x> Y:<y>" for a pointer in screen pixels.
[[nodiscard]] ShortText position_text(Point pointer);

// "R:<r> G:<g> B:<b>" from a colour reference.
[[nodiscard]] ShortText colour_text(ColorRef colour);

// What one refresh tick does after reading the pointer. A locked view does nothing further.
struct RefreshPlan {
    bool refresh = false;
    Rect capture;       // screen pixels
    Size stretch_to;    // view pixels: the whole view
    ShortText caption;  // position text for the window caption
    bool read_colour = false;
    Point colour_at;  // screen pixels
};
[[nodiscard]] RefreshPlan plan_refresh(bool locked, Point pointer, Size view, int zoom_factor,
                                       bool readout_shown);

// Refresh rates: one table gives each rate's interval.
enum class Rate { Slow, Medium, Fast };
struct RateEntry {
    Rate rate;
    int interval_ms;
};
inline constexpr std::array<RateEntry, 3> kRates{{
    {Rate::Slow, 300},
    {Rate::Medium, 100},
    {Rate::Fast, 55},
}};
[[nodiscard]] int interval_of(Rate rate);

}  // namespace vistrel::core
