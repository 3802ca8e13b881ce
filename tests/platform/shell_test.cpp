#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/shell.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;
using namespace vvc::platform;
using namespace std::chrono_literals;

namespace {

void PutScript(const vvc::test::TempPrefix& prefix, const std::string& path, const std::string& body) {
    prefix.put(path, body);
    fs::permissions(prefix.native(path), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Waits (bounded) for a file that another process writes.
std::string WaitForFile(const vvc::test::TempPrefix& prefix, const std::string& path) {
    for (int i = 0; i < 3000 && !prefix.exists(path); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(20ms);  // let the writer finish its line
    return prefix.get(path);
}

}  // namespace

TEST(Shell, StartsAProgramWithTheArgumentZeroAndThePrefix) {
    vvc::test::TempPrefix prefix;
    const std::string out = (prefix.root() / "drive_c" / "out.txt").string();
    PutScript(prefix, "C:\\bin\\Script.bat",
              "#!/bin/sh\necho \"$# $1 $VARNOOK_PREFIX $VARNOOK_REG\" > \"" + out + ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n");
    ASSERT_TRUE(ShellOpen("C:\\BIN\\script.bat", WindowState::Hidden));
    const std::string got = WaitForFile(prefix, "C:\\out.txt");
    const char* reg = std::getenv("VARNOOK_REG");
    const std::string expectedReg = reg && *reg ? std::string(reg) : "";
    EXPECT_EQ(got.substr(0, got.find(' ', 4)), "1 0 " + prefix.root().string()) << got;
    if (!expectedReg.empty()) {
        EXPECT_NE(got.find(expectedReg), std::string::npos) << got;
    }
}

TEST(Shell, WaitsForTheProgramWithinTheLimit) {
    vvc::test::TempPrefix prefix;
    PutScript(prefix, "C:\\exit3.bat", "#!/bin/sh\n[ \"$1\" = 0 ] && exit 3\nexit 1\n");
    int code = -1;
    EXPECT_EQ(ShellOpenAndWait("C:\\exit3.bat", WindowState::Hidden, 60s, &code), WaitResult::Finished);
    EXPECT_EQ(code, 3);

    // A script without a "#!" line runs through the shell.
    PutScript(prefix, "C:\\plain.bat", "exit 4\n");
    EXPECT_EQ(ShellOpenAndWait("C:\\plain.bat", WindowState::Hidden, 60s, &code), WaitResult::Finished);
    EXPECT_EQ(code, 4);

    PutScript(prefix, "C:\\slow.bat", "#!/bin/sh\nsleep 2\n");
    EXPECT_EQ(ShellOpenAndWait("C:\\slow.bat", WindowState::Hidden, 50ms), WaitResult::TimedOut);
}

TEST(Shell, NothingToStart) {
    vvc::test::TempPrefix prefix;
    EXPECT_FALSE(ShellOpen("C:\\missing.bat", WindowState::Hidden));
    EXPECT_FALSE(ShellOpen("", WindowState::Normal));
    EXPECT_EQ(ShellOpenAndWait("C:\\missing.bat", WindowState::Hidden, 1s), WaitResult::NotStarted);

    // A document goes to xdg-open; without it nothing can open the document.
    prefix.put("C:\\help\\Frame.html", "<html></html>");
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (prefix.root() / "nothing-here").c_str(), 1);
    EXPECT_FALSE(ShellOpen("C:\\help\\Frame.html", WindowState::Normal));
    // A stand-in opener receives the native path.
    prefix.mkdir("C:\\opener");
    const std::string out = (prefix.root() / "opened.txt").string();
    PutScript(prefix, "C:\\opener\\xdg-open", "#!/bin/sh\necho \"$#:$1\" > \"" + out + "\"\n");
    setenv("PATH", prefix.native("C:\\opener").c_str(), 1);
    int code = -1;
    EXPECT_EQ(ShellOpenAndWait("C:\\help\\frame.HTML", WindowState::Normal, 60s, &code), WaitResult::Finished);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(prefix.get(out), "1:" + prefix.native("C:\\help\\Frame.html").string() + "\n");
}
