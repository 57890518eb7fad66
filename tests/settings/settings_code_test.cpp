/*
 * Tests two layers of settings persistence: the short text code that packs the window's options,
 * and the INI file that stores this code beside the position, grid flag, colour history and
 * restore token. The code tests are pure table and round-trip checks. The file tests share a
 * fixture that gives each test its own temporary path; they write raw INI text or call
 * write_settings, then check the result through read_settings or the file's exact bytes. Several
 * of them go on writing to the same file, so later steps depend on what earlier ones left there.
 */
#include "settings/settings_code.h"
#include "settings/stored_settings.h"

#include "platform/formats/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace vistrel::settings {
namespace {

// Options that a row doesn't name keep their start state, so each row shows only what it changes.
struct EncodeCase {
    Options options;
    const char* code;
};

TEST(SettingsCode, EncodesOneCharacterPerOption)
{
    // The characters stand for crosshairs, always on top, zoom, interval, border letter and menu
    // bar, in that order. The interval is written as its first digit: 300 gives 3, 100 gives 1 and
    // 55 gives 5, so zoom 8 at 100 ms is "0181H1".
    const EncodeCase cases[] = {
        {{}, "0115H1"},
        {{.crosshairs = true,
          .always_on_top = false,
          .zoom_factor = 2,
          .interval_ms = 300,
          .border_letter = 'S',
          .menu_bar = false},
         "1023S0"},
        {{.zoom_factor = 8, .interval_ms = 100}, "0181H1"},
        {{.zoom_factor = 4, .interval_ms = 55}, "0145H1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_settings_code(c.options), c.code);
    }
}

// An expected value of {} means that the code must decode to the plain start state.
struct DecodeCase {
    const char* code;
    Options expected;
};

// A missing or unknown character leaves its option at the start state.
TEST(SettingsCode, DecodesWhatDiffersFromTheStartState)
{
    // A code may stop early or run on: "0141" sets zoom 4 and 100 ms and leaves border and menu
    // bar alone, while text after the sixth character is ignored. Letters are case-sensitive, so
    // the s in "0035s" changes nothing, and neither does its 3, which is no zoom factor; only the
    // second 0 counts.
    const DecodeCase cases[] = {
        {"0115", {}},
        {"", {}},
        {"1", {.crosshairs = true}},
        {"1023S0",
         {.crosshairs = true,
          .always_on_top = false,
          .zoom_factor = 2,
          .interval_ms = 300,
          .border_letter = 'S',
          .menu_bar = false}},
        {"0185H1", {.zoom_factor = 8}},
        {"0141", {.zoom_factor = 4, .interval_ms = 100}},
        {"x?7\xffh2", {}},
        {"0035s", {.always_on_top = false}},
        {"0115S", {.border_letter = 'S'}},
        {"0115H0trailing", {.menu_bar = false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_settings_code(c.code), c.expected) << "code \"" << c.code << "\"";
    }
}

TEST(SettingsCode, EveryStateTheWindowCanBeInSurvivesTheRoundTrip)
{
    for (const bool crosshairs : {false, true}) {
        for (const int zoom : {1, 2, 4, 8}) {
            for (const int interval : {300, 100, 55}) {
                for (const char border : {'H', 'S'}) {
                    // Always on top and the menu bar are tied to the crosshairs and the border, so
                    // both take each of their values without two more loops: 2 × 4 × 3 × 2 = 48
                    // states.
                    const Options options{.crosshairs = crosshairs,
                                          .always_on_top = !crosshairs,
                                          .zoom_factor = zoom,
                                          .interval_ms = interval,
                                          .border_letter = border,
                                          .menu_bar = border == 'H'};
                    EXPECT_EQ(decode_settings_code(encode_settings_code(options)), options);
                }
            }
        }
    }
}

class StoredSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep tests that run at the same time off each other's
        // files.
        m_path = std::filesystem::temp_directory_path() /
                 ("vistrel-stored-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
        std::filesystem::remove(m_path);
    }
    void TearDown() override { std::filesystem::remove(m_path); }

    [[nodiscard]] std::string contents() const
    {
        // Binary mode keeps the line endings as they are on disk, which the searches for \r\n rely
        // on. A file that can't be opened gives an empty string.
        std::ifstream file(m_path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path m_path;
};

// SetUp has just removed the path, so the read must cope with no file at all and not throw.
TEST_F(StoredSettingsTest, MissingFileGivesTheDefaults)
{
    EXPECT_EQ(read_settings(m_path), StoredSettings{});
}

TEST_F(StoredSettingsTest, WritesTheKeysInOrderAndKeepsTheRestOfTheFile)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // write_settings opens the file.
    std::ofstream(m_path, std::ios::binary) << "[Other]\r\nkey=value\r\n[Position]\r\nLEFT=9\r\n";
    const StoredSettings settings{.left = -12,
                                  .top = 40,
                                  .height = 300,
                                  .width = 0x10,
                                  .code = "1023S0",
                                  .grid = true,
                                  .restore_token = {}};
    write_settings(m_path, settings);
    EXPECT_EQ(read_settings(m_path), settings);
    const std::string text = contents();
    EXPECT_NE(text.find("[Other]\r\nkey=value\r\n"), std::string::npos) << text;
    // Searched by value alone, because the file already holds this key in another spelling, LEFT.
    const auto left = text.find("=-12");
    const auto top = text.find("Top=40");
    const auto height = text.find("Height=300");
    const auto width = text.find("width=16");
    const auto code = text.find("Settings=1023S0");
    const auto grid = text.find("Grid=1");
    // Checking the last key is enough: npos is the largest value, so if an earlier key were
    // missing, the strictly rising chain below would fail.
    ASSERT_NE(grid, std::string::npos) << text;
    EXPECT_TRUE(left < top && top < height && height < width && width < code && code < grid) << text;
}

TEST_F(StoredSettingsTest, GridIsOnOnlyWhereItsKeySaysOneAndOlderFilesReadAsBefore)
{
    struct Case {
        const char* file;
        bool grid;
    };
    // Section and key names match in any case, but Grid counts only under [Default] and only with
    // the value 1.
    const Case cases[] = {
        {"[Default]\r\nSettings=1023S0\r\n", false},
        {"[Default]\r\nSettings=1023S0\r\nGrid=1\r\n", true},
        {"[Default]\r\nGrid=0\r\nSettings=1023S0\r\n", false},
        {"[default]\r\nGRID=1\r\nSettings=1023S0\r\n", true},
        {"[Default]\r\nSettings=1023S0\r\nGrid=yes\r\n", false},
        {"[Default]\r\nSettings=1023S0\r\nGrid=\r\n", false},
        {"[Default]\r\nSettings=1023S0\r\n[Other]\r\nGrid=1\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Opening the stream truncates the file, so nothing of the previous row remains.
        std::ofstream(m_path, std::ios::binary) << c.file;
        const StoredSettings stored = read_settings(m_path);
        EXPECT_EQ(stored.grid, c.grid);
        EXPECT_EQ(stored.code, "1023S0");
    }

    // Written off, it reads back off.
    write_settings(m_path, {});
    // The file still held the last row, with its Grid=1 under [Other]. Looking for both keys as
    // adjacent lines shows that the new Grid went into the section of Settings.
    EXPECT_NE(contents().find("Settings=0115\r\nGrid=0\r\n"), std::string::npos) << contents();
    EXPECT_FALSE(read_settings(m_path).grid);
}

TEST_F(StoredSettingsTest, TheRestoreTokenHasASectionOfItsOwnAfterTheOthers)
{
    const std::string token = "0f9c2a4e-6b1d-4c3e-8f7a-2b5d9e1c4a60";
    struct Case {
        const char* file;
        std::optional<std::string> token;
    };
    // An empty token reads as none, and so does one outside the [ScreenCast] section.
    const Case cases[] = {
        {"[Position]\r\nLeft=5\r\n[Default]\r\nSettings=1023S0\r\n", std::nullopt},
        {"[Default]\r\nSettings=1023S0\r\n[ScreenCast]\r\nRestoreToken=\r\n", std::nullopt},
        {"[Default]\r\nSettings=1023S0\r\n[screencast]\r\nrestoretoken=0f9c2a4e-6b1d-4c3e-8f7a-"
         "2b5d9e1c4a60\r\n",
         token},
        {"[Default]\r\nSettings=1023S0\r\nRestoreToken=0f9c2a4e-6b1d-4c3e-8f7a-2b5d9e1c4a60\r\n",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(m_path, std::ios::binary) << c.file;
        const StoredSettings stored = read_settings(m_path);
        EXPECT_EQ(stored.restore_token, c.token);
        EXPECT_EQ(stored.code, "1023S0");
    }

    // Without a token nothing of the section is written; a token comes after every other key.
    std::filesystem::remove(m_path);
    write_settings(m_path, {});
    EXPECT_EQ(contents().find("ScreenCast"), std::string::npos) << contents();
    write_settings(m_path, {.left = 1,
                            .top = 2,
                            .height = 300,
                            .width = 400,
                            .code = "1023S0",
                            .grid = true,
                            .restore_token = token});
    const std::string text = contents();
    const auto grid = text.find("Grid=1");
    const auto section = text.find("[ScreenCast]");
    const auto key = text.find("RestoreToken=" + token);
    ASSERT_NE(key, std::string::npos) << text;
    EXPECT_TRUE(grid < section && section < key) << text;
    EXPECT_EQ(read_settings(m_path).restore_token, token);

    // A run that was given no new token leaves the kept one alone; a new one replaces it.
    write_settings(m_path, {});
    EXPECT_EQ(read_settings(m_path).restore_token, token);
    write_settings(m_path, {.restore_token = "5d1e7c3a-2f4b-4a6d-9e8c-7b1a3c5e9d20"});
    EXPECT_EQ(read_settings(m_path).restore_token, "5d1e7c3a-2f4b-4a6d-9e8c-7b1a3c5e9d20");
    // The old token must be gone from the text too, not just hidden behind a second key.
    EXPECT_EQ(contents().find(token), std::string::npos) << contents();
}

// The colour history has a section of its own; what a hand or an older program left in it reads
// clean, and an empty history touches a file only to empty the list it holds.
TEST_F(StoredSettingsTest, TheHistoryReadsBackCleanAndIsWrittenOnlyWhenThereIsOne)
{
    struct Case {
        std::string file;
        std::vector<core::ColorRef> history;
    };
    // The text is #RRGGBB but a ColorRef keeps red in its lowest byte, so #1EA03C becomes
    // 0x3CA01E. In the second row "nope" is dropped, and #1EA03C as a repeat of #1ea03c; the rest
    // keep their order.
    const Case cases[] = {
        {"[History]\nColors=#1EA03C,#FFFFFF\n", {0x3CA01Eu, 0xFFFFFFu}},
        {"[history]\ncolors=#1ea03c,nope,#1EA03C,#000000\n", {0x3CA01Eu, 0x000000u}},
        {"[History]\nColors=\n", {}},
        {"[Default]\nColors=#1EA03C\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ofstream(m_path, std::ios::binary) << c.file;
        EXPECT_EQ(read_settings(m_path).history, c.history);
    }

    std::filesystem::remove(m_path);
    write_settings(m_path, {});
    EXPECT_EQ(contents().find("History"), std::string::npos) << contents();
    write_settings(m_path, {.grid = true, .history = {0x3CA01Eu, 0xFFFFFFu}, .restore_token = "token"});
    const std::string text = contents();
    const auto grid = text.find("Grid=1");
    // A file that write_settings creates itself has plain \n line endings, unlike the \r\n files
    // above.
    const auto colours = text.find("[History]\nColors=#1EA03C,#FFFFFF\n");
    const auto token = text.find("[ScreenCast]");
    ASSERT_NE(colours, std::string::npos) << text;
    EXPECT_TRUE(grid < colours && colours < token) << text;
    // The file now holds a list, so an empty history must clear it; otherwise the old colours
    // would come back on the next read.
    write_settings(m_path, {});
    EXPECT_NE(contents().find("[History]\nColors=\n"), std::string::npos) << contents();
    EXPECT_EQ(read_settings(m_path).history, std::vector<core::ColorRef>{});
}

TEST_F(StoredSettingsTest, AFailedWriteReportsThePathAndWritesNothing)
{
    // A directory at the path can't be opened as a file for writing, which makes the write fail.
    std::filesystem::create_directory(m_path);
    try {
        write_settings(m_path, {});
        FAIL() << "the write went through";
    } catch (const platform::IniWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + m_path.string());
    }
    // Removing a directory throws unless it is empty, so this also fails the test if anything was
    // left inside it.
    std::filesystem::remove(m_path);
}

}  // namespace
}  // namespace vistrel::settings
