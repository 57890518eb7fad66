#pragma once

#include <filesystem>

namespace vistrel::platform {

// The directory of the running executable, from the running module's full path.
[[nodiscard]] std::filesystem::path executable_directory();

}  // namespace vistrel::platform
