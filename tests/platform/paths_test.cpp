/*
 * Checks how program paths, drive-letter paths in the code page, become native paths below the
 * prefix, along with the current folder and how the prefix is found. Drive letter C becomes
 * drive_c under the prefix root. Each component is matched against existing folders without regard
 * to case, and a component that matches nothing keeps its own spelling, converted to UTF-8. Tests
 * change the process's current folder and environment variables, and set VARNOOK_PREFIX back to
 * the TempPrefix root at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/errors.h"
#include "platform/paths.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;
using namespace vvc::platform;

TEST(Paths, MapsProgramPathsIntoThePrefix) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\Program Files\\OpenVPN\\Config");
    prefix.mkdir("C:\\work");
    fs::create_directories(prefix.root() / "drive_c" / "CAF\xC3\x89");  // "CAFÉ"
    // The native current folder becomes drive_c/work, so relative program paths resolve below it.
    ASSERT_EQ(::chdir((prefix.root() / "drive_c" / "work").c_str()), 0);

    // The dot component is dropped and .. stops at the drive root, so C:\..\..\escape gives
    // drive_c/escape. A path without a drive, such as \Program Files\a, goes to drive C.
    // Drive-relative C:x.txt lands at the drive root, not in work, and a path starting with / is
    // used as native, backslash included.
    struct Case {
        const char* program;
        const char* native;  // relative to the prefix, or absolute
    } cases[] = {
        {"C:\\Program Files\\OpenVPN\\config\\x.ovpn", "drive_c/Program Files/OpenVPN/Config/x.ovpn"},
        {"c:\\PROGRAM FILES\\openvpn\\CONFIG\\", "drive_c/Program Files/OpenVPN/Config"},
        {"C:\\Program Files\\OpenVPN\\\\config\\new\\x", "drive_c/Program Files/OpenVPN/Config/new/x"},
        {"C:/Program Files//OpenVPN/config", "drive_c/Program Files/OpenVPN/Config"},
        {"D:\\data\\x", "drive_d/data/x"},
        {"C:", "drive_c"},
        {"C:x.txt", "drive_c/x.txt"},
        {"\\Program Files\\a", "drive_c/Program Files/a"},
        {"C:\\work\\..\\program files\\.\\b", "drive_c/Program Files/b"},
        {"C:\\..\\..\\escape", "drive_c/escape"},
        {"caf\xE9\\f", "drive_c/work/caf\xC3\xA9/f"},      // relative: no such folder below work
        {"C:\\caf\xE9\\f", "drive_c/CAF\xC3\x89/f"},       // found without regard to case, code page -> UTF-8
        {"sub\\f", "drive_c/work/sub/f"},
        {"/tmp/native\\name", "/tmp/native\\name"},         // native paths are used as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // Expected paths beginning with / are absolute; the rest are relative to the prefix root.
        const fs::path expected = c.native[0] == '/' ? fs::path(c.native) : prefix.root() / c.native;
        EXPECT_EQ(NativePath(c.program), expected);
    }
}

TEST(Paths, CurrentDirectoryAsProgramPath) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\Work\\Sub");
    SetCurrentDirectory("c:\\work\\sub");
    EXPECT_EQ(CurrentDirectory(), "C:\\Work\\Sub");
    SetCurrentDirectory("C:\\");
    EXPECT_EQ(CurrentDirectory(), "C:\\");
    SetCurrentDirectory("/tmp");
    EXPECT_EQ(CurrentDirectory(), "/tmp");
    try {
        SetCurrentDirectory("C:\\missing");
        FAIL();
    } catch (const vvc::FileError& e) {
        EXPECT_EQ(e.file(), "C:\\missing");
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
}

// Without VARNOOK_PREFIX the prefix is varnook-client under XDG_DATA_HOME, or under
// HOME/.local/share when that is unset.
TEST(Paths, PrefixFromTheEnvironment) {
    vvc::test::TempPrefix prefix;
    EXPECT_EQ(Prefix(), prefix.root());
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string oldXdg = xdg ? xdg : "";
    unsetenv("VARNOOK_PREFIX");
    setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(Prefix(), fs::path("/data/x/varnook-client"));
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(Prefix(), fs::path("/home/someone/.local/share/varnook-client"));
    // HOME and XDG_DATA_HOME are restored only if they were set. VARNOOK_PREFIX is set back to the
    // TempPrefix root so later calls see the test's prefix again.
    if (home) setenv("HOME", oldHome.c_str(), 1);
    if (xdg) setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
    setenv("VARNOOK_PREFIX", prefix.root().c_str(), 1);
}

// The export changes the current folder; a relative prefix must not follow it.
TEST(Paths, ARelativePrefixStaysWhereItWasFirstSeen) {
    vvc::test::TempPrefix prefix;
    prefix.mkdir("C:\\work");
    ASSERT_EQ(::chdir(prefix.root().parent_path().c_str()), 0);
    // The prefix is given relative to its parent folder, which is now current; moving the current
    // folder afterwards must not move the prefix.
    setenv("VARNOOK_PREFIX", prefix.root().filename().c_str(), 1);
    const fs::path before = NativePath("C:\\x");
    EXPECT_EQ(before, prefix.root() / "drive_c" / "x");
    SetCurrentDirectory("C:\\work");
    EXPECT_EQ(NativePath("C:\\x"), before);
    EXPECT_EQ(Prefix(), prefix.root());
    setenv("VARNOOK_PREFIX", prefix.root().c_str(), 1);
}
