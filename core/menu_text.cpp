/*
 * Copies the caption character by character; each '&' is skipped and its successor taken
 * literally, so "A&&B&" becomes "A&B".
 */
#include "core/menu_text.h"

namespace vistrel::core {

std::string strip_accelerators(std::string_view caption)
{
    std::string text;
    text.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            ++i;
            if (i == caption.size()) {
                break;
            }
        }
        text += caption[i];
    }
    return text;
}

}  // namespace vistrel::core
