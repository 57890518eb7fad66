#include "platform/program_icon.h"

namespace vistrel::platform {

// The icon is the executable's own icon resource, IDI_ICON1 (data/vistrel.rc). Qt's Windows
// platform gives it to every window class it registers, and the title bar, the task bar and
// Alt+Tab take it from the class; Explorer shows the same icon for the file.
void set_program_icon(QApplication&) {}

}  // namespace vistrel::platform
