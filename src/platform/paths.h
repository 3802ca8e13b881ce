#pragma once
// Where program paths lead. The program builds Windows-style paths ("C:\Program
// Files\OpenVPN\config\x.ovpn") by plain concatenation; only this layer turns
// them into native paths. On Windows a path is used as it is.
#include <filesystem>
#include <string>

namespace vvc::platform {

// The prefix folder standing in for the Windows machine (Linux): VARNOOK_PREFIX,
// else $XDG_DATA_HOME/varnook-client, else ~/.local/share/varnook-client.
// Read anew at every call, so tests can point it elsewhere; a relative value is made
// absolute against the current folder of the first call that sees it (the programs
// call this first thing), so a later change of folder (a test's) does not move it.
std::filesystem::path Prefix();

// Program path (code page) -> native path. Linux rules:
// - a path beginning with "/" is native and used as it is;
// - otherwise "\" and "/" both separate, runs of separators count as one;
// - "X:" at the start maps to <prefix>/drive_x/, a leading separator to <prefix>/drive_c/,
//   anything else is relative to the current directory;
// - a component that does not exist with its exact case matches an entry of its
//   folder that differs only in case.
std::filesystem::path NativePath(const std::string& programPath);

// The current directory, as a program path (code page), and changing it.
std::string CurrentDirectory();
void SetCurrentDirectory(const std::string& programPath);  // throws FileError

// Directory of the running executable (native).
std::filesystem::path ExecutableDirectory();

}  // namespace vvc::platform
