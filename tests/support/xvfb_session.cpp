/*
 * Runs an Xvfb server as a child process and points DISPLAY at it for as long as the session
 * lives. The child gets the write end of a pipe as descriptor 3 and a memory file as its stderr;
 * its display number comes back through the pipe, and the log is quoted when the start fails.
 * Stopping ends the child and restores DISPLAY, and it also runs after a failed start, so it has
 * to cope with a session that is only half made. DISPLAY is shared by the whole process, so
 * overlapping sessions must end in the reverse order of their start.
 */
#include "tests/support/xvfb_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace vistrel::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStartTimeout = 20s;
constexpr auto kStopTimeout = 5s;

// Owns one descriptor. It can be neither copied nor moved, so functions return it only as a fresh
// value built in place.
class Fd final {
public:
    explicit Fd(int fd) : m_fd(fd)
    {
        // Lets a system call be passed straight in: a negative result becomes an exception
        // carrying the errno of that call.
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "XvfbSession");
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { close(); }

    [[nodiscard]] int get() const { return m_fd; }

    // Our copy of a pipe's write end must go once the child has its own, or no end of file comes.
    void close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            // Keeps the destructor from closing the number a second time, when it may already
            // belong to something else.
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

// Descriptors handed to a child sit at 10 or above, so that none can be among 0-3, the numbers
// they are moved to in the child.
Fd above_std_fds(int fd)
{
    // Closes the low-numbered descriptor on every way out, also when the duplication fails and the
    // returned Fd throws.
    const Fd original(fd);
    return Fd(fcntl(original.get(), F_DUPFD_CLOEXEC, 10));
}

struct Pipe {
    Fd read;
    Fd write;
};

Pipe make_pipe()
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "XvfbSession: pipe");
    }
    return {above_std_fds(fds[0]), above_std_fds(fds[1])};
}

// Where a child's stderr goes; read back to explain a failed start.
Fd make_log()
{
    return above_std_fds(memfd_create("xvfb-session-log", MFD_CLOEXEC));
}

