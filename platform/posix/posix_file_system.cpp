#include "platform/file_system.h"

#include "platform/file_descriptor.h"

#include <QFile>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistrel::platform {

FileContents read_regular_file(const std::filesystem::path& path, std::size_t max_size)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        return {errno == ENOENT ? FileContents::State::Missing : FileContents::State::Unreadable, {}};
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uintmax_t>(status.st_size) > max_size) {
        return {};
    }
    // The size is only a hint: the file may grow while it is read, and some files report none.
    FileContents contents{FileContents::State::Read, {}};
    contents.bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 16384> chunk;
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        if (got == 0) {
            return contents;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 || contents.bytes.size() + static_cast<std::size_t>(got) > max_size) {
            return {};
        }
        contents.bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

bool make_directory(const std::filesystem::path& dir)
{
    std::error_code error;
    return ::mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && std::filesystem::is_directory(dir, error));
}

ReplaceResult replace_file(const std::filesystem::path& path, std::string_view bytes, NewFileAccess new_file)
{
    struct stat existing {};
    const bool replaces = ::stat(path.c_str(), &existing) == 0;
    // QSaveFile writes beside the target, gives the new file the old one's permissions and
    // renames it over the target on commit; a save file that is not committed is removed.
    QSaveFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return ReplaceResult::CannotCreate;
    }
    // The old mode exactly: QSaveFile adds its owner's write permission to it. Before the first
    // byte is written.
    const bool set_mode = replaces || new_file != NewFileAccess::usual;
    mode_t mode = replaces ? existing.st_mode & 07777 : S_IRUSR | S_IWUSR;
    if (new_file == NewFileAccess::secret) {
        mode &= ~static_cast<mode_t>(S_IRWXG | S_IRWXO);
    }
    if (set_mode && ::fchmod(file.handle(), mode) != 0) {
        return ReplaceResult::CannotCreate;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || ::fsync(file.handle()) != 0) {
        return ReplaceResult::WriteFailed;
    }
    return file.commit() ? ReplaceResult::Done : ReplaceResult::CannotCreate;
}

bool directory_writable(const std::filesystem::path& dir)
{
    // With the effective user's rights, which the write itself has; access() alone would ask
    // about the real user. Read-only file systems count as not writable.
    return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::filesystem::path application_data_directory()
{
    return {};
}

std::string_view text_line_break()
{
    return "\n";
}

}  // namespace vistrel::platform
