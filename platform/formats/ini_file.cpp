#include "platform/formats/ini_file.h"

#include "platform/file_system.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace vistrel::platform {

namespace {

constexpr std::size_t kMaxValueLength = 2047;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::size_t skip_blanks(std::string_view text, std::size_t from, std::size_t to)
{
    while (from < to && is_blank(text[from])) {
        ++from;
    }
    return from;
}

std::size_t trim_blanks_back(std::string_view text, std::size_t from, std::size_t to)
{
    while (to > from && is_blank(text[to - 1])) {
        --to;
    }
    return to;
}

char ascii_lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

// One line of the file as byte offsets into the whole text, so that a write can splice new
// bytes in and leave every other byte of the file as it was.
struct Line {
    enum class Kind { Other, Section, Key };

    Kind kind = Kind::Other;
    std::size_t end = 0;    // end of the content, before the line break
    std::size_t next = 0;   // start of the next line
    bool has_break = true;  // false for a last line that ends the file without a line feed
    std::string_view name;  // section or key name, blanks trimmed
    std::size_t after_equals = 0;
    std::size_t value_begin = 0;  // after the blanks that follow the equals sign
    std::size_t value_end = 0;
};

Line parse_line(std::string_view text, std::size_t begin)
{
    Line line;
    const std::size_t newline = text.find('\n', begin);
    line.has_break = newline != std::string_view::npos;
    line.next = newline == std::string_view::npos ? text.size() : newline + 1;
    line.end = newline == std::string_view::npos ? text.size() : newline;
    if (line.end > begin && text[line.end - 1] == '\r') {
        --line.end;
    }

    const std::size_t first = skip_blanks(text, begin, line.end);
    if (first == line.end || text[first] == ';') {
        return line;
    }
    if (text[first] == '[') {
        const std::size_t close = text.find(']', first);
        if (close == std::string_view::npos || close >= line.end) {
            return line;
        }
        const std::size_t name_begin = skip_blanks(text, first + 1, close);
        line.kind = Line::Kind::Section;
        line.name = text.substr(name_begin, trim_blanks_back(text, name_begin, close) - name_begin);
        return line;
    }
    const std::size_t equals = text.find('=', first);
    if (equals == std::string_view::npos || equals >= line.end) {
        return line;
    }
    line.kind = Line::Kind::Key;
    line.name = text.substr(first, trim_blanks_back(text, first, equals) - first);
    line.after_equals = equals + 1;
    line.value_begin = skip_blanks(text, line.after_equals, line.end);
    line.value_end = trim_blanks_back(text, line.value_begin, line.end);
    return line;
}

// Where a key of a section stands in the file. Only the first section of a name counts, and
// within it the first key of a name, as with the classic private-profile reader.
struct Lookup {
    std::optional<Line> section;
    std::optional<Line> key;
    Line last_of_section;  // the section's last key line, or its header when it has none
};

Lookup find_key(std::string_view text, std::string_view section, std::string_view key)
{
    Lookup lookup;
    std::size_t pos = text.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    while (pos < text.size()) {
        const Line line = parse_line(text, pos);
        pos = line.next;
        if (line.kind == Line::Kind::Section) {
            if (lookup.section) {
                break;
            }
            if (same_name(line.name, section)) {
                lookup.section = line;
                lookup.last_of_section = line;
            }
        } else if (line.kind == Line::Kind::Key && lookup.section) {
            lookup.last_of_section = line;
            if (same_name(line.name, key)) {
                lookup.key = line;
                break;
            }
        }
    }
    return lookup;
}

// The program writes about a hundred bytes. A larger file is not read at all: memory stays
// bounded, and a file cut short could end inside a value and give a wrong one.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

// Makes the missing folders above a file that is written for the first time, such as a new
// configuration folder; they are the user's own (0700), as configuration folders are.
bool make_directories(const std::filesystem::path& dir)
{
    std::error_code error;
    if (dir.empty() || std::filesystem::is_directory(dir, error)) {
        return true;
    }
    // A root that is not there (a missing drive) is its own parent: it is not made.
    const std::filesystem::path parent = dir.parent_path();
    if (parent == dir || !make_directories(parent)) {
        return false;
    }
    return make_directory(dir);
}

// The file's own line break, or the system's for a file that has none yet.
std::string_view line_break_of(std::string_view text)
{
    const std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos) {
        return text_line_break();
    }
    return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

std::string with_value(std::string text, std::string_view section, std::string_view key,
                       std::string_view value)
{
    const Lookup lookup = find_key(text, section, key);
    const std::string_view line_break = line_break_of(text);
    const std::string key_line = std::string(key) + '=' + std::string(value);

    if (lookup.key) {
        // A tab before the old value goes with it: a number written after a tab would not read back.
        std::size_t begin = lookup.key->after_equals;
        while (begin < lookup.key->value_begin && text[begin] == ' ') {
            ++begin;
        }
        text.replace(begin, lookup.key->value_end - begin, value);
    } else if (lookup.section) {
        const Line& last = lookup.last_of_section;
        if (!last.has_break) {
            // After all of the last line, a carriage return it may end with included: the key
            // must start a line of its own.
            text.insert(last.next, std::string(line_break) + key_line);
        } else {
            text.insert(last.next, key_line + std::string(line_break));
        }
    } else {
        std::string addition;
        std::string_view body(text);
        if (body.starts_with(kUtf8Bom)) {
            body.remove_prefix(kUtf8Bom.size());
        }
        if (!body.empty()) {
            if (!body.ends_with('\n')) {
                addition += line_break;
            } else {
                body.remove_suffix(1);
            }
            const std::size_t last_break = body.rfind('\n');
            const std::string_view last_line =
                body.substr(last_break == std::string_view::npos ? 0 : last_break + 1);
            // Sections are set apart by a blank line.
            if (last_line.find_first_not_of(" \t\r") != std::string_view::npos) {
                addition += line_break;
            }
        }
        addition +=
            '[' + std::string(section) + ']' + std::string(line_break) + key_line + std::string(line_break);
        text += addition;
    }
    return text;
}

std::optional<std::int32_t> parse_decimal(std::string_view text)
{
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// One to eight significant digits, read as a 32-bit two's-complement number ("FFFFFFFF" is -1).
std::optional<std::int32_t> parse_hex(std::string_view digits)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    int significant = 0;
    for (const char c : digits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        if (significant > 0 || digit != 0) {
            ++significant;
        }
        if (significant > 8) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

bool breaks_line(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

enum class LeadingBlanks { Skipped, Kept };

// The value of a key, blanks at its end left out; nothing when the key is missing.
std::optional<std::string> read_value(const std::filesystem::path& path, std::string_view section,
                                      std::string_view key, LeadingBlanks leading)
{
    const FileContents file = read_regular_file(path, kMaxFileSize);
    if (file.state != FileContents::State::Read) {
        return std::nullopt;
    }
    const Lookup lookup = find_key(file.bytes, section, key);
    if (!lookup.key) {
        return std::nullopt;
    }
    const std::size_t begin =
        leading == LeadingBlanks::Skipped ? lookup.key->value_begin : lookup.key->after_equals;
    return file.bytes.substr(begin, std::min(lookup.key->value_end - begin, kMaxValueLength));
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : m_path(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const
{
    return read_value(m_path, section, key, LeadingBlanks::Skipped).value_or(std::string(default_value));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t default_value) const
{
    // The number's own rules say what may stand before it: spaces, but not a tab.
    const std::optional<std::string> text = read_value(m_path, section, key, LeadingBlanks::Kept);
    return text ? profile_string_to_int(*text, default_value) : default_value;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    write(section, key, value, NewFileAccess::owner_only);
}

void IniFile::WriteSecret(std::string_view section, std::string_view key, std::string_view value)
{
    if (breaks_line(value)) {
        write(section, key, "", NewFileAccess::secret);
        fail();
    }
    write(section, key, value, NewFileAccess::secret);
}

void IniFile::fail() const
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(m_path, error);
    throw IniWriteError("Unable to write to " + utf8_text(error ? m_path : full.lexically_normal()));
}

void IniFile::write(std::string_view section, std::string_view key, std::string_view value,
                    NewFileAccess access)
{
    if (breaks_line(section) || breaks_line(key) || breaks_line(value)) {
        return;
    }
    // A file that exists but cannot be read whole must not be replaced by one holding only this
    // key: that would destroy whatever the user keeps in it.
    FileContents current = read_regular_file(m_path, kMaxFileSize);
    if (current.state == FileContents::State::Unreadable) {
        fail();
    }
    const std::string bytes = with_value(std::move(current.bytes), section, key, value);

    // The new contents go to a temporary file beside the target, which then replaces it in one
    // rename: a failed write leaves the old file whole.
    if (!make_directories(m_path.parent_path()) ||
        replace_file(m_path, bytes, access) != ReplaceResult::Done) {
        fail();
    }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

std::int32_t profile_string_to_int(std::string_view text, std::int32_t default_value)
{
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    std::optional<std::int32_t> value;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        value = parse_hex(text.substr(1));
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        value = parse_hex(text.substr(2));
    } else {
        value = parse_decimal(text);
    }
    return value.value_or(default_value);
}

}  // namespace vistrel::platform
