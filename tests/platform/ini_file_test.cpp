/*
 * Tests the settings file from its number parsing up to its behaviour on disk. Most tests write a
 * file byte by byte, read or change it through IniFile, and compare the values or the whole file
 * afterwards. Reads are expected to fall back to the caller's default when the file or the value
 * is unusable, while a write that cannot be done throws IniWriteError and leaves what was there.
 * Each test works in a temporary directory of its own, and several also count directory entries to
 * catch leftover files.
 */
#include "platform/formats/ini_file.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace vistrel::platform {
namespace {

using test::read_bytes;
using test::TempDir;
using test::write_bytes;

TEST(ProfileStringToInt, FollowsTheProfileIntegerRules)
{
    // No row expects -7 as a parsed number, so getting it back can only mean that the text was
    // refused.
    constexpr std::int32_t fallback = -7;
    // Decimal text must fit a signed 32-bit integer, but hexadecimal text is taken as a 32-bit
    // pattern: $FFFFFFFF gives -1 and $80000000 the lowest value. Leading zeros do not count
    // towards the size, so $0000000012345678 is accepted while $100000000 needs 33 bits and falls
    // back. A sign together with a hexadecimal prefix is refused, and so is anything after the
    // last digit, even a space.
    const struct {
        std::string_view text;
        std::int32_t expected;
    } cases[] = {
        {"16", 16},
        {"  16", 16},
        {"\t16", fallback},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", fallback},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", fallback},
        {"0x10", 16},
        {"0X1F", 31},
        {"$10", 16},
        {"x10", 16},
        {"X1f", 31},
        {"$aBcD", 0xABCD},
        {"$FFFFFFFF", -1},
        {"$80000000", -2147483647 - 1},
        {"0x00000010", 16},
        {"$0000000012345678", 0x12345678},
        {"$100000000", fallback},
        {"$", fallback},
        {"0x", fallback},
        {"$1G", fallback},
        {"-0x10", fallback},
        {"+$10", fallback},
        {"0x-1", fallback},
        {"12abc", fallback},
        {"12 ", fallback},
        {"1 2", fallback},
        {"", fallback},
        {"   ", fallback},
        {"-", fallback},
        {"+", fallback},
        {"abc", fallback},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(profile_string_to_int(text, fallback), expected) << '"' << text << '"';
    }
}

class IniFileRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Left=4 stands before the first section and so belongs to none. The last line has no line
        // break, which checks that a value ending at the end of the file is still found.
        write_bytes(m_dir / "vistrel.ini", "; Left=3 is a comment, not a key\n"
                                           "Left=4\n"
                                           "[Position]\n"
                                           "  Left = 0x10\n"
                                           "top=5\n"
                                           "TOP=9\n"
                                           "Empty=\n"
                                           "Blank=   \n"
                                           "Spaced \t=\t 16 \t\n"
                                           "no equals sign here\n"
                                           "Text=a=b ; not a comment\n"
                                           "[ position ]\n"
                                           "Width=1\n"
                                           "[Default]\n"
                                           "Settings=0115H1");
    }

    // Must stay declared before m_ini, whose initializer uses it. The file itself is written
    // later, in SetUp, so these tests also rely on IniFile not settling its contents when it is
    // constructed.
    TempDir m_dir;
    IniFile m_ini{m_dir / "vistrel.ini"};
};

TEST_F(IniFileRead, FindsKeysWithoutRegardToCaseAndTakesTheFirstOfDuplicates)
{
    // Text is split at its first equals sign, and a semicolon inside a value is part of it. The
    // top and TOP lines show that the first of two matching keys wins, and asking Position for
    // Settings shows that a lookup does not run on into a later section.
    const struct {
        std::string_view section;
        std::string_view key;
        std::string_view expected;
    } cases[] = {
        {"Position", "Left", "0x10"},
        {"POSITION", "left", "0x10"},
        {"Position", "Top", "5"},
        {"Position", "Spaced", "16"},
        {"Position", "Text", "a=b ; not a comment"},
        {"Default", "Settings", "0115H1"},
        {"Position", "Width", "missing"},  // only the first section of a name counts
        {"Position", "no equals sign here", "missing"},
        {"Position", "Settings", "missing"},
        {"Nowhere", "Left", "missing"},
        {"", "Left", "missing"},
    };
    for (const auto& [section, key, expected] : cases) {
        EXPECT_EQ(m_ini.ReadString(section, key, "missing"), expected) << section << '/' << key;
    }
}

