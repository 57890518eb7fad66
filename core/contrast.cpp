#include "core/contrast.h"

#include <algorithm>
#include <cmath>

namespace vistrel::core {

double relative_luminance(ColorRef colour)
{
    return 0.2126 * linear_channel(colour & 0xFFu) + 0.7152 * linear_channel(colour >> 8 & 0xFFu) +
           0.0722 * linear_channel(colour >> 16 & 0xFFu);
}

double contrast_ratio(ColorRef a, ColorRef b)
{
    const double first = relative_luminance(a);
    const double second = relative_luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

ContrastLevel contrast_level(double ratio)
{
    if (ratio >= 7.0) {
        return ContrastLevel::Aaa;
    }
    if (ratio >= 4.5) {
        return ContrastLevel::Aa;
    }
    if (ratio >= 3.0) {
        return ContrastLevel::AaLarge;
    }
    return ContrastLevel::Fail;
}

ShortText contrast_text(ColorRef live, ColorRef held)
{
    const double ratio = contrast_ratio(live, held);
    // Cut, not rounded: the level goes by the exact ratio, and a figure rounded up to a threshold
    // (4.498 to "4.50") would claim a level the ratio does not reach.
    const auto hundredths = static_cast<long long>(std::floor(ratio * 100.0));
    ShortText text;
    text.append_int(hundredths / 100);
    text.append(".");
    const int decimals = static_cast<int>(hundredths % 100);
    const char digits[] = {static_cast<char>('0' + decimals / 10), static_cast<char>('0' + decimals % 10)};
    text.append({digits, 2});
    text.append(":1 ");
    switch (contrast_level(ratio)) {
    case ContrastLevel::Aaa:
        text.append("AAA");
        break;
    case ContrastLevel::Aa:
        text.append("AA");
        break;
    case ContrastLevel::AaLarge:
        text.append("AA large");
        break;
    case ContrastLevel::Fail:
        text.append("fail");
        break;
    }
    return text;
}

ShortText readout_text(ColorRef live, ColorFormat format, std::optional<ColorRef> held)
{
    // No contrast is known where nothing was read.
    if (held && live != kNoColor) {
        return contrast_text(live, *held);
    }
    return colour_text(live, format);
}

}  // namespace vistrel::core
