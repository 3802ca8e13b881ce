#pragma once
// Putting a finished temporary file in the place of its target (Windows), shared by
// the program-path and the native-path file services.
#include <string>

#include "platform/win/win32.h"

namespace vvc::platform::win_detail {

// How long a refusal that passes (a scanner holding the file) is waited out.
inline constexpr unsigned kReplacePatienceMs = 2000;

// Puts `temp` in the place of `target` (both on one volume): an existing target is
// replaced with ReplaceFileW (it keeps its permissions, attributes and streams), a
// new one made with MoveFileExW. Sharing violations, locks and access denied are
// retried for `patienceMs`. Returns ERROR_SUCCESS, or the last error; the target is
// then as it was and `temp` still there.
DWORD PutInPlace(const std::wstring& temp, const std::wstring& target, unsigned patienceMs = kReplacePatienceMs);

}  // namespace vvc::platform::win_detail
