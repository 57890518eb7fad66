#include "settings/stored_settings.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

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

TEST(RestoreToken, ANewFileHoldingItIsTheOwnersAlone)
{
    TempDir dir;
    write_restore_token(dir / "config" / "vistrel.ini", "fresh");
    EXPECT_EQ(std::filesystem::status(dir / "config" / "vistrel.ini").permissions(),
              std::filesystem::perms(0600));
    EXPECT_EQ(read_settings(dir / "config" / "vistrel.ini").restore_token, "fresh");
}

TEST(RestoreToken, OneWithALineBreakAddsNoKey)
{
    TempDir dir;
    write_settings(dir / "vistrel.ini", {.left = 12, .restore_token = "spent"});
    const std::string before = read_bytes(dir / "vistrel.ini");
    write_restore_token(dir / "vistrel.ini", "abc\n[Position]\nLeft=777");
    write_settings(dir / "vistrel.ini", {.left = 12, .restore_token = "abc\r\n[Position]\r\nLeft=777"});
    EXPECT_EQ(read_bytes(dir / "vistrel.ini"), before);
    EXPECT_EQ(read_settings(dir / "vistrel.ini").left, 12);
}

}  // namespace
}  // namespace vistrel::settings
