// Program paths on Windows: a path is used as it is.
#include "platform/paths.h"

#include "platform/errors.h"
#include "platform/win/win32.h"

namespace fs = std::filesystem;
using vvc::platform::win_detail::Reason;

namespace vvc::platform {

// There is no prefix on Windows: the program works on the machine itself.
fs::path Prefix() { return {}; }

// The program's text is UTF-8: widened here, whatever the standard library would make
// of narrow text.
fs::path NativePath(const std::string& programPath) { return fs::path(win_detail::Widen(programPath)); }

std::string CurrentDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) throw FileError(".", Reason("Cannot read the current folder", GetLastError()));
        if (n < buffer.size()) {
            buffer.resize(n);
            return win_detail::Narrow(buffer);
        }
        buffer.assign(n, L'\0');  // n is the size needed, with its NUL
    }
}

void SetCurrentDirectory(const std::string& programPath) {
    if (!SetCurrentDirectoryW(win_detail::Widen(programPath).c_str()))
        throw FileError(programPath, Reason("Cannot change to the folder", GetLastError()));
}

fs::path ExecutableDirectory() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return fs::current_path();
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace vvc::platform
