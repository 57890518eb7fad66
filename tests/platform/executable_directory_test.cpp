/*
 * Checks that executable_directory() finds the directory of the running test binary, and that the
 * answer does not depend on the working directory.
 */
#include "platform/application.h"
#include "platform/executable_directory.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

namespace vistrel::platform {
namespace {

TEST(ExecutableDirectory, IsTheTestBinarysDirectoryWhateverTheWorkingDirectory)
{
    const std::filesystem::path binary_dir = VISTREL_TEST_BINARY_DIR;
    EXPECT_TRUE(std::filesystem::equivalent(executable_directory(), binary_dir));
    // Comparing paths with == compares their text, so the expected side is made canonical first;
    // equivalent() asks the file system instead.
    EXPECT_EQ(executable_directory() / "vistrel.ini", std::filesystem::canonical(binary_dir) / "vistrel.ini");

    const test::TempDir elsewhere;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    const std::filesystem::path from_elsewhere = executable_directory();
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::equivalent(from_elsewhere, binary_dir));
}

}  // namespace
}  // namespace vistrel::platform
