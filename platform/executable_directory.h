#pragma once

#include <string>

namespace vistrel::platform {

// The directory of the running executable, from the running module's real path, without a
// trailing separator.
[[nodiscard]] std::string executable_directory();

}  // namespace vistrel::platform
