#include "platform/user_folders.h"

namespace vvc::platform {

// The prefix is a machine without accounts: its registry's values stand in.
std::optional<std::string> UserDesktopFolder() { return std::nullopt; }

}  // namespace vvc::platform