// An empty value counts as an answer for strings, but not for integers: the next test reads the
// same Empty key as a number and gets the default.
TEST_F(IniFileRead, PresentEmptyValueIsEmptyNotTheDefault)
{
    EXPECT_EQ(m_ini.ReadString("Position", "Empty", "default"), "");
    EXPECT_EQ(m_ini.ReadString("Position", "Blank", "default"), "");
}

TEST_F(IniFileRead, IntegersFallBackToTheDefaultWhenMissingEmptyOrMalformed)
{
    EXPECT_EQ(m_ini.ReadInteger("Position", "Left", 0), 16);
    EXPECT_EQ(m_ini.ReadInteger("Position", "Height", 227), 227);
    EXPECT_EQ(m_ini.ReadInteger("Position", "Empty", 208), 208);
    // The value is 0115H1. Its leading digits are not taken as 115; one bad character makes the
    // whole text malformed.
    EXPECT_EQ(m_ini.ReadInteger("Default", "Settings", 3), 3);
}

// A text value loses the blanks around it; a number may have spaces before it, but a tab there
// makes it no number, as it does in the number's own rules.
TEST(IniFile, IntegersSkipSpacesBeforeTheNumberButNotTabs)
{
    // 227 is the default passed below, so it marks the rows where the number is refused. In the
    // row with a space and then a tab, the space is skipped and the tab still spoils the number,
    // although the text read gives 300 in both forms.
    const struct {
        std::string_view line;
        std::int32_t number;
        std::string_view text;
    } cases[] = {
        {"Height=300", 300, "300"},    {"Height=  300", 300, "300"}, {"Height = 300 \t", 300, "300"},
        {"Height=300\r", 300, "300"},  {"Height=\t300", 227, "300"}, {"Height= \t300", 227, "300"},
        {"Height=\t 300", 227, "300"}, {"Height=\t", 227, ""},
    };
    const TempDir dir;
    IniFile ini(dir / "vistrel.ini");
    for (const auto& [line, number, text] : cases) {
        // The same IniFile object stays in use while the file changes under it, so each read has
        // to see the present contents and not those of an earlier round.
        write_bytes(dir / "vistrel.ini", "[Position]\n" + std::string(line) + "\n");
        EXPECT_EQ(ini.ReadInteger("Position", "Height", 227), number) << line;
        EXPECT_EQ(ini.ReadString("Position", "Height", "missing"), text) << line;
        // What is written over it reads back.
        ini.WriteInteger("Position", "Height", 250);
        // 250 is neither the old number nor the default, so a write that had no effect would show
        // here.
        EXPECT_EQ(ini.ReadInteger("Position", "Height", 227), 250) << line;
    }
}

TEST(IniFile, MissingOrUnreadableFileGivesTheDefaults)
{
    TempDir dir;
    // A directory can be found at the path but not read as a file, and it has to give the same
    // defaults as a missing one.
    std::filesystem::create_directory(dir / "a directory");
    for (const auto& name : {"absent.ini", "a directory"}) {
        const IniFile ini(dir / name);
        EXPECT_EQ(ini.ReadString("Default", "Settings", "0115"), "0115") << name;
        EXPECT_EQ(ini.ReadInteger("Position", "Height", 227), 227) << name;
    }
}

// What stands at a path, without reading anything that is not a regular file.
std::string entry_at(const std::filesystem::path& path)
{
    // symlink_status does not follow links, so a link is described by its target's name and would
    // be noticed if a regular file took its place.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path);
    switch (status.type()) {
    case std::filesystem::file_type::symlink:
        return "link to " + std::filesystem::read_symlink(path).string();
    case std::filesystem::file_type::fifo:
        return "fifo";
    case std::filesystem::file_type::directory:
        return "directory of " + std::to_string(test::entry_count(path));
    case std::filesystem::file_type::regular: {
        const std::string bytes = read_bytes(path);
        // The size and hash keep a failure message short even for a file of over 1 MiB. The hash
        // is compared only within the same run, which is all that std::hash promises.
        return "file of " + std::to_string(bytes.size()) + " bytes, hash " +
               std::to_string(std::hash<std::string>{}(bytes));
    }
    // Devices end up here, and so does a path with nothing at it. A vanished device would
    // therefore look unchanged, but the callers' count of directory entries would reveal it.
    default:
        return "other";
    }
}

