/*
 * Composes the version and licence texts, the former from strings fixed at compile time.
 */
#include "platform/version.h"

#include "vistrel_commit.h"

namespace vistrel::platform {

std::string version_line()
{
    // The compiler joins adjacent literals, so VISTREL_VERSION must itself be a string literal.
    std::string line = "Vistrel " VISTREL_VERSION;
    if (const std::string commit = VISTREL_COMMIT; !commit.empty()) {
        line += " (commit " + commit + ")";
    }
    return line;
}

std::string licence_notice()
{
    return "Free software under the GNU General Public License, version 3 or any later version:\n"
           "https://www.gnu.org/licenses/gpl-3.0.html. There is no warranty.";
}

}  // namespace vistrel::platform
