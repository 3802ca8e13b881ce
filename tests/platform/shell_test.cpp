/*
 * Drives ShellOpen, ShellOpenAndWait and RunBatchFile against real processes started from a
 * temporary prefix that maps Windows-style paths onto host files. PutScript writes each program
 * into the prefix and makes it executable. The program then reports back through its exit code,
 * its captured output lines, or a file it writes, which WaitForFile polls for. Paths are often
 * given in a different case from the one written, so each lookup must fold case. PATH is swapped
 * around the document cases to control which opener can be found, and it is put back before the
 * checks that follow.
 */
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

// Stores the body at the Windows-style path inside the prefix, then sets owner read/write/execute
// and read for everyone else, so the platform can execute the file directly.
void PutScript(const vvc::test::TempPrefix& prefix, const std::string& path, const std::string& body) {
    prefix.put(path, body);
    fs::permissions(prefix.native(path), fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Waits (bounded) for a file that another process writes.
std::string WaitForFile(const vvc::test::TempPrefix& prefix, const std::string& path) {
    // Checks every 10 ms and gives up after 3000 tries, so a writer that never appears costs about
    // 30 seconds before get is called anyway.
    for (int i = 0; i < 3000 && !prefix.exists(path); ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(20ms);  // let the writer finish its line
    return prefix.get(path);
}

}  // namespace

TEST(Shell, StartsAProgramWithTheArgumentZeroAndThePrefix) {
    vvc::test::TempPrefix prefix;
    // Host path built from the prefix root, because the script writes the file with its own shell
    // commands, not through the prefix.
    const std::string out = (prefix.root() / "drive_c" / "out.txt").string();
    // Writing to a .tmp name and then using mv means out.txt appears only with its full line, so
    // the reader never sees half of it.
    PutScript(prefix, "C:\\bin\\Script.bat",
              "#!/bin/sh\necho \"$# $1 $VARNOOK_PREFIX $VARNOOK_REG\" > \"" + out + ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n");
    // Opened as C:\BIN\script.bat although written as C:\bin\Script.bat, so the name must resolve
    // regardless of case.
    ASSERT_TRUE(ShellOpen("C:\\BIN\\script.bat", WindowState::Hidden));
    const std::string got = WaitForFile(prefix, "C:\\out.txt");
    const char* reg = std::getenv("VARNOOK_REG");
    const std::string expectedReg = reg && *reg ? std::string(reg) : "";
    // "1 0 <root>" means one argument, the argument "0", and VARNOOK_PREFIX equal to the prefix
    // root; the cut at the first blank from index 4 drops the VARNOOK_REG part that follows.
    EXPECT_EQ(got.substr(0, got.find(' ', 4)), "1 0 " + prefix.root().string()) << got;
    // VARNOOK_REG is checked only when this process has it set and non-empty; the child's line
    // must then contain it.
    if (!expectedReg.empty()) {
        EXPECT_NE(got.find(expectedReg), std::string::npos) << got;
    }
}

TEST(Shell, WaitsForTheProgramWithinTheLimit) {
    vvc::test::TempPrefix prefix;
    // Exits with 3 only when its first argument is "0", so a code of 3 also proves that argument
    // was passed; any other argument gives 1.
    PutScript(prefix, "C:\\exit3.bat", "#!/bin/sh\n[ \"$1\" = 0 ] && exit 3\nexit 1\n");
    int code = -1;
    EXPECT_EQ(ShellOpenAndWait("C:\\exit3.bat", WindowState::Hidden, 60s, &code), WaitResult::Finished);
    EXPECT_EQ(code, 3);

    // A script without a "#!" line runs through the shell.
    PutScript(prefix, "C:\\plain.bat", "exit 4\n");
    // Exit code 4 comes from the body itself, which shows the file was run even without an
    // interpreter line.
    EXPECT_EQ(ShellOpenAndWait("C:\\plain.bat", WindowState::Hidden, 60s, &code), WaitResult::Finished);
    EXPECT_EQ(code, 4);

    PutScript(prefix, "C:\\slow.bat", "#!/bin/sh\nsleep 2\n");
    // The 2 s sleep outlasts the 50 ms limit; no code pointer is given, because a timed-out
    // program has no exit code to report.
    EXPECT_EQ(ShellOpenAndWait("C:\\slow.bat", WindowState::Hidden, 50ms), WaitResult::TimedOut);
}

TEST(Shell, NothingToStart) {
    vvc::test::TempPrefix prefix;
    // A missing file and an empty path both fail before anything starts.
    EXPECT_FALSE(ShellOpen("C:\\missing.bat", WindowState::Hidden));
    EXPECT_FALSE(ShellOpen("", WindowState::Normal));
    // Distinct from TimedOut: nothing was started, so there is nothing to wait for.
    EXPECT_EQ(ShellOpenAndWait("C:\\missing.bat", WindowState::Hidden, 1s), WaitResult::NotStarted);

    // A document goes to xdg-open; without it nothing can open the document.
    prefix.put("C:\\help\\Frame.html", "<html></html>");
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    // PATH points at a folder that does not exist, so no xdg-open can be found.
    setenv("PATH", (prefix.root() / "nothing-here").c_str(), 1);
    // The HTML file is not a program, so it needs the opener; with none on PATH the call reports
    // failure.
    EXPECT_FALSE(ShellOpen("C:\\help\\Frame.html", WindowState::Normal));
    // A stand-in opener receives the native path.
    prefix.mkdir("C:\\opener");
    const std::string out = (prefix.root() / "opened.txt").string();
    // The opener records its argument count and first argument in opened.txt under the prefix
    // root.
    PutScript(prefix, "C:\\opener\\xdg-open", "#!/bin/sh\necho \"$#:$1\" > \"" + out + "\"\n");
    setenv("PATH", prefix.native("C:\\opener").c_str(), 1);
    int code = -1;
    // Asked for as frame.HTML; the exit code 0 is the opener's own.
    EXPECT_EQ(ShellOpenAndWait("C:\\help\\frame.HTML", WindowState::Normal, 60s, &code), WaitResult::Finished);
    // PATH is restored right after the call, before any checks, so later tests in the process see
    // the original search path.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(code, 0);
    // Exactly one argument, and it is the host path in the case the file was written with
    // (Frame.html), not the case it was asked for in.
    EXPECT_EQ(prefix.get(out), "1:" + prefix.native("C:\\help\\Frame.html").string() + "\n");
}

// ---------------------------------------------------------------- batch files

TEST(BatchFile, RunsInItsOwnFolderAndKeepsItsExitCodeAndLastLines) {
    vvc::test::TempPrefix prefix;
    // The folder name holds &, parentheses, blanks and %TEMP%, all of which carry meaning in shell
    // or batch syntax; the first case's pwd output must show the name unchanged.
    const std::string folder = "C:\\a&b (x) %TEMP%";
    prefix.mkdir(folder);
    struct Case {
        const char* what;
        std::string script;
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"folder and argument", "#!/bin/sh\npwd -P\necho \"[$1]\"\n", 0,
         {fs::canonical(prefix.native(folder)).string(), "[0]"}},
        {"failure on standard error", "#!/bin/sh\necho working\necho 'run: cannot write the log' >&2\nexit 1\n", 1,
         {"working", "run: cannot write the log"}},
        // CR LF and lone CR end lines, blank lines and blanks at the end go, an
        // unfinished last line counts.
        {"line ends", "#!/bin/sh\nprintf 'a \\r\\n\\r\\nb\\rc\\n  \\nd'\n", 0, {"a", "b", "c", "d"}},
        {"no output", "exit 7\n", 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites the same run.bat in the same folder, so the cases run strictly one
        // after another.
        PutScript(prefix, folder + "\\run.bat", c.script);
        const auto cwd = fs::current_path();
        const BatchRun run = RunBatchFile(folder + "\\run.bat", 60s);
        // The folder change applies to the child only; the test process's own current directory
        // must be the same after the run.
        EXPECT_EQ(fs::current_path(), cwd);
        EXPECT_EQ(run.outcome, WaitResult::Finished);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // In the failure case, standard error lines are kept together with standard output lines,
        // in the order they were written.
        EXPECT_EQ(run.lastLines, c.lines);
    }
}

TEST(BatchFile, OutputIsBoundedToItsLastLines) {
    vvc::test::TempPrefix prefix;
    // 100 000 lines, the last of them longer than a kept line may be.
    PutScript(prefix, "C:\\b\\many.bat",
              "#!/bin/sh\ni=0\nwhile [ $i -lt 100000 ]; do echo \"line $i\"; i=$((i+1)); done\n"
              "printf '%0500d\\n' 0\n");
    // The 120 s limit leaves room for a 100 000-pass shell loop.
    const BatchRun run = RunBatchFile("C:\\b\\many.bat", 120s);
    ASSERT_EQ(run.outcome, WaitResult::Finished);
    // Only the last kBatchOutputLines lines are kept, however many were printed.
    ASSERT_EQ(run.lastLines.size(), kBatchOutputLines);
    // Index size-2 is the last loop line, because the 500-zero line follows it.
    EXPECT_EQ(run.lastLines[kBatchOutputLines - 2], "line 99999");
    // The zero line is 500 characters long and comes back cut to kBatchOutputLineLength, so that
    // limit is taken to be under 500.
    EXPECT_EQ(run.lastLines.back(), std::string(kBatchOutputLineLength, '0'));
}

TEST(BatchFile, OneStillRunningAtTheLimitGoesOnWithoutBlockingOnItsOutput) {
    vvc::test::TempPrefix prefix;
    // After the limit it writes far more than a pipe holds, then leaves a mark.
    PutScript(prefix, "C:\\b\\slow.bat",
              "#!/bin/sh\nsleep 1\nhead -c 1000000 /dev/zero | tr '\\0' x\necho done > done.txt\n");
    const auto t0 = std::chrono::steady_clock::now();
    // The script sleeps 1 s against a 100 ms limit, so the call returns TimedOut while the script
    // is still running.
    EXPECT_EQ(RunBatchFile("C:\\b\\slow.bat", 100ms).outcome, WaitResult::TimedOut);
    // Returning within 900 ms shows the call does not wait for the sleep to end.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 900ms);
    // done.txt is written relative to C:\b, the script's folder. It appears only if the script got
    // past writing 1 000 000 bytes after the call returned, so that output must not block the
    // script.
    EXPECT_EQ(WaitForFile(prefix, "C:\\b\\done.txt"), "done\n");

    // A program the batch file leaves running holds the output open: the wait ends
    // with the batch file all the same.
    PutScript(prefix, "C:\\b\\leaves.bat", "#!/bin/sh\necho started\nsleep 30 &\nexit 0\n");
    const auto t1 = std::chrono::steady_clock::now();
    // The background sleep 30 inherits the output and keeps it open for 30 s after the script
    // exits.
    const BatchRun run = RunBatchFile("C:\\b\\leaves.bat", 60s);
    // Finishing within 10 s shows the wait follows the script's exit rather than the closing of
    // its output.
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 10s);
    EXPECT_EQ(run.outcome, WaitResult::Finished);
    EXPECT_EQ(run.lastLines, std::vector<std::string>{"started"});
}

TEST(BatchFile, NothingToRun) {
    vvc::test::TempPrefix prefix;
    // A folder whose name looks like a batch file.
    prefix.mkdir("C:\\folder.bat");
    // A missing file, an empty path and a folder: each gives NotStarted with no output lines.
    for (const char* path : {"C:\\missing.bat", "", "C:\\folder.bat"}) {
        SCOPED_TRACE(path);
        const BatchRun run = RunBatchFile(path, 1s);
        EXPECT_EQ(run.outcome, WaitResult::NotStarted);
        EXPECT_TRUE(run.lastLines.empty());
    }
}