// 1048576 bytes. The limit is inclusive: a file of exactly this size is read, and one byte more
// gives the defaults.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;
// Both values differ from the defaults that the tests ask with, so a read that reached the file by
// mistake cannot pass for a fallback.
const std::string kSettings = "[Position]\nLeft=5\n[Default]\nSettings=1023S0\n";

// Reading gives the defaults at once, and a write refuses to replace what it could not read.
void expect_defaults_and_left_alone(const std::filesystem::path& path)
{
    const std::string before = entry_at(path);
    // Counted before the write is tried, so that a temporary file left behind by the refused write
    // is noticed as well.
    const std::size_t entries = test::entry_count(path.parent_path());
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Position", "Left", -1), -1) << path;
    EXPECT_EQ(ini.ReadString("Default", "Settings", "0115"), "0115") << path;
    EXPECT_EQ(test::error_message<IniWriteError>([&] { ini.WriteInteger("Position", "Left", 7); }),
              "Unable to write to " + path.string())
        << path;
    EXPECT_EQ(entry_at(path), before) << path;
    EXPECT_EQ(test::entry_count(path.parent_path()), entries) << path;
}

// Anything at the settings path that is not a regular file of a sane size: a FIFO without a
// writer, an endless device, a link to it, a directory, a file past 1 MiB.
TEST(IniFile, WhatIsNoRegularFileOfASaneSizeGivesTheDefaultsAndIsNeverReplaced)
{
    TempDir dir;
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
    std::filesystem::create_directory(dir / "directory.ini");
    // One byte over the limit. The real settings come first and the filler is a single comment
    // line, so reading only the beginning of the file would find Left=5 and be caught.
    write_bytes(dir / "oversized.ini", kSettings + std::string(kMaxFileSize + 1 - kSettings.size(), ';'));
    std::vector<std::string> names{"fifo.ini", "directory.ini", "oversized.ini"};
    // The test's own device node, never the system's: a faulty write would replace it.
    if (::mknod((dir / "zero.ini").c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0) {
        // Making a device node takes privileges that an ordinary user lacks. Without them these
        // two names are left out and the other three are still tested.
        std::filesystem::create_symlink(dir / "zero.ini", dir / "link to zero.ini");
        names.insert(names.end(), {"zero.ini", "link to zero.ini"});
    }
    for (const std::string& name : names) {
        expect_defaults_and_left_alone(dir / name);
    }
}

// Links to the system's own endless and empty devices are only read: a faulty write through
// them would replace the device itself.
TEST(IniFile, LinksToSystemDevicesGiveTheDefaults)
{
    TempDir dir;
    for (const auto& device : {"/dev/zero", "/dev/null"}) {
        std::filesystem::create_symlink(device, dir / "vistrel.ini");
        const IniFile ini(dir / "vistrel.ini");
        EXPECT_EQ(ini.ReadString("Default", "Settings", "0115"), "0115") << device;
        // Removes the link and not the device it points to. The name has to be free again before
        // the next round creates its own link.
        std::filesystem::remove(dir / "vistrel.ini");
    }
}

TEST(IniFile, FileWithoutReadPermissionGivesTheDefaultsAndIsNeverReplaced)
{
    TempDir dir;
    // Writable by everyone, so that for the unprivileged user only the file is in the way.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0777));
    const std::filesystem::path path = dir / "vistrel.ini";
    write_bytes(path, kSettings);
    // Only writing is left to the owner. A write has to keep the other contents of the file, which
    // it cannot do without reading them, so it must refuse even though the directory would let it
    // put a new file in place.
    std::filesystem::permissions(path, std::filesystem::perms(0200));
    {
        const test::WithoutRootBypass without_bypass;
        if (!without_bypass.effective()) {
            GTEST_SKIP() << "cannot take read access away from root here";
        }
        IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("Position", "Left", -1), -1);
        EXPECT_EQ(test::error_message<IniWriteError>([&] { ini.WriteInteger("Position", "Left", 7); }),
                  "Unable to write to " + path.string());
    }
    EXPECT_EQ(read_bytes(path), kSettings);
    EXPECT_EQ(test::entry_count(dir.path()), 1u);
}

