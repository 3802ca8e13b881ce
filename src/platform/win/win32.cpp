// Helpers shared by the Windows services.
#include "platform/win/win32.h"

namespace vvc::platform::win_detail {

// Uses the ANSI call, so the text comes in the system code page. Trailing line breaks, spaces and
// full stops are trimmed, and "error <n>" is returned when nothing is left.
std::string SystemMessage(DWORD err) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // n is the count of characters written, so the string takes the whole message; n of zero, for
    // an unknown number, leaves it empty.
    std::string out = n && text ? std::string(text, n) : std::string();
    // FormatMessage allocated the buffer because of ALLOCATE_BUFFER, so LocalFree releases it.
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    if (out.empty()) out = "error " + std::to_string(err);
    return out;
}

// Converts from the system's ANSI code page (CP_ACP), not UTF-8. The first call measures and the
// second fills; a failed measure gives an empty string.
std::wstring Widen(const std::string& codePage) {
    if (codePage.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, codePage.data(), static_cast<int>(codePage.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, codePage.data(), static_cast<int>(codePage.size()), out.data(), n);
    return out;
}

// Converts to the ANSI code page, so characters that page lacks are not kept as they were.
std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

}  // namespace vvc::platform::win_detail
