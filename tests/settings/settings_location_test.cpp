/*
 * Checks which path settings_location picks for vistrel.ini, on two levels. The first test passes
 * it a table of made-up facts, so each rule and its rank can be tried without arranging a machine
 * to match. The second passes it real folders below a temporary one, after setting up their
 * permissions, HOME and XDG_CONFIG_HOME. The environment belongs to the whole process, so a scoped
 * helper changes it and puts the old values back before the next test.
 */
#include "settings/settings_location.h"
#include "tests/platform/file_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace vistrel::settings {
namespace {

TEST(SettingsLocation, BesideTheExecutableWhenThereOrWritableElseInTheConfigurationFolder)
{
    const struct {
        const char* name;
        bool file_there;
        bool writable;
        const char* xdg_config_home;
        const char* home;
        const char* expected;
        // Defaulted and last, so that rows ending at `expected` leave it empty; only the last four
        // rows give a system folder.
        const char* application_data = "";
    } cases[] = {
        {"portable, writable folder", false, true, "/cfg", "/home/u", "/opt/v/bin/vistrel.ini"},
        {"file kept in a read-only folder", true, false, "/cfg", "/home/u", "/opt/v/bin/vistrel.ini"},
        {"file there and writable", true, true, "", "/home/u", "/opt/v/bin/vistrel.ini"},
        {"installed, XDG_CONFIG_HOME set", false, false, "/cfg", "/home/u", "/cfg/vistrel/vistrel.ini"},
        {"XDG_CONFIG_HOME with a final slash", false, false, "/cfg/", "/home/u", "/cfg/vistrel/vistrel.ini"},
        {"installed, XDG_CONFIG_HOME empty", false, false, "", "/home/u",
         "/home/u/.config/vistrel/vistrel.ini"},
        {"relative XDG_CONFIG_HOME is ignored", false, false, "cfg", "/home/u",
         "/home/u/.config/vistrel/vistrel.ini"},
        {"XDG_CONFIG_HOME needs no HOME", false, false, "/cfg", "", "/cfg/vistrel/vistrel.ini"},
        {"no configuration folder at all", false, false, "", "", "/opt/v/bin/vistrel.ini"},
        {"relative HOME is ignored", false, false, "", "home/u", "/opt/v/bin/vistrel.ini"},
        {"the system's own settings folder comes first", false, false, "/cfg", "/home/u",
         "/appdata/Vistrel/vistrel.ini", "/appdata"},
        {"a writable folder wins over the system's", false, true, "", "", "/opt/v/bin/vistrel.ini",
         "/appdata"},
        {"a file kept wins over the system's folder", true, false, "", "", "/opt/v/bin/vistrel.ini",
         "/appdata"},
        {"a relative system folder is ignored", false, false, "/cfg", "", "/cfg/vistrel/vistrel.ini",
         "appdata"},
    };
    // The executable's folder is the same in every row, so an expected path under /opt/v/bin means
    // "beside the executable".
    for (const auto& c : cases) {
        const SettingsLocationFacts facts{
            .executable_directory = "/opt/v/bin",
            .file_beside_executable = c.file_there,
            .executable_directory_writable = c.writable,
            .application_data = c.application_data,
            .xdg_config_home = c.xdg_config_home,
            .home = c.home,
        };
        // The row's name tells which case failed, as the line number is the same for all of them.
        // EXPECT_EQ carries on after a mismatch, so one run reports every failing row.
        EXPECT_EQ(settings_location(facts), std::filesystem::path(c.expected)) << c.name;
    }
}

// Sets an environment variable (or removes it, for nullopt) for as long as it lives.
class ScopedEnvironment final {
public:
    // The name is kept as a pointer, not copied, so it must outlive the object; the callers here
    // pass literals.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // The old value is copied before set() runs, because setenv may invalidate what getenv
        // returned. A variable that was not set leaves m_old empty, and the destructor then
        // removes it again.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        set(value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() { set(m_old); }

private:
    void set(const std::optional<std::string>& value)
    {
        // An empty string is still a value and is set as one; only nullopt removes the variable.
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SettingsLocation, ProbesTheFolderTheFileAndTheEnvironment)
{
    // Declared first and so destroyed last: the variables and the lock below refer to folders
    // inside it.
    const test::TempDir dir;
    const std::filesystem::path writable = dir / "writable";
    const std::filesystem::path kept = dir / "kept";
    const std::filesystem::path installed = dir / "installed";
    for (const auto& folder : {writable, kept, installed}) {
        std::filesystem::create_directory(folder);
    }
    // Written while the folder still accepts files; its write permission is taken away further
    // down.
    test::write_bytes(kept / "vistrel.ini", "[Default]\nSettings=1\n");
    // Nothing creates this folder: the test expects a path below it all the same.
    const ScopedEnvironment home("HOME", (dir / "home").string());

    {
        const ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(settings_location(writable), writable / "vistrel.ini");
    }
    // Both folders are checked as an unprivileged user while `locked` lives.
    std::filesystem::permissions(kept, std::filesystem::perms(0555));
    const test::ReadOnlyDirectory locked(installed);
    // The check of the writable folder has already run by now, so a skip loses only the checks
    // that need write access to be refused.
    if (!locked.effective()) {
        GTEST_SKIP() << "cannot take write access away from root here";
    }
    EXPECT_EQ(settings_location(kept), kept / "vistrel.ini");
    {
        const ScopedEnvironment xdg("XDG_CONFIG_HOME", (dir / "config").string());
        EXPECT_EQ(settings_location(installed), dir / "config" / "vistrel" / "vistrel.ini");
    }
    {
        // Same folder as above with the variable removed, so the answer has to move to .config
        // under HOME.
        const ScopedEnvironment xdg("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(settings_location(installed), dir / "home" / ".config" / "vistrel" / "vistrel.ini");
    }
}

}  // namespace
}  // namespace vistrel::settings
