/*
 * Resolves the /proc/self/exe link and drops the file name, throwing when it cannot.
 */
#include "platform/executable_directory.h"

#include <filesystem>

namespace vistrel::platform {

std::string executable_directory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

}  // namespace vistrel::platform
