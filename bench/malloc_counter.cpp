// Counts heap allocations of any program it is preloaded into:
//   MALLOC_COUNTER_FILE=/tmp/count LD_PRELOAD=libmalloc_counter.so program
// On SIGUSR1 it writes the number of malloc, calloc and realloc calls so far (operator new goes
// through malloc) to that file, replaced at once, so a reader sees either no file or the whole
// number. The allocations themselves are glibc's own.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
}

namespace {

std::atomic<std::uint64_t> allocations{0};
// Set once before the handler is installed; a signal handler may read nothing that changes.
std::array<char, 4096> count_file{};
std::array<char, 4096 + 4> temporary_file{};

// Only async-signal-safe calls: the signal may arrive inside malloc.
void write_count(int)
{
    const int saved_errno = errno;
    std::array<char, 24> digits{};
    std::size_t at = digits.size();
    digits[--at] = '\n';
    std::uint64_t value = allocations.load(std::memory_order_relaxed);
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const int file = open(temporary_file.data(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file >= 0) {
        const auto written = write(file, digits.data() + at, digits.size() - at);
        close(file);
        if (written == static_cast<ssize_t>(digits.size() - at)) {
            rename(temporary_file.data(), count_file.data());
        }
    }
    errno = saved_errno;
}

__attribute__((constructor)) void install()
{
    const char* path = std::getenv("MALLOC_COUNTER_FILE");
    if (path == nullptr || std::snprintf(count_file.data(), count_file.size(), "%s", path) >= 4096) {
        return;
    }
    std::snprintf(temporary_file.data(), temporary_file.size(), "%s.new", path);
    struct sigaction action {};
    action.sa_handler = write_count;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(memory, size);
}
}
