#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::platform {

// What the command line asks of the program.
struct CommandLineRequest {
    enum class Action { Run, Help, Version, Misuse };

    Action action = Action::Run;
    std::string error;  // what is wrong with the command line, for Misuse
};

// Parses the arguments as the program received them, its own name first. Needs no application
// object and no display, so --help and --version answer anywhere.
[[nodiscard]] CommandLineRequest parse_command_line(const std::vector<std::string>& arguments);

[[nodiscard]] std::string usage_text();
[[nodiscard]] std::string version_text();

// Answers --help and --version on `out` (exit code 0) and a misuse with the usage on `err` (exit
// code 2); nothing when the program is to run.
[[nodiscard]] std::optional<int> answer_command_line(int argc, const char* const* argv, std::ostream& out,
                                                     std::ostream& err);

}  // namespace vistrel::platform
