#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vistrel::core {

// A short text held in place, so a refresh tick can build its caption without allocating.
class ShortText {
public:
    static constexpr std::size_t kCapacity = 96;
    void append(std::string_view part);
    void append_int(std::int64_t value);
    [[nodiscard]] std::string_view view() const { return {m_chars.data(), m_size}; }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }

private:
    std::array<char, kCapacity> m_chars{};
    std::size_t m_size = 0;
};

}  // namespace vistrel::core
