#pragma once
// Internals shared by the Windows services: the system headers, without the macros
// that would rename the platform layer's own functions (CreateDirectory, CopyFile,
// RegOpenKey, ...), and the reason texts of failed calls.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CopyFile
#undef CreateDirectory
#undef DeleteFile
#undef SetCurrentDirectory
#undef RegOpenKey
#undef RegQueryValue
#undef RegSetValue
#undef RegCreateKey
#undef RegDeleteValue
#undef RegDeleteTree

#include <string>

namespace vvc::platform::win_detail {

// The system's text for an error number, without the trailing line break and full stop.
std::string SystemMessage(DWORD err);

// The reason of a failed call as the user reads it: "<what> (<system message>)".
inline std::string Reason(const std::string& what, DWORD err) {
    return what + " (" + SystemMessage(err) + ")";
}

// Code page text <-> UTF-16, through the system ANSI code page.
std::wstring Widen(const std::string& codePage);
std::string Narrow(const std::wstring& wide);

}  // namespace vvc::platform::win_detail
