#pragma once
// The system's part of FolderLock (platform layer internals).
#include <string>

namespace vvc::platform::lock_detail {

inline constexpr long long kNoLockFile = -1;

// Opens the lock file of `folder`, making it when missing (hidden, and system on
// Windows). kNoLockFile when it cannot; *retry then says whether trying again soon
// may succeed. *key: a text naming the lock file whatever the spelling of `folder`.
long long OpenLockFile(const std::string& folder, std::string* key, bool* retry);
// Takes the exclusive lock without waiting; false when another holder has it.
bool TryLock(long long handle);
// Closes the lock file, releasing the lock.
void CloseLockFile(long long handle);

}  // namespace vvc::platform::lock_detail