TEST(IniFile, AFileOfUpTo1MiBIsReadWhole)
{
    TempDir dir;
    const std::string settings = "[Position]\nLeft=5\n";
    const std::string last_key = "\nTop=6\n";  // read only when the whole file is
    // The filler is as long as the limit minus both ends, which makes the file exactly 1048576
    // bytes, with Top on its very last line. The assertion below confirms the size before the
    // reads rely on it.
    write_bytes(dir / "large.ini",
                settings + std::string(kMaxFileSize - settings.size() - last_key.size(), ';') + last_key);
    ASSERT_EQ(std::filesystem::file_size(dir / "large.ini"), kMaxFileSize);
    const IniFile ini(dir / "large.ini");
    EXPECT_EQ(ini.ReadInteger("Position", "Left", 0), 5);
    EXPECT_EQ(ini.ReadInteger("Position", "Top", 0), 6);
}

TEST(IniFile, LongValuesAreCutAt2047Characters)
{
    TempDir dir;
    // 2050 characters in all. The last three differ from the rest, so a cut at the wrong place
    // shows in the result.
    const std::string value = std::string(2047, 'a') + "bcd";
    write_bytes(dir / "long.ini", "[S]\nK=" + value + "\n");
    EXPECT_EQ(IniFile(dir / "long.ini").ReadString("S", "K", ""), value.substr(0, 2047));
}

TEST(IniFile, BomBeforeTheFirstSectionIsSkippedOnReadAndKeptOnWrite)
{
    TempDir dir;
    // The three bytes of the mark stand directly before the bracket. If they were taken as part of
    // the line, it would not begin with a bracket and the section would not be found.
    write_bytes(dir / "bom.ini", "\xEF\xBB\xBF[Position]\r\nLeft=3\r\n");
    IniFile ini(dir / "bom.ini");
    EXPECT_EQ(ini.ReadInteger("Position", "Left", 0), 3);

    ini.WriteInteger("Position", "Left", 12);
    ini.WriteInteger("Position", "Top", 4);
    // The mark is still there once and at the front after two writes, and the added Top line takes
    // the file's carriage return and line feed.
    EXPECT_EQ(read_bytes(dir / "bom.ini"), "\xEF\xBB\xBF[Position]\r\nLeft=12\r\nTop=4\r\n");
}

// Sections and keys appear in the order of the writes, with an empty line between sections. A new
// key keeps the spelling it was given, here width in lower case, and is still found as WIDTH.
TEST(IniFile, WritesToANewFileCreateSectionsInOrder)
{
    TempDir dir;
    IniFile ini(dir / "vistrel.ini");
    ini.WriteInteger("Position", "Left", -8);
    ini.WriteInteger("Position", "Top", 0);
    ini.WriteInteger("Position", "Height", 227);
    ini.WriteInteger("Position", "width", 208);
    ini.WriteString("Default", "Settings", "0115H1");

    EXPECT_EQ(read_bytes(dir / "vistrel.ini"), "[Position]\n"
                                               "Left=-8\n"
                                               "Top=0\n"
                                               "Height=227\n"
                                               "width=208\n"
                                               "\n"
                                               "[Default]\n"
                                               "Settings=0115H1\n");
    EXPECT_EQ(ini.ReadInteger("position", "WIDTH", 0), 208);
    EXPECT_EQ(ini.ReadString("default", "settings", ""), "0115H1");
}

