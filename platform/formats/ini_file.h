#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vistrel::platform {

enum class NewFileAccess;

class IniWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A private-profile INI file: sections and keys match without regard to case, the first of
// duplicate keys wins, and every write reaches the disk at once while leaving the rest of the
// file (other sections, keys, comments, line order, line breaks) as it was; a new file gets the
// system's line breaks (CRLF on Windows). A write replaces the file
// atomically, so it is never left torn. Only a regular file of at most 1 MiB is read; anything
// else at the path (a FIFO, a device, a directory, a larger or unreadable file) reads as if
// every key were missing and is never replaced by a write.
class IniFile final {
public:
    explicit IniFile(std::filesystem::path path);

    // A missing key gives the default; a key present with an empty value reads as "".
    // Values longer than 2047 characters are cut there.
    [[nodiscard]] std::string ReadString(std::string_view section, std::string_view key,
                                         std::string_view default_value) const;

    // Decimal with optional sign, or hexadecimal after "$", "x", "X", "0x" or "0X" (one to
    // eight significant digits, 32-bit two's complement); spaces after the equals sign are
    // skipped, but not tabs; nothing may follow. Anything else, a missing key or an empty value
    // gives the default.
    [[nodiscard]] std::int32_t ReadInteger(std::string_view section, std::string_view key,
                                           std::int32_t default_value) const;

    // Makes the missing folders above the file, for its owner alone (0700), and a new file for
    // its owner alone too (0600): a settings file may hold a secret. An existing file keeps its
    // permissions. Throws IniWriteError("Unable to write to <full path>") and leaves the file as
    // it was when it cannot be written, or when it exists but cannot be read.
    // A section, key or value holding a line break (CR or LF) is not written and the file stays
    // as it was: the break would end the line early, and what follows it would read as lines of
    // its own, such as other keys.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // WriteString for a secret: the file is then its owner's alone, a file that was there losing
    // its group's and others' permissions (none are ever added). A value holding a line break
    // cannot be written: the key's old value is emptied instead, so that a secret it replaces is
    // never read again, and IniWriteError is thrown.
    void WriteSecret(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

private:
    void write(std::string_view section, std::string_view key, std::string_view value, NewFileAccess access);
    [[noreturn]] void fail() const;

    std::filesystem::path m_path;
};

// The integer conversion used by ReadInteger, on a value already read as text.
[[nodiscard]] std::int32_t profile_string_to_int(std::string_view text, std::int32_t default_value);

}  // namespace vistrel::platform
