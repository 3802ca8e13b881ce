#pragma once
// Starting documents with the shell's "Open" verb, and running the client
// installation's batch files.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vvc::platform {

enum class WindowState { Hidden = 0, Normal = 1 };

// "Open" on a path (code page program path), parameter "0", without waiting.
// Linux: an executable file runs as a program with the argument "0", its output
// discarded; anything else goes to xdg-open. Returns false when nothing could be
// started (missing file, no handler).
bool ShellOpen(const std::string& path, WindowState state);

enum class WaitResult { Finished, TimedOut, NotStarted };

// The same, then waits at most `limit` for the started program to end.
WaitResult ShellOpenAndWait(const std::string& path, WindowState state,
                            std::chrono::milliseconds limit, int* exitCode = nullptr);

// How many of a batch file's last output lines are kept, and how long a kept line
// may be (bytes; the rest of a longer line is dropped): enough to say what failed,
// bounded whatever the batch file writes.
inline constexpr std::size_t kBatchOutputLines = 12;
inline constexpr std::size_t kBatchOutputLineLength = 400;

// What running a batch file came to.
struct BatchRun {
    WaitResult outcome = WaitResult::NotStarted;
    int exitCode = -1;                   // Finished: the batch file's exit code
    std::vector<std::string> lastLines;  // its last output lines (standard output and error together, code page)
    std::string reason;                  // NotStarted: why, as the system says it
};

// Runs a batch file (program path) with the argument "0", as the client's batch
// files have always been started, and waits at most `limit` for it to end.
// It starts in its own folder; the program's current folder is neither used nor
// changed. Windows: `cmd.exe /d /c` (no AutoRun command of the machine runs first),
// without a console window, given only ".\<name>" so that no character of the folder
// ("&", "%", parentheses) is taken as syntax (a name holding "%" is not started).
// Linux: the stand-in script runs as a program.
// Standard input is empty. A batch file still running at the limit goes on; its
// output is read on and dropped, so it never blocks on a full pipe.
BatchRun RunBatchFile(const std::string& path, std::chrono::milliseconds limit);

namespace detail {

// The last lines of an output stream, bounded: lines end at LF, CR LF or a lone CR;
// blanks at a line's end and blank lines are dropped.
class OutputTail {
public:
    void add(const char* data, std::size_t size);
    std::vector<std::string> lines() const;  // with the unfinished last line

private:
    void endLine();
    std::vector<std::string> lines_;  // at most kBatchOutputLines, oldest first
    std::string current_;
    bool pendingCr_ = false;
};

// Reads a pipe on a thread of its own until its writers have all closed it (which
// may be after the caller stopped waiting: a batch file can outlive the wait, or
// leave a program running that holds the pipe), so a writer never blocks.
class PipeDrain {
public:
    // read: fills the buffer, returns the byte count, 0 at the end or on an error.
    // close: called once on the reader thread after the end.
    using ReadFn = std::size_t (*)(void* handle, char* buffer, std::size_t size);
    using CloseFn = void (*)(void* handle);
    PipeDrain(void* handle, ReadFn read, CloseFn close);
    // The lines read so far, after waiting up to `settle` for the end of the output.
    std::vector<std::string> lines(std::chrono::milliseconds settle) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace detail

}  // namespace vvc::platform
