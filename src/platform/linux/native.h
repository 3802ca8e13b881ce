#pragma once
// Internals shared by the Linux services.
#include <filesystem>
#include <string>

namespace vvc::platform::linux_detail {

// The reason of a failed call as the user reads it: "<what> (<system message>)".
std::string Reason(const std::string& what, int err);

// Program path -> native path. With keepLastSpelling the last component is taken as
// written instead of being matched to an existing entry (for renames that only
// change case).
std::filesystem::path MapProgramPath(const std::string& programPath, bool keepLastSpelling);

// Native file name (UTF-8) -> code page, or false when the code page cannot hold it.
bool NativeNameToCodePage(const std::string& utf8, std::string* out);

}  // namespace vvc::platform::linux_detail
