#pragma once

class QApplication;

namespace vistrel::platform {

// Gives every window of the program its icon: in the title bar, the task bar and the window
// switcher.
void set_program_icon(QApplication& application);

}  // namespace vistrel::platform
