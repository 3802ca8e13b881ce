/*
 * Creates a scratch folder under the user's temporary folder and a registry key under
 * HKEY_CURRENT_USER for each test, and removes each when its object is destroyed. Both classes
 * take a unique name from the same process-wide counter. Folder paths are kept as UTF-8 text and
 * turned into wide text at every file call. The folder's teardown clears attributes before
 * deleting, so read-only and hidden entries go too.
 */
#include "win_test_dir.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace vvc::test {
namespace {

// The process id separates test programs running at once, the tick count separates runs, and the
// atomic counter separates objects made within one tick, e.g. "4120-987654-0" then
// "4120-987654-1".
std::string Unique() {
    static std::atomic<unsigned> counter{0};
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
           std::to_string(counter++);
}

// The program's text (UTF-8 on Windows) <-> the system's wide text.
std::wstring Wide(const std::string& s) {
    // UTF-8 never needs more UTF-16 units than it has bytes, so s.size() is room enough; on
    // failure or empty input n is 0 and the result is empty.
    std::wstring w(s.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                                      static_cast<int>(w.size()));
    w.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return w;
}
std::string Narrow(const std::wstring& w) {
    // The first call, with no buffer, only asks for the byte count; the second fills the string
    // sized to it.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Wide calls, so that names the code page cannot hold go too.
void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW f;
    const HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = f.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring p = dir + L"\\" + name;
            // Deleting fails on read-only entries, so attributes are cleared first; subfolders are
            // emptied depth-first before their own removal.
            SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(p);
            else DeleteFileW(p.c_str());
        } while (FindNextFileW(h, &f));
        FindClose(h);
    }
    // Failures are ignored here: a leftover folder does not fail a test.
    SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(dir.c_str());
}

const char* const kKeyBase = "Software\\VarnookVelquistTest";

}  // namespace

WinTestDir::WinTestDir() {
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminator, or the size it needs when the buffer
    // is too small, so n > MAX_PATH means it did not fit.
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    std::string base = Narrow(std::wstring(temp, n));
    // Without the trailing backslash, operator/ adds exactly one separator.
    if (!base.empty() && base.back() == '\\') base.pop_back();
    path_ = base + "\\vvc test-" + Unique();  // a blank, as in "Program Files"
    // Fails when the name already exists, so a folder is never shared between tests.
    if (!CreateDirectoryW(Wide(path_).c_str(), nullptr)) throw std::runtime_error("cannot create " + path_);
}

WinTestDir::~WinTestDir() { RemoveTree(Wide(path_)); }

void WinTestDir::put(const std::string& name, const std::string& bytes, std::uint32_t attributes) const {
    const std::string p = *this / name;
    // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps it to this handle until it
    // is closed.
    const HANDLE h = CreateFileW(Wide(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create " + p);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // Wine keeps attributes in extended attributes: a file system without them fails here.
    if (attributes && (!SetFileAttributesW(Wide(p).c_str(), attributes) ||
                       (GetFileAttributesW(Wide(p).c_str()) & attributes) != attributes))
        throw std::runtime_error("cannot set the attributes of " + p);
}

void WinTestDir::putWide(const std::wstring& name, const std::string& bytes) const {
    // The name never passes through UTF-8, so it can hold text that has no UTF-8 form here.
    const std::wstring p = Wide(path_) + L"\\" + name;
    const HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create a file in " + path_);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

void WinTestDir::mkdir(const std::string& name, std::uint32_t attributes) const {
    const std::string p = *this / name;
    if (!CreateDirectoryW(Wide(p).c_str(), nullptr)) throw std::runtime_error("cannot create " + p);
    if (attributes && !SetFileAttributesW(Wide(p).c_str(), attributes | FILE_ATTRIBUTE_DIRECTORY))
        throw std::runtime_error("cannot set the attributes of " + p);
}

std::string WinTestDir::get(const std::string& name) const {
    const std::string p = *this / name;
    // Sharing reads and writes lets it open a file that another handle already holds open. A
    // missing file and an empty one both give "".
    const HANDLE h = CreateFileW(Wide(p).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    CloseHandle(h);
    return out;
}

bool WinTestDir::exists(const std::string& name) const {
    // True for folders as well as files.
    return GetFileAttributesW(Wide(*this / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> WinTestDir::entries() const {
    std::vector<std::string> out;
    WIN32_FIND_DATAW f;
    // Names come back in the order the system lists them, unsorted.
    const HANDLE h = FindFirstFileW(Wide(path_ + "\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::string name = Narrow(f.cFileName);
        if (name != "." && name != "..") out.push_back(name);
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return out;
}

WinTestKey::WinTestKey() : name_(std::string(kKeyBase) + "\\" + Unique()) {
    HKEY h = nullptr;
    // Creates the base key too when it is missing, and opens the key when it already exists.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot create HKCU\\" + name_);
    RegCloseKey(h);
}

WinTestKey::~WinTestKey() {
    // Removes the key with every value and subkey under it.
    RegDeleteTreeA(HKEY_CURRENT_USER, name_.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, kKeyBase);  // only when no other test's key is left in it
}

void WinTestKey::setRaw(const std::string& value, std::uint32_t type, const std::string& bytes) const {
    if (RegSetKeyValueA(HKEY_CURRENT_USER, name_.c_str(), value.c_str(), type, bytes.data(),
                        static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS)
        throw std::runtime_error("cannot write " + value);
}

bool WinTestKey::getRaw(const std::string& value, std::uint32_t* type, std::string* bytes) const {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, name_.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    DWORD t = 0, size = 0;
    // The first query, with no buffer, only gets the size; a missing key or value returns false
    // and leaves type and bytes untouched.
    LONG r = RegQueryValueExA(h, value.c_str(), nullptr, &t, nullptr, &size);
    std::string data(size, '\0');
    if (r == ERROR_SUCCESS)
        r = RegQueryValueExA(h, value.c_str(), nullptr, &t, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(h);
    if (r != ERROR_SUCCESS) return false;
    // The second query can report fewer bytes than the first, so the string is trimmed to that
    // count.
    data.resize(size);
    *type = t;
    *bytes = data;
    return true;
}

// Takes any path under HKEY_CURRENT_USER, not just this object's key.
bool WinTestKey::KeyExists(const std::string& subKey) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

}  // namespace vvc::test
