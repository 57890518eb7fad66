#pragma once

#include <array>

namespace vistrel::core {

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
