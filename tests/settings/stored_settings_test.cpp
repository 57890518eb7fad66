#include "settings/stored_settings.h"

#include "platform/formats/ini_file.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::settings {
namespace {

using test::read_bytes;
using test::TempDir;
using test::write_bytes;

TEST(RestoreToken, IsWrittenAloneAndEveryOtherByteStays)
{
    struct Case {
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"[Position]\r\nLeft=-5\r\n; mine\r\n\r\n[Default]\r\nSettings=0145H1\r\n\r\n"
         "[ScreenCast]\r\nRestoreToken=spent\r\n",
         "[Position]\r\nLeft=-5\r\n; mine\r\n\r\n[Default]\r\nSettings=0145H1\r\n\r\n"
         "[ScreenCast]\r\nRestoreToken=fresh\r\n"},
        {"[ScreenCast]\nRestoreToken=spent\n\n[Position]\nLeft=3\n",
         "[ScreenCast]\nRestoreToken=fresh\n\n[Position]\nLeft=3\n"},
        {"[Position]\nLeft=3", "[Position]\nLeft=3\n\n[ScreenCast]\nRestoreToken=fresh\n"},
        {"", "[ScreenCast]\nRestoreToken=fresh\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_bytes(dir / "vistrel.ini", c.before);
        write_restore_token(dir / "vistrel.ini", "fresh");
        EXPECT_EQ(read_bytes(dir / "vistrel.ini"), c.after) << c.before;
    }
}

// The token is a secret: the file holding it is its owner's alone, a new one made so and one that
// was there losing its group's and others' permissions, whatever else it had; no bit is added.
TEST(RestoreToken, TheFileHoldingItIsTheOwnersAlone)
{
    using std::filesystem::perms;
    struct Case {
        std::optional<perms> existing;  // nothing: no file yet
        perms after;
    };
    const std::vector<Case> cases = {
        {std::nullopt, perms(0600)}, {perms(0644), perms(0600)}, {perms(0640), perms(0600)},
        {perms(0666), perms(0600)},  {perms(0604), perms(0600)}, {perms(0600), perms(0600)},
        {perms(0700), perms(0700)},  {perms(0400), perms(0400)},
    };
    for (const Case& c : cases) {
        if (c.existing == perms(0400) && ::geteuid() != 0) {
            continue;
        }
        TempDir dir;
        const std::filesystem::path file = dir / "config" / "vistrel.ini";
        if (c.existing) {
            std::filesystem::create_directories(file.parent_path());
            write_bytes(file, "[Position]\nLeft=3\n");
            std::filesystem::permissions(file, *c.existing);
        }
        const std::string at = c.existing ? std::to_string(int(*c.existing)) : "none";
        write_restore_token(file, "fresh");
        EXPECT_EQ(std::filesystem::status(file).permissions(), c.after) << at;
        EXPECT_EQ(read_settings(file).restore_token, "fresh") << at;
    }
}

// A token holding a line break cannot be kept: the write says so, adds no key, and the spent
// token before it is gone, so that it is never presented again.
TEST(RestoreToken, OneWithALineBreakIsRefusedAndTheSpentOneRemoved)
{
    for (const std::string token :
         {"abc\n[Position]\nLeft=777", "abc\r\n[Position]\r\nLeft=777", "abc\r[Position]\rLeft=777"}) {
        TempDir dir;
        write_settings(dir / "vistrel.ini", {.left = 12, .restore_token = "spent"});
        std::filesystem::permissions(dir / "vistrel.ini", std::filesystem::perms(0644));
        EXPECT_THROW(write_restore_token(dir / "vistrel.ini", token), platform::IniWriteError);
        const std::string after = read_bytes(dir / "vistrel.ini");
        EXPECT_EQ(after.find("777"), std::string::npos) << after;
        EXPECT_EQ(after.find('\r'), std::string::npos) << after;
        EXPECT_EQ(read_settings(dir / "vistrel.ini").restore_token, std::nullopt) << after;
        EXPECT_EQ(read_settings(dir / "vistrel.ini").left, 12);
        EXPECT_EQ(std::filesystem::status(dir / "vistrel.ini").permissions(), std::filesystem::perms(0600));
        EXPECT_THROW(write_settings(dir / "vistrel.ini", {.left = 12, .restore_token = token}),
                     platform::IniWriteError);
        EXPECT_EQ(read_bytes(dir / "vistrel.ini"), after);
    }
}

}  // namespace
}  // namespace vistrel::settings
