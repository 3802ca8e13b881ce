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
#undef ReplaceFile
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
inline std::string SystemMessage(DWORD err) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.empty()) out = "error " + std::to_string(err);
    return out;
}

// The reason of a failed call as the user reads it: "<what> (<system message>)".
inline std::string Reason(const std::string& what, DWORD err) {
    return what + " (" + SystemMessage(err) + ")";
}

// Code page text -> UTF-16, through the system ANSI code page.
inline std::wstring Widen(const std::string& codePage) {
    if (codePage.empty()) return {};
    const int size = static_cast<int>(codePage.size());
    const int n = MultiByteToWideChar(CP_ACP, 0, codePage.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, codePage.data(), size, out.data(), n);
    return out;
}

}  // namespace vvc::platform::win_detail
