#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Under Wine with its crash dialog off, a program that crashes ends with exit code 0, so a crashing
// test would read as a pass. The process ends with the exception's code instead.
LONG WINAPI end_with_exception_code(EXCEPTION_POINTERS* exception)
{
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    std::fprintf(stderr, "unhandled exception 0x%08lx\n", static_cast<unsigned long>(code));
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv)
{
    SetUnhandledExceptionFilter(end_with_exception_code);
    // Nobody is there to answer an error box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
