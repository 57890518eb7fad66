/*
 * Checks on the real Windows file system how the program finds its own folder and its settings
 * file, and how files are read, replaced and probed. Apart from the check of the running program's
 * folder, the tests work in a TempDir of their own. They plant and inspect raw bytes with
 * write_bytes and read_bytes, so that line breaks are compared exactly as they lie on disk, and
 * count folder entries to catch temporary files left behind. Paths built with kUnicodeName make a
 * detour through a narrow string fail.
 */
#include "platform/executable_directory.h"
#include "platform/file_system.h"
#include "platform/formats/ini_file.h"
#include "settings/settings_location.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace vistrel::platform {
namespace {

namespace fs = std::filesystem;

// Names no ANSI code page holds all of: a path that went through a narrow string would lose them.
const fs::path kUnicodeName = fs::path(u8"Vergr\u00f6\u00dferung \u653e\u5927 \u0394");

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir final {
public:
    TempDir()
    {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // apart the folders of one process: the first ends in "-1", the next in "-2".
        static unsigned counter = 0;
        m_path = fs::temp_directory_path() /
                 ("vistrel-files-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
        fs::create_directories(m_path);
    }
    // A copy would remove the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // With an error code, a file that cannot be removed, such as one still open, does not
        // throw out of the destructor, which would end the whole test program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }

    [[nodiscard]] const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

void write_bytes(const fs::path& path, const std::string& bytes)
{
    // Text mode would turn each "\n" into "\r\n" on Windows and spoil the tests that compare line
    // breaks. The stream closes on return, so the bytes are in the file before the code under test
    // opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no white space. A file that cannot be opened gives an empty
    // string, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t entry_count(const fs::path& dir)
{
    // Counts direct entries only, folders included. A folder that does not exist throws, which
    // fails the test.
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ExecutableDirectory, HoldsTheRunningProgram)
{
    const fs::path dir = executable_directory();
    EXPECT_TRUE(dir.is_absolute()) << utf8_text(dir);
    // Tied to the name of this test program: renaming the executable means changing it here too.
    EXPECT_TRUE(fs::exists(dir / "windows_files_tests.exe")) << utf8_text(dir);
}

TEST(IniFile, NewFileHasCrlfLineBreaksInAFolderWithCharactersOutsideTheCodePage)
{
    const TempDir temp;
    // Neither of the two nested folders exists yet, so the first write has to make both.
    const fs::path file = temp.path() / kUnicodeName / kUnicodeName / "vistrel.ini";
    IniFile ini(file);
    ini.WriteString("Position", "Left", "12");
    ini.WriteInteger("Position", "Top", -3);
    ini.WriteString("Default", "Settings", "0115H1");

    EXPECT_EQ(read_bytes(file), "[Position]\r\nLeft=12\r\nTop=-3\r\n\r\n[Default]\r\nSettings=0115H1\r\n");
    // A second IniFile has to find the value on disk, and finds it although section and key are
    // spelled in another case.
    EXPECT_EQ(IniFile(file).ReadInteger("position", "TOP", 0), -3);
    EXPECT_EQ(entry_count(file.parent_path()), 1u) << "a temporary file was left behind";
}

TEST(IniFile, ExistingFileKeepsItsLineBreaksAndEveryOtherByte)
{
    const TempDir temp;
    const fs::path file = temp.path() / "vistrel.ini";
    write_bytes(file, "; kept\r\n[Position]\r\nLeft=1\r\nTop=2\r\n\r\n[Other]\r\nX=y\r\n");
    IniFile ini(file);
    ini.WriteInteger("Position", "Left", 40);
    // Width is a new key: it goes after Top, the last key of its section, and before the blank
    // line that parts the sections.
    ini.WriteInteger("Position", "Width", 300);

    EXPECT_EQ(read_bytes(file),
              "; kept\r\n[Position]\r\nLeft=40\r\nTop=2\r\nWidth=300\r\n\r\n[Other]\r\nX=y\r\n");
    EXPECT_EQ(entry_count(temp.path()), 1u);

    // The file changes underneath the same IniFile object. The next write has to start from what
    // is on disk now and take up its bare "\n".
    write_bytes(file, "[Position]\nLeft=1\n");
    ini.WriteInteger("Position", "Top", 5);
    EXPECT_EQ(read_bytes(file), "[Position]\nLeft=1\nTop=5\n");
}

TEST(IniFile, AValueWithALineBreakIsNotWrittenAndAddsNoKey)
{
    const TempDir temp;
    const fs::path file = temp.path() / "vistrel.ini";
    const std::string original = "[Position]\r\nLeft=1\r\n\r\n[ScreenCast]\r\nRestoreToken=old\r\n";
    write_bytes(file, original);
    IniFile ini(file);
    // Written as they are, these values would add a second Position section with Left=777. The
    // three cover "\n", "\r\n" and a lone "\r" as line breaks. The refusal is silent: an exception
    // would fail the test.
    for (const std::string_view value :
         {"abc\n[Position]\nLeft=777", "abc\r\n[Position]\r\nLeft=777", "abc\r[Position]\rLeft=777"}) {
        ini.WriteString("ScreenCast", "RestoreToken", value);
        EXPECT_EQ(read_bytes(file), original);
        EXPECT_EQ(ini.ReadInteger("Position", "Left", 0), 1);
    }
}

TEST(IniFile, FailedWriteNamesTheFullPathInUtf8AndChangesNothing)
{
    const TempDir temp;
    const fs::path folder = temp.path() / kUnicodeName;
    fs::create_directories(folder / "vistrel.ini");  // a folder where the file should be
    write_bytes(folder / "plain file", "kept");

    // Two ways to fail: the target itself is a folder, or its parent is a plain file, so that no
    // folder can be made there.
    for (const fs::path& path : {folder / "vistrel.ini", folder / "plain file" / "vistrel.ini"}) {
        try {
            IniFile(path).WriteInteger("Position", "Left", 2);
            ADD_FAILURE() << "no error for " << utf8_text(path);
        } catch (const IniWriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + utf8_text(path));
        }
    }
    EXPECT_TRUE(fs::is_directory(folder / "vistrel.ini"));
    EXPECT_EQ(read_bytes(folder / "plain file"), "kept");
    // Just the folder and the plain file set up above: a failed write leaves no temporary file
    // either.
    EXPECT_EQ(entry_count(folder), 2u);
}

TEST(FileSystem, ReadsOnlyRegularFilesOfAtMostTheSizeAsked)
{
    const TempDir temp;
    write_bytes(temp.path() / "four", "1234");
    fs::create_directory(temp.path() / "folder");

    // The limit is inclusive: four bytes pass with a limit of 4, while a limit of 3 gives
    // Unreadable instead of the first three bytes.
    const FileContents whole = read_regular_file(temp.path() / "four", 4);
    EXPECT_EQ(whole.state, FileContents::State::Read);
    EXPECT_EQ(whole.bytes, "1234");
    EXPECT_EQ(read_regular_file(temp.path() / "four", 3).state, FileContents::State::Unreadable);
    EXPECT_EQ(read_regular_file(temp.path() / "folder", 4).state, FileContents::State::Unreadable);
    EXPECT_EQ(read_regular_file(temp.path() / "missing", 4).state, FileContents::State::Missing);
}

TEST(FileSystem, ReplacedFileHoldsTheNewBytesAndNothingIsLeftBeside)
{
    const TempDir temp;
    const fs::path file = temp.path() / kUnicodeName;
    write_bytes(file, "an older and longer file");
    // The length is given because a string built from the literal alone would end at the zero
    // byte: 3 + 1 + 5 + 2 = 11. The old text is longer, so any remainder of it would show.
    const std::string bytes("new\0bytes\r\n", 11);
    EXPECT_EQ(replace_file(file, bytes), ReplaceResult::Done);
    EXPECT_EQ(read_bytes(file), bytes);
    EXPECT_EQ(entry_count(temp.path()), 1u);

    // Unlike a write through IniFile, replacing a file does not make its missing folder.
    EXPECT_EQ(replace_file(temp.path() / "missing folder" / "file", "x"), ReplaceResult::CannotCreate);
    EXPECT_EQ(entry_count(temp.path()), 1u);
}

TEST(FileSystem, ProbesWhetherAFolderTakesNewFilesWithoutLeavingOne)
{
    const TempDir temp;
    const fs::path folder = temp.path() / kUnicodeName;
    fs::create_directory(folder);
    // A path that exists but is no folder has to be told apart from a writable folder.
    write_bytes(temp.path() / "a file", "");

    EXPECT_TRUE(directory_writable(folder));
    EXPECT_EQ(entry_count(folder), 0u);
    EXPECT_FALSE(directory_writable(temp.path() / "missing"));
    EXPECT_FALSE(directory_writable(temp.path() / "a file"));
}

TEST(SettingsLocation, BesideTheExecutableWhenItsFolderIsWritable)
{
    const TempDir temp;
    const fs::path folder = temp.path() / kUnicodeName;
    fs::create_directory(folder);
    EXPECT_EQ(settings::settings_location(folder), folder / "vistrel.ini");
    EXPECT_EQ(entry_count(folder), 0u);
}

// Sets an environment variable for as long as it lives, in its wide form.
class ScopedEnvironment final {
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value) : m_name(name)
    {
        // The old value is copied before the variable is set, since setting it may invalidate the
        // pointer.
        if (const wchar_t* old = ::_wgetenv(name)) {
            m_old = old;
        }
        ::_wputenv_s(m_name, value.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    // If the variable was not set before, m_old is empty, and setting an empty value removes the
    // variable again.
    ~ScopedEnvironment() { ::_wputenv_s(m_name, m_old.c_str()); }

private:
    // Not a copy: the name has to outlive this object, as a string literal does.
    const wchar_t* m_name;
    std::wstring m_old;
};

TEST(SettingsLocation, InApplicationDataWhenTheExecutablesFolderTakesNoFiles)
{
    const TempDir temp;
    const fs::path application_data = temp.path() / kUnicodeName;
    fs::create_directory(application_data);
    // Declared after temp, so APPDATA is put back before the folder it points to is removed.
    const ScopedEnvironment appdata(L"APPDATA", application_data.wstring());

    const fs::path file = settings::settings_location(temp.path() / "missing");
    EXPECT_EQ(file, application_data / "Vistrel" / "vistrel.ini");
    // The first write makes the program's folder.
    IniFile(file).WriteString("Default", "Settings", "0115H1");
    EXPECT_EQ(read_bytes(file), "[Default]\r\nSettings=0115H1\r\n");
}

}  // namespace
}  // namespace vistrel::platform
