#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vistrel::platform {

// The few file operations the settings file and the picture writer need, with one implementation
// per system (posix/, win32/): what each promises is the same everywhere.

struct FileContents {
    enum class State { Read, Missing, Unreadable };

    State state = State::Unreadable;
    std::string bytes;
};

// Reads the whole file when it is a regular file of at most `max_size` bytes. Anything else
// that exists (a FIFO, a device, a directory, a file too large or not readable) is unreadable.
[[nodiscard]] FileContents read_regular_file(const std::filesystem::path& path, std::size_t max_size);

// Makes one folder, for its owner alone (0700) where the system has such permissions. True when
// it was made or a folder is there already.
[[nodiscard]] bool make_directory(const std::filesystem::path& dir);

enum class ReplaceResult { Done, CannotCreate, WriteFailed };

// Who may read a file that replace_file() creates where none was: whoever the system's defaults
// let (the user's umask), or its owner alone (0600) for a file that may hold a secret. A file that
// now holds a secret is its owner's alone also when it replaces one: it keeps the old file's
// permissions but for its group's and others'. Windows files take what their folder passes on
// either way.
enum class NewFileAccess { usual, owner_only, secret };

// Puts `bytes` in place of the file at `path` in one step: they are written to a temporary file
// beside it and reach the disk before that file is renamed over the old one, so a failure at any
// step leaves the old file whole and no temporary file behind. On POSIX systems a replaced file
// keeps its permissions, never widened and narrowed only for a secret, and a new one gets
// `new_file`; on Windows the
// new file takes those its folder passes on, and a read-only file is not replaced. CannotCreate when
// the temporary file cannot be made or renamed, WriteFailed when the bytes do not all reach the disk.
[[nodiscard]] ReplaceResult replace_file(const std::filesystem::path& path, std::string_view bytes,
                                         NewFileAccess new_file = NewFileAccess::usual);

// Whether this user may create files in `dir` now, with the rights a write there would have.
[[nodiscard]] bool directory_writable(const std::filesystem::path& dir);

// The folder where the system keeps each user's program settings, when it has one of its own:
// %APPDATA% on Windows. Empty elsewhere (the XDG rules apply there) and when it is not an absolute path.
[[nodiscard]] std::filesystem::path application_data_directory();

// The line break of the system's text files: "\r\n" on Windows, "\n" elsewhere.
[[nodiscard]] std::string_view text_line_break();

// A path as UTF-8 text, for messages. On Windows a path is UTF-16, and its narrow string() would
// go through the ANSI code page and lose what it cannot represent.
[[nodiscard]] inline std::string utf8_text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace vistrel::platform