TEST(IniFile, WritesKeepEveryOtherByteOfTheFile)
{
    TempDir dir;
    // Far longer than the 2047 characters at which a value is cut on reading, so this line shows
    // that the cut does not reach the bytes written back.
    const std::string long_line(5000, 'z');
    // The length is given because the second byte is zero and would otherwise end the string. The
    // equals sign makes the line look like a key, which must not tempt a write into changing it.
    const std::string binary("\x01\x00\xFF\x7F=\x80", 6);
    const std::string before = "; settings\n"
                               "\n"
                               "[Unknown]\n"
                               "Left=99\n"
                               "junk line without equals\n" +
                               binary + "\n" + long_line +
                               "\n"
                               "[Position]\n"
                               "\t LEFT = 1  \t\n"
                               "Left=2\n"
                               "; trailing comment\n"
                               "\n"
                               "[Other]\n"
                               "Key=Value";
    write_bytes(dir / "keep.ini", before);

    IniFile ini(dir / "keep.ini");
    ini.WriteInteger("position", "Left", 77);  // replaces the first match, keeping its spelling
    ini.WriteInteger("Position", "Top", 5);    // goes after the section's last key
    ini.WriteString("Other", "New", "x");      // the file had no final line break
    ini.WriteString("Default", "Settings", "0115H1");

    // In the LEFT line only the 1 becomes 77; the tab, the spaces around the equals sign and the
    // trailing blanks stay. The same key in Unknown and the second Left in Position are untouched.
    // Top follows Left=2, ahead of the comment, so a new key goes after the last key and not at
    // the end of the section.
    const std::string after = "; settings\n"
                              "\n"
                              "[Unknown]\n"
                              "Left=99\n"
                              "junk line without equals\n" +
                              binary + "\n" + long_line +
                              "\n"
                              "[Position]\n"
                              "\t LEFT = 77  \t\n"
                              "Left=2\n"
                              "Top=5\n"
                              "; trailing comment\n"
                              "\n"
                              "[Other]\n"
                              "Key=Value\n"
                              "New=x\n"
                              "\n"
                              "[Default]\n"
                              "Settings=0115H1\n";
    EXPECT_EQ(read_bytes(dir / "keep.ini"), after);
}

TEST(IniFile, CrlfFileKeepsCrlfLineBreaks)
{
    TempDir dir;
    // The new width key has to land before the note, and the new Extra section needs an empty line
    // before it, so an inserted line and an added section both have to use the file's line break.
    write_bytes(dir / "crlf.ini", "[Position]\r\nLeft=1\r\n; note\r\n[Default]\r\nSettings=0115\r\n");
    IniFile ini(dir / "crlf.ini");
    ini.WriteInteger("Position", "Left", 30);
    ini.WriteInteger("Position", "width", 208);
    ini.WriteString("Default", "Settings", "1023S0");
    ini.WriteString("Extra", "Key", "v");
    EXPECT_EQ(read_bytes(dir / "crlf.ini"), "[Position]\r\nLeft=30\r\nwidth=208\r\n; note\r\n"
                                            "[Default]\r\nSettings=1023S0\r\n"
                                            "\r\n[Extra]\r\nKey=v\r\n");
}

// Found by the fuzz target: a key added after a last line that ends in a bare carriage return
// was glued to that line, so the write succeeded and the value could not be read back.
TEST(IniFile, KeyAddedAfterALastLineWithoutLineFeedStartsALineOfItsOwn)
{
    // A last line ending in a carriage return gets just the missing line feed, which completes the
    // break. With no break at all, the file's own style is used: the third row gets a line feed
    // and the fourth a carriage return and line feed. The new last line ends without a break, as
    // the old one did.
    const struct {
        std::string_view before;
        std::string_view after;
    } cases[] = {
        {"\xEF\xBB\xBF[Position]\r", "\xEF\xBB\xBF[Position]\r\nLeft=1"},
        {"[Position]\nTop=2\r", "[Position]\nTop=2\r\nLeft=1"},
        {"[Position]\nTop=2", "[Position]\nTop=2\nLeft=1"},
        {"[Position]\r\nTop=2", "[Position]\r\nTop=2\r\nLeft=1"},
    };
    for (const auto& [before, after] : cases) {
        TempDir dir;
        write_bytes(dir / "vistrel.ini", before);
        IniFile ini(dir / "vistrel.ini");
        ini.WriteInteger("Position", "Left", 1);
        EXPECT_EQ(read_bytes(dir / "vistrel.ini"), after);
        EXPECT_EQ(ini.ReadInteger("Position", "Left", 0), 1) << before;
        EXPECT_EQ(ini.ReadString("Position", "Top", "missing"),
                  before.find("Top") == std::string_view::npos ? "missing" : "2")
            << before;
    }
}

TEST(IniFile, EmptyValueIsReplacedInPlace)
{
    TempDir dir;
    // The value has no characters, so the write has to insert at the end of the line, without
    // taking the line break or adding a second A.
    write_bytes(dir / "empty.ini", "[S]\nA=\nB=2\n");
    IniFile ini(dir / "empty.ini");
    ini.WriteString("S", "A", "1");
    EXPECT_EQ(read_bytes(dir / "empty.ini"), "[S]\nA=1\nB=2\n");
}

