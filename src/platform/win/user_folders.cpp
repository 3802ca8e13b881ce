// The account's own folders, through the Shell's known folders: they follow a
// folder the user (or OneDrive) moved, which the profile's fixed path would not.
#include "platform/user_folders.h"

#include "platform/win/win32.h"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace vvc::platform {

std::optional<std::string> UserDesktopFolder() {
    // The account running the program (never the default profile's or the system's
    // Desktop): no token given means the caller's own.
    PWSTR found = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, &found);
    std::wstring desktop = SUCCEEDED(hr) && found ? std::wstring(found) : std::wstring();
    CoTaskMemFree(found);
    if (desktop.empty()) return std::string();
    return win_detail::Narrow(desktop);  // the program's text (UTF-8) holds any name
}

}  // namespace vvc::platform
