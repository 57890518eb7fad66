/*
 * Asks the kernel for the running binary's path, and throws on failure.
 */
#include "platform/executable_directory.h"

namespace vistrel::platform {

std::filesystem::path executable_directory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

}  // namespace vistrel::platform
