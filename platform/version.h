#pragma once

#include <string>

namespace vistrel::platform {

// "Vistrel 1.0", and when built from a checkout the commit too: "Vistrel 1.0 (commit 6ea873a1b2c3)".
[[nodiscard]] std::string version_line();

// The licence in two lines, for --help, --version and the About box.
[[nodiscard]] std::string licence_notice();

}  // namespace vistrel::platform
