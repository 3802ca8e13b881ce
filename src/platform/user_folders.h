#pragma once
// Folders of the account running the program.
#include <optional>
#include <string>

namespace vvc::platform {

// The Desktop of the account running the program, as a program path.
// Windows: the Desktop known folder, wherever the user or OneDrive moved it; ""
// when Windows names none (no profile loaded). Linux: nullopt: the prefix has no accounts, and the
// machine's registry stands in.
std::optional<std::string> UserDesktopFolder();

}  // namespace vvc::platform
