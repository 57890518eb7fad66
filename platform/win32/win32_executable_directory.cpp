#include "platform/executable_directory.h"

#include <windows.h>

#include <string>
#include <system_error>

namespace vistrel::platform {

std::filesystem::path executable_directory()
{
    // A path may be longer than MAX_PATH; a name that did not fit comes back cut to the buffer's
    // size, so the buffer grows until the whole name fits.
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(),
                                    "GetModuleFileNameW");
        }
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace vistrel::platform
