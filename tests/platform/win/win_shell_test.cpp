// Starting batch files through the shell's "Open" verb.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/file_helpers.h"
#include "platform/shell.h"
#include "win_test_dir.h"

namespace vvc {
namespace {

using namespace std::chrono_literals;
using test::WinTestDir;

// A batch file that writes its arguments to args.txt beside it (the redirection comes
// first: "echo 0>file" would redirect stream 0).
std::string ArgsBatch(const WinTestDir& dir) {
    return "@echo off\r\n>\"" + (dir / "args.tmp") + "\" echo [%1][%2]\r\nmove /y \"" + (dir / "args.tmp") +
           "\" \"" + (dir / "args.txt") + "\" >nul\r\nexit /b 3\r\n";
}

// The content of a file the batch file writes, once it has (bounded: the test fails
// rather than hangs).
std::string Await(const WinTestDir& dir, const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end) {
        const std::string text = dir.get(name);
        if (!text.empty()) return text;
        std::this_thread::sleep_for(50ms);
    }
    return "(the batch file did not write " + name + ")";
}

TEST(WinShell, HiddenBatchFileRunsWithArgumentZero) {
    WinTestDir dir;
    dir.put("addtap.bat", ArgsBatch(dir));
    ASSERT_TRUE(RunBrowser1(dir / "addtap.bat"));
    EXPECT_EQ(Await(dir, "args.txt"), "[0][]\r\n");
}

TEST(WinShell, StartAndWait) {
    WinTestDir dir;
    dir.put("show.bat", ArgsBatch(dir));
    int code = -1;
    EXPECT_EQ(platform::ShellOpenAndWait(dir / "show.bat", platform::WindowState::Hidden, 120s, &code),
              platform::WaitResult::Finished);
    EXPECT_EQ(dir.get("args.txt"), "[0][]\r\n");  // done when the wait returns
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(RunBrowser1AndWait(dir / "show.bat", 120s));

    // A batch file that runs until told to stop outlives a zero limit. It is let
    // finish before the test ends: one left running would outlive the test program.
    dir.put("wait.bat", "@echo off\r\n:loop\r\nif not exist \"" + (dir / "stop") + "\" goto loop\r\n>\"" +
                            (dir / "done.tmp") + "\" echo done\r\nmove /y \"" + (dir / "done.tmp") + "\" \"" +
                            (dir / "done.txt") + "\" >nul\r\n");
    EXPECT_EQ(platform::ShellOpenAndWait(dir / "wait.bat", platform::WindowState::Hidden, 0ms),
              platform::WaitResult::TimedOut);
    dir.put("stop", "");
    EXPECT_EQ(Await(dir, "done.txt"), "done\r\n");
}

TEST(WinShell, MissingFileStartsNothing) {
    WinTestDir dir;
    EXPECT_FALSE(platform::ShellOpen(dir / "missing.bat", platform::WindowState::Hidden));
    EXPECT_FALSE(RunBrowser1(dir / "missing.bat"));
    EXPECT_FALSE(RunBrowser(dir / "missing.html"));
    EXPECT_FALSE(RunBrowser(""));
    EXPECT_EQ(platform::ShellOpenAndWait(dir / "missing.bat", platform::WindowState::Hidden, 1s),
              platform::WaitResult::NotStarted);
    EXPECT_FALSE(RunBrowser1AndWait(dir / "missing.bat", 1s));
}

}  // namespace
}  // namespace vvc