std::string read_log(const Fd& log)
{
    std::string text;
    char buffer[4096];
    ssize_t count = 0;
    // The child's stderr shares its file offset with this descriptor. Reading at an offset of our
    // own starts at the beginning and does not move the place where the child writes next.
    for (off_t offset = 0; (count = pread(log.get(), buffer, sizeof buffer, offset)) > 0; offset += count) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// The search is done here because execv takes a path and does not look through PATH, and because
// the parent can still throw an error that names the package.
std::string find_program(const std::string& name, const std::string& package)
{
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" (size 5) the pieces are 0-2 and 3-5, then start is 6 and the loop ends. A
    // missing final colon gives npos, which min() cuts down to the size.
    while (start <= directories.size()) {
        const std::size_t end = std::min(directories.find(':', start), directories.size());
        const std::string candidate = directories.substr(start, end - start) + "/" + name;
        // An empty entry in PATH is skipped, not taken as the current folder.
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    throw std::runtime_error(name + " is not installed (apt-get install " + package + ")");
}

struct Redirects {
    int out = -1;    // -1: /dev/null
    int err = -1;    // -1: /dev/null
    int extra = -1;  // becomes descriptor 3 when given
};

pid_t spawn(const std::string& program, const std::vector<std::string>& args, Redirects redirects)
{
    // Built before the fork, since allocating in the child could wait forever on a lock another
    // thread held. The pointers borrow from `args`.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        throw std::system_error(errno, std::generic_category(), "XvfbSession: fork");
    }
    if (child > 0) {
        return child;
    }
    // In the child only async-signal-safe calls: the parent may have other threads.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would ever come; a
    // changed parent id shows that.
    if (getppid() != parent) {
        _exit(127);
    }
    const int null = open("/dev/null", O_RDWR);
    // The copies dup2 makes are not close-on-exec, which is how the log and the pipe survive execv
    // while their originals do not.
    dup2(null, STDIN_FILENO);
    dup2(redirects.out >= 0 ? redirects.out : null, STDOUT_FILENO);
    dup2(redirects.err >= 0 ? redirects.err : null, STDERR_FILENO);
    if (redirects.extra >= 0) {
        dup2(redirects.extra, 3);
    }
    close_range(redirects.extra >= 0 ? 4 : 3, ~0u, 0);
    execv(program.c_str(), argv.data());
    // Not exit(): the handlers and unflushed output inherited from the parent must not run or be
    // written twice.
    _exit(127);
}

// Whether the process has ended (and is reaped).
bool reaped(pid_t pid, bool wait)
{
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    // Zero means still running, which only WNOHANG can give. An error such as "no such child"
    // counts as ended, so terminate() does not wait for nothing.
    return result != 0;
}

void terminate(pid_t pid)
{
    // Guards against kill(-1), which would signal every process this user may signal; -1 is
    // m_server's value when no server runs.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kStopTimeout;
    while (!reaped(pid, false)) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            reaped(pid, true);
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// Reads the display number Xvfb writes to -displayfd once it accepts connections.
std::string read_display_number(const Fd& from, const Fd& log)
{
    std::string text;
    const auto deadline = Clock::now() + kStartTimeout;
    // The number may arrive in pieces, so it counts as complete only at its line break. The
    // deadline is fixed before the loop, and each poll gets just the time that is left.
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) {
            throw std::runtime_error("Xvfb did not start in time:\n" + read_log(log));
        }
        pollfd ready{from.get(), POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "XvfbSession: poll");
        }
        if (polled <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t count = read(from.get(), buffer, sizeof buffer);
        // End of file means no write end is open any more, so the child is gone. This works only
        // because start() closes its own copy first.
        if (count == 0 || (count < 0 && errno != EINTR)) {
            throw std::runtime_error("Xvfb exited at start:\n" + read_log(log));
        }
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

XvfbSession::XvfbSession(Options options)
{
    // A constructor that throws gets no destructor call, so the child must be ended here.
    try {
        start(options);
    } catch (...) {
        stop();
        throw;
    }
}

XvfbSession::~XvfbSession()
{
    stop();
}

void XvfbSession::start(const Options& options)
{
    const std::string xvfb = find_program("Xvfb", "xvfb");

    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x" +
                               std::to_string(options.depth);
    // The 3 after -displayfd is the descriptor spawn() gives to `extra`. With -noreset the server
    // keeps its state when its last client disconnects.
    std::vector<std::string> args{"Xvfb", "-displayfd", "3",   "-screen", "0",
                                  screen, "-nolisten",  "tcp", "-noreset"};
    if (const auto& second = options.second_screen) {
        args.insert(args.end(), {"-screen", "1",
                                 std::to_string(second->width) + "x" + std::to_string(second->height) + "x" +
                                     std::to_string(second->depth)});
    }
    if (!options.shm) {
        args.insert(args.end(), {"-extension", "MIT-SHM"});
    }
    if (!options.record) {
        args.insert(args.end(), {"-extension", "RECORD"});
    }
    if (!options.damage) {
        args.insert(args.end(), {"-extension", "DAMAGE"});
    }
    {
        Pipe display_fd = make_pipe();
        const Fd log = make_log();
        // Stored before anything else can throw, so that stop() finds the child to end.
        m_server = spawn(xvfb, args, {.err = log.get(), .extra = display_fd.write.get()});
        display_fd.write.close();
        // Appended, not joined with operator+: GCC 12 at -O3 takes ":" + a temporary string for an
        // overlapping copy (a false -Wrestrict) and fails the Release build.
        m_display = ":";
        m_display += read_display_number(display_fd.read, log);
    }
    if (const char* previous = std::getenv("DISPLAY")) {
        m_previous_display = previous;
    }
    setenv("DISPLAY", m_display.c_str(), 1);
}

void XvfbSession::stop()
{
    terminate(m_server);
    m_server = -1;
    const char* current = std::getenv("DISPLAY");
    // DISPLAY is restored only while it still names this server; a value someone else has set
    // since is left alone.
    if (!m_display.empty() && current != nullptr && current == m_display) {
        if (m_previous_display) {
            setenv("DISPLAY", m_previous_display->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
}

}  // namespace vistrel::test
