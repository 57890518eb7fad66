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

}  // namespace vistrel::core
