#pragma once

#include <string>
#include <string_view>

namespace vistrel::core {

// A menu caption as the user reads it: a lone '&' marks the next character as the item's
// accelerator and is dropped, "&&" stands for one '&'. Desktops may add such markers to any item,
// so a caption is read as data only through this.
[[nodiscard]] std::string strip_accelerators(std::string_view caption);

}  // namespace vistrel::core
