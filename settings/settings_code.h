#pragma once

#include <string>
#include <string_view>

namespace vistrel::settings {

// The six options the settings code keeps, one character each. The defaults are the window's
// designed start state.
struct Options {
    bool crosshairs = false;
    bool always_on_top = true;
    int zoom_factor = 1;
    int interval_ms = 55;
    // The first letter of the border command's caption: 'H' ("Hide Border") while the border is
    // shown, 'S' ("Show Border") while it is hidden.
    char border_letter = 'H';
    bool menu_bar = true;
    friend bool operator==(const Options&, const Options&) = default;
};

// "0115H1" for the start state: crosshairs, always on top, the first digit of the zoom factor and
// of the refresh interval, the border letter, the menu bar.
[[nodiscard]] std::string encode_settings_code(const Options& options);

// The options a stored code restores. A character that is missing or not one the code uses leaves
// that option at its start state.
[[nodiscard]] Options decode_settings_code(std::string_view code);

}  // namespace vistrel::settings
