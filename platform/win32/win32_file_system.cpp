#include "platform/file_system.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace vistrel::platform {

namespace {

// A C runtime file descriptor, closed when it goes; a negative one holds nothing. Opened
// without inheritance, so that no program started meanwhile keeps the file open.
class CrtFile final {
public:
    explicit CrtFile(int fd) : m_fd(fd) {}
    CrtFile(const CrtFile&) = delete;
    CrtFile& operator=(const CrtFile&) = delete;
    ~CrtFile()
    {
        if (m_fd >= 0) {
            ::_close(m_fd);
        }
    }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::_close(fd) == 0;
    }

private:
    int m_fd;
};

// A file removed when it goes unless released: the temporary file of a replacement that failed.
class RemovedUnlessReleased final {
public:
    explicit RemovedUnlessReleased(std::wstring path) : m_path(std::move(path)) {}
    RemovedUnlessReleased(const RemovedUnlessReleased&) = delete;
    RemovedUnlessReleased& operator=(const RemovedUnlessReleased&) = delete;
    ~RemovedUnlessReleased()
    {
        if (!m_path.empty()) {
            ::DeleteFileW(m_path.c_str());
        }
    }

    void release() { m_path.clear(); }

private:
    std::wstring m_path;
};

// A name beside `path` that no other process and no earlier call in this one uses.
std::wstring temporary_name(const std::filesystem::path& path, unsigned attempt)
{
    static unsigned counter = 0;
    return path.native() + L".vistrel-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"-" + std::to_wstring(attempt) + L".tmp";
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const unsigned chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(bytes.size());
        const int written = ::_write(fd, bytes.data(), chunk);
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

FileContents read_regular_file(const std::filesystem::path& path, std::size_t max_size)
{
    CrtFile file(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (file.get() < 0) {
        return {errno == ENOENT ? FileContents::State::Missing : FileContents::State::Unreadable, {}};
    }
    struct _stat64 status {};
    if (::_fstat64(file.get(), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG ||
        static_cast<std::uintmax_t>(status.st_size) > max_size) {
        return {};
    }
    FileContents contents{FileContents::State::Read, {}};
    contents.bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 16384> chunk;
    for (;;) {
        const int got = ::_read(file.get(), chunk.data(), static_cast<unsigned>(chunk.size()));
        if (got == 0) {
            return contents;
        }
        if (got < 0 || contents.bytes.size() + static_cast<std::size_t>(got) > max_size) {
            return {};
        }
        contents.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

bool make_directory(const std::filesystem::path& dir)
{
    // The folder takes the permissions its parent passes on, as folders on Windows do.
    std::error_code error;
    return ::_wmkdir(dir.c_str()) == 0 || (errno == EEXIST && std::filesystem::is_directory(dir, error));
}

ReplaceResult replace_file(const std::filesystem::path& path, std::string_view bytes, NewFileAccess)
{
    std::wstring temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = temporary_name(path, attempt);
        fd = ::_wopen(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                      _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return ReplaceResult::CannotCreate;
    }
    RemovedUnlessReleased removed(temporary);
    CrtFile file(fd);
    if (!write_all(file.get(), bytes) || ::_commit(file.get()) != 0 || !file.close()) {
        return ReplaceResult::WriteFailed;
    }
    // The old file's attributes and permissions stay with the old file: a read-only one is not
    // replaced, and the new one takes what its folder passes on.
    if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ReplaceResult::CannotCreate;
    }
    removed.release();
    return ReplaceResult::Done;
}

bool directory_writable(const std::filesystem::path& dir)
{
    // Windows answers "may I write here" only through its access lists, which a probe file asks
    // for real; it is gone when its handle closes.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path probe = temporary_name(dir / L"vistrel-probe", attempt);
        const HANDLE handle = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    return false;
}

std::filesystem::path application_data_directory()
{
    // The wide form, as a user's name may hold characters the ANSI code page has not.
    const wchar_t* value = ::_wgetenv(L"APPDATA");
    const std::filesystem::path folder =
        value == nullptr ? std::filesystem::path() : std::filesystem::path(value);
    return folder.is_absolute() ? folder : std::filesystem::path();
}

std::string_view text_line_break()
{
    return "\r\n";
}

}  // namespace vistrel::platform
