#include "core/readout_text.h"

namespace vistrel::core {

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

}  // namespace vistrel::core
