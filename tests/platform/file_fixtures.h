#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/fsuid.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vistrel::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir final {
public:
    TempDir()
    {
        std::string name = (std::filesystem::temp_directory_path() / "vistrel-platform-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) {
            throw std::filesystem::filesystem_error("mkdtemp",
                                                    std::error_code(errno, std::generic_category()));
        }
        m_path = name;
        // Searchable by everyone, so a test can act as another user inside it.
        std::filesystem::permissions(m_path, std::filesystem::perms(0755));
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
            if (entry.is_directory(ignored)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(m_path, ignored);
    }

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::size_t entry_count(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Takes away root's bypass of file permission checks for as long as it lives: for root the
// filesystem user id becomes an unprivileged one, for this thread only. Others keep their own.
class WithoutRootBypass final {
public:
    WithoutRootBypass()
    {
        if (::geteuid() == 0) {
            ::setfsuid(nobody);
            m_dropped_root = true;
        }
    }
    WithoutRootBypass(const WithoutRootBypass&) = delete;
    WithoutRootBypass& operator=(const WithoutRootBypass&) = delete;
    ~WithoutRootBypass()
    {
        if (m_dropped_root) {
            ::setfsuid(0);
        }
    }

    // False when the system would not let root give up its bypass; the test cannot run then.
    [[nodiscard]] bool effective() const
    {
        return !m_dropped_root || ::setfsuid(static_cast<uid_t>(-1)) == nobody;
    }

private:
    static constexpr uid_t nobody = 65534;
    bool m_dropped_root = false;
};

// Makes a directory read-only for as long as it lives, for root too.
class ReadOnlyDirectory final {
public:
    explicit ReadOnlyDirectory(std::filesystem::path dir) : m_dir(std::move(dir))
    {
        std::filesystem::permissions(m_dir, std::filesystem::perms(0555));
        m_without_bypass.emplace();
    }
    ReadOnlyDirectory(const ReadOnlyDirectory&) = delete;
    ReadOnlyDirectory& operator=(const ReadOnlyDirectory&) = delete;
    ~ReadOnlyDirectory()
    {
        m_without_bypass.reset();
        std::error_code ignored;
        std::filesystem::permissions(m_dir, std::filesystem::perms(0755), ignored);
    }

    [[nodiscard]] bool effective() const { return m_without_bypass->effective(); }

private:
    std::filesystem::path m_dir;
    std::optional<WithoutRootBypass> m_without_bypass;
};

// The message of the `Error` that `action` throws, or "" when it throws none.
template <typename Error, typename Action> std::string error_message(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

}  // namespace vistrel::test