// The process's file creation mask for as long as it lives.
class WithUmask final {
public:
    // umask() sets the new mask and returns the old one in a single call. The mask belongs to the
    // whole process, so other threads would see it too while this object lives.
    explicit WithUmask(mode_t mask) : m_previous(::umask(mask)) {}
    WithUmask(const WithUmask&) = delete;
    WithUmask& operator=(const WithUmask&) = delete;
    ~WithUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

TEST(IniFile, ANewFileIsTheOwnersAloneAndAnExistingOneKeepsItsPermissions)
{
    // One round: the permissions of the file beforehand, the mask during the write, and the
    // permissions expected afterwards.
    struct Case {
        std::optional<std::filesystem::perms> existing;  // nothing: no file yet
        mode_t umask;
        std::filesystem::perms after;
    };
    using std::filesystem::perms;
    const std::vector<Case> cases = {
        {std::nullopt, 022, perms(0600)},
        // Not what a lax mask would let everyone read.
        {std::nullopt, 0, perms(0600)},
        {std::nullopt, 077, perms(0600)},
        {perms(0640), 022, perms(0640)},
        // Neither narrowed nor widened.
        {perms(0644), 077, perms(0644)},
        {perms(0666), 0, perms(0666)},
        {perms(0600), 0, perms(0600)},
        // Only root may write there.
        {perms(0400), 022, perms(0400)},
    };
    for (const Case& c : cases) {
        // An ordinary user skips just this row and goes on with the others. A row without an
        // existing file compares unequal here, since an empty optional equals no value.
        if (c.existing == perms(0400) && ::geteuid() != 0) {
            continue;
        }
        TempDir dir;
        const std::filesystem::path file = dir / "perm.ini";
        if (c.existing) {
            write_bytes(file, "[S]\nK=1\n");
            std::filesystem::permissions(file, *c.existing);
        }
        // Set after the old file has been prepared, so the mask applies to what the write creates
        // and not to the test's own setup.
        const WithUmask mask(c.umask);
        IniFile(file).WriteInteger("S", "K", 2);
        // The numbers are printed in decimal: permissions 0640 appear as 416 and a mask of 022 as
        // 18.
        const std::string at = "existing " + (c.existing ? std::to_string(int(*c.existing)) : "none") +
                               ", umask " + std::to_string(c.umask);
        EXPECT_EQ(std::filesystem::status(file).permissions(), c.after) << at;
        EXPECT_EQ(read_bytes(file), "[S]\nK=2\n") << at;
    }
}

// A line feed or a carriage return in any of the three parts could start a new line in the file
// and so bring in a key or section of its own. Such a write is dropped without an exception,
// unlike one that fails on disk.
TEST(IniFile, ANameOrValueWithALineBreakIsNotWrittenAndAddsNoKey)
{
    struct Case {
        std::string_view section;
        std::string_view key;
        std::string_view value;
    };
    // Some rows would plant Left=777 in Position and others merely end in a break or consist of
    // one. The last two put the break into the key and the section name.
    const std::vector<Case> cases = {
        {"ScreenCast", "RestoreToken", "abc\n[Position]\nLeft=777"},
        {"ScreenCast", "RestoreToken", "abc\r\n[Position]\r\nLeft=777"},
        {"ScreenCast", "RestoreToken", "abc\r[Position]\rLeft=777"},
        {"Position", "Top", "5\nLeft=777"},
        {"ScreenCast", "RestoreToken", "abc\n"},
        {"ScreenCast", "RestoreToken", "\r"},
        {"ScreenCast", "Left=777\nRestoreToken", "abc"},
        {"ScreenCast]\n[Position", "Left", "777"},
    };
    const std::string original = "[Position]\nLeft=1\nTop=2\n\n[ScreenCast]\nRestoreToken=old\n";
    for (const Case& c : cases) {
        // PrintToString shows the line breaks as escapes, so a failing row stays readable on one
        // line.
        const std::string at = testing::PrintToString(std::string(c.section)) + " " +
                               testing::PrintToString(std::string(c.key)) + " " +
                               testing::PrintToString(std::string(c.value));
        TempDir dir;
        write_bytes(dir / "vistrel.ini", original);
        IniFile ini(dir / "vistrel.ini");
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(read_bytes(dir / "vistrel.ini"), original) << at;
        EXPECT_EQ(ini.ReadInteger("Position", "Left", 0), 1) << at;

        // Nor does it make a file where none was.
        IniFile(dir / "new.ini").WriteString(c.section, c.key, c.value);
        EXPECT_FALSE(std::filesystem::exists(dir / "new.ini")) << at;
    }
    // The file takes a sound value after a refused one.
    TempDir dir;
    write_bytes(dir / "vistrel.ini", original);
    IniFile ini(dir / "vistrel.ini");
    ini.WriteString("ScreenCast", "RestoreToken", "abc\n[Position]\nLeft=777");
    ini.WriteString("ScreenCast", "RestoreToken", "new");
    EXPECT_EQ(read_bytes(dir / "vistrel.ini"),
              "[Position]\nLeft=1\nTop=2\n\n[ScreenCast]\nRestoreToken=new\n");
}

TEST(IniFile, FailedWriteThrowsWithTheFullPathAndChangesNothing)
{
    TempDir dir;
    const std::string original = "[Position]\nLeft=1\n";
    write_bytes(dir / "vistrel.ini", original);
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_directory(dir / "sub" / "is a directory.ini");
    std::filesystem::create_directory(dir / "locked");
    write_bytes(dir / "locked" / "vistrel.ini", original);

    // Makes a new IniFile for each path and expects the full message. Had nothing been thrown,
    // error_message would return an empty string and the comparison would fail.
    const auto expect_failure = [](const std::filesystem::path& path) {
        EXPECT_EQ(
            test::error_message<IniWriteError>([&] { IniFile(path).WriteInteger("Position", "Left", 2); }),
            "Unable to write to " + path.string());
    };

    // Here a regular file stands where a folder is needed: first as the direct parent, then one
    // level higher, where the missing folder cannot be made either.
    expect_failure(dir / "vistrel.ini" / "under a file.ini");
    expect_failure(dir / "vistrel.ini" / "folder under a file" / "vistrel.ini");
    expect_failure(dir / "sub" / "is a directory.ini");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub" / "is a directory.ini"));
    // Still just the directory that blocks the write, so no temporary file was left beside it.
    EXPECT_EQ(test::entry_count(dir / "sub"), 1u);
    {
        const test::ReadOnlyDirectory locked(dir / "locked");
        if (!locked.effective()) {
            GTEST_SKIP() << "cannot take write access away from root here";
        }
        // The first path already has a file, the second would need a new folder. Both have to fail
        // because nothing can be created in the locked directory.
        expect_failure(dir / "locked" / "vistrel.ini");
        expect_failure(dir / "locked" / "new folder" / "vistrel.ini");
    }
    EXPECT_EQ(read_bytes(dir / "locked" / "vistrel.ini"), original);
    EXPECT_EQ(test::entry_count(dir / "locked"), 1u);
}

TEST(IniFile, FirstWriteMakesTheMissingFoldersForTheUserAlone)
{
    TempDir dir;
    const std::filesystem::path config = dir / "home" / ".config";
    // Three levels are missing here: home, .config and vistrel. The first write has to make them
    // all, and the second finds them in place.
    IniFile ini(config / "vistrel" / "vistrel.ini");
    ini.WriteString("Default", "Settings", "0115H1");
    ini.WriteInteger("Position", "Left", 3);

    EXPECT_EQ(read_bytes(config / "vistrel" / "vistrel.ini"),
              "[Default]\nSettings=0115H1\n\n[Position]\nLeft=3\n");
    for (const auto& folder : {dir / "home", config, config / "vistrel"}) {
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700)) << folder;
    }
    // The directory that was already there keeps its 0755; the narrow permissions go just to the
    // folders that the write made.
    EXPECT_EQ(std::filesystem::status(dir.path()).permissions(), std::filesystem::perms(0755));
}

TEST(IniFile, ErrorNamesTheAbsolutePathOfARelativeFile)
{
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // An empty regular file under the name of a folder, so the write below it must fail and the
    // message can be looked at.
    write_bytes("not a folder", "");
    const std::string message = test::error_message<IniWriteError>(
        [] { IniFile("not a folder/./vistrel.ini").WriteString("S", "K", "V"); });
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the temporary directory is removed. The message, built while inside it, has to hold
    // the absolute path with the ./ part gone.
    std::filesystem::current_path(previous);
    EXPECT_EQ(message, "Unable to write to " + (dir / "not a folder" / "vistrel.ini").string());
}

}  // namespace
}  // namespace vistrel::platform
