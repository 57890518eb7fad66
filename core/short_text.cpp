/*
 * Appends into a fixed buffer and cuts off whatever does not fit; integers take the same path, so
 * a number at the end can lose digits.
 */
#include "core/short_text.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <limits>

namespace vistrel::core {

void ShortText::append(std::string_view part)
{
    const std::size_t count = std::min(part.size(), kCapacity - m_size);
    std::copy_n(part.data(), count, m_chars.data() + m_size);
    m_size += count;
}

void ShortText::append_int(std::int64_t value)
{
    // digits10 is 18 here, while the longest value has 19 digits and a minus sign.
    std::array<char, std::numeric_limits<std::int64_t>::digits10 + 2> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    assert(result.ec == std::errc{});
    append({digits.data(), result.ptr});
}

}  // namespace vistrel::core
