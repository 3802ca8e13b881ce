#pragma once
// Starting documents and programs with the shell's "Open" verb.
#include <chrono>
#include <string>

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

}  // namespace vvc::platform
