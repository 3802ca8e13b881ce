// Starting batch files through the shell's "Open" verb, and running them through cmd.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/file_helpers.h"
#include "platform/paths.h"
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

namespace vvc {
namespace {

using namespace std::chrono_literals;
using test::WinTestDir;

// A batch file runs through cmd in its own folder: a folder whose name cmd would
// otherwise take as syntax ("&", parentheses) or expand ("%TEMP%") is its current
// folder, and it gets the argument "0". Its exit code and last output lines come back.
// The folder is printed by "cd", which prints %CD%: Wine's cmd (not Windows') expands
// "%TEMP%" again inside the value of %CD% itself.
TEST(WinBatchFile, RunsInItsOwnFolderAndKeepsItsExitCodeAndLastLines) {
    WinTestDir dir;
    const std::string name = "a&b (x) %TEMP%";
    dir.mkdir(name);
    const std::string folder = dir / name;
    struct Case {
        const char* what;
        std::string script;
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"folder and argument", "@echo off\r\ncd\r\necho [%1]\r\n", 0, {folder, "[0]"}},
        {"failure on standard error",
         "@echo off\r\necho working\r\necho run: cannot write the log 1>&2\r\nexit /b 1\r\n", 1,
         {"working", "run: cannot write the log"}},
        {"no output", "@exit /b 7\r\n", 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.put(name + "\\run.bat", c.script);
        const std::string cwd = platform::CurrentDirectory();
        const platform::BatchRun run = platform::RunBatchFile(folder + "\\run.bat", 120s);
        EXPECT_EQ(platform::CurrentDirectory(), cwd);
        EXPECT_EQ(run.outcome, platform::WaitResult::Finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.lastLines, c.lines);
    }
}

TEST(WinBatchFile, OneStillRunningAtTheLimitGoesOn) {
    WinTestDir dir;
    // Runs until told to stop, then leaves a mark (let finish before the test ends).
    dir.put("wait.bat", "@echo off\r\n:loop\r\nif not exist stop goto loop\r\n>done.txt echo done\r\n");
    const platform::BatchRun run = platform::RunBatchFile(dir / "wait.bat", 0ms);
    EXPECT_EQ(run.outcome, platform::WaitResult::TimedOut);
    dir.put("stop", "");
    const auto end = std::chrono::steady_clock::now() + 120s;
    while (!dir.exists("done.txt") && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(dir.exists("done.txt"));
}

TEST(WinBatchFile, NothingToRun) {
    WinTestDir dir;
    dir.mkdir("folder.bat");
    dir.put("50%.bat", "@exit /b 0\r\n");
    for (const std::string& path : {dir / "missing.bat", std::string(), dir / "folder.bat", dir / "50%.bat"}) {
        SCOPED_TRACE(path);
        const platform::BatchRun run = platform::RunBatchFile(path, 1s);
        EXPECT_EQ(run.outcome, platform::WaitResult::NotStarted);
        EXPECT_FALSE(run.reason.empty());
    }
}

}  // namespace
}  // namespace vvc
