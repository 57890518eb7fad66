// Holds a write lease on a file for the end-to-end tests: while it is held, any other open() of the
// file waits until the holder lets go or the kernel breaks the lease (after
// /proc/sys/fs/lease-break-time, 45 s by default). So a program that opens the file to look at
// its contents stalls, and one that only lists it does not. Prints "held" once the lease is in
// place and holds it until killed.
#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lease_holder FILE\n");
        return 2;
    }
    // The kernel asks the holder to let go with SIGIO; ignoring it keeps the lease.
    std::signal(SIGIO, SIG_IGN);
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
