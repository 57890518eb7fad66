/*
 * Looks up a rate's interval in the table and works out the rest of a wait, kept between zero and
 * the interval.
 */
#include "core/rates.h"

#include <algorithm>
#include <cassert>

namespace vistrel::core {

int interval_of(Rate rate)
{
    const auto entry = std::ranges::find(kRates, rate, &RateEntry::rate);
    assert(entry != kRates.end());
    return entry->interval_ms;
}

int wait_before_tick_ms(std::int64_t since_last_tick_ms, int interval_ms)
{
    // With an interval of 100, 30 ms elapsed gives 70, 250 gives 0 and a negative elapsed time
    // gives 100.
    return static_cast<int>(std::clamp<std::int64_t>(interval_ms - since_last_tick_ms, 0, interval_ms));
}

}  // namespace vistrel::core
