// The account's own folders, through the Shell's known folders: they follow a
// folder the user (or OneDrive) moved, which the profile's fixed path would not.
#include "platform/user_folders.h"

#include "platform/win/win32.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace vvc::platform {

namespace {

// The path in the program's code page; nullopt when the code page cannot hold it
// exactly (a '?' in its place would be taken as a wild card, or name another folder).
std::optional<std::string> ToCodePage(const std::wstring& path) {
    const UINT cp = GetACP();
    // The UTF-8 code page loses nothing and takes no "lossy" answer.
    BOOL lossy = FALSE;
    BOOL* lossyArg = cp == CP_UTF8 ? nullptr : &lossy;
    const DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = static_cast<int>(path.size());
    const int n = WideCharToMultiByte(cp, flags, path.data(), size, nullptr, 0, nullptr, lossyArg);
    if (n <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(cp, flags, path.data(), size, out.data(), n, nullptr, lossyArg);
    return out;
}

// The folder's short (8.3) form, which is plain ASCII where the volume keeps short names.
std::wstring ShortForm(const std::wstring& path) {
    const DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring out(n, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), out.data(), n);
    if (written == 0 || written >= n) return {};
    out.resize(written);
    return out;
}

}  // namespace

std::optional<std::string> UserDesktopFolder() {
    // The account running the program (never the default profile's or the system's
    // Desktop): no token given means the caller's own.
    PWSTR found = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, &found);
    std::wstring desktop = SUCCEEDED(hr) && found ? std::wstring(found) : std::wstring();
    CoTaskMemFree(found);
    if (desktop.empty()) return std::string();
    if (std::optional<std::string> path = ToCodePage(desktop)) return path;
    const std::wstring shortForm = ShortForm(desktop);
    if (shortForm.empty()) return std::string();
    return ToCodePage(shortForm).value_or(std::string());
}

}  // namespace vvc::platform
