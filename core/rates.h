#pragma once

#include <array>
#include <cstdint>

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

// How long a change waits for the tick that shows it, `since_last_tick_ms` after the last tick:
// not at all once the interval has passed since, else the rest of it. The interval is the least
// time between two ticks, whatever wakes them.
[[nodiscard]] int wait_before_tick_ms(std::int64_t since_last_tick_ms, int interval_ms);

}  // namespace vistrel::core
