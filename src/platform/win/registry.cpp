// The registry through the system's wide interface (Windows). Names and string data
// are the program's text (UTF-8) here and UTF-16 in the registry, as Windows keeps them.
#include "platform/registry.h"

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/win/win32.h"

namespace vvc::platform {
namespace {

using win_detail::Narrow;
using win_detail::Widen;

// For REG_MULTI_SZ, the whole block is converted, inner NULs included. Every other type, such as
// REG_DWORD, passes as raw bytes.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Data as the registry holds it -> as the program holds it (strings: UTF-16LE -> UTF-8,
// their NULs kept), and back.
std::string FromStored(DWORD type, const BYTE* data, std::size_t size) {
    // `size` is in bytes; string data arrives as UTF-16LE, two bytes per unit.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    return IsStringType(type) ? Utf16leToCodePage(bytes) : bytes;
}
std::string ToStored(DWORD type, const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    return IsStringType(type) ? CodePageToUtf16le(bytes) : bytes;
}

// Owns one HKEY and closes it on destruction. Copying is deleted so the handle is closed once.
// RegQueryValue and RegSetValue cast RegKey& to WinRegKey&, so any key given to them must come
// from RegOpenKey.
class WinRegKey : public RegKey {
public:
    explicit WinRegKey(HKEY h) : h_(h) {}
    // The global qualifier is needed: the unqualified name here is this namespace's own
    // RegCloseKey(RegKeyPtr&).
    ~WinRegKey() override { ::RegCloseKey(h_); }
    WinRegKey(const WinRegKey&) = delete;
    WinRegKey& operator=(const WinRegKey&) = delete;
    HKEY get() const { return h_; }
private:
    HKEY h_;
};

// The predefined handles are sign-extended on 64-bit Windows, so they are named
// rather than built from the numbers.
HKEY RootHandle(RegRoot root) {
    switch (root) {
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegRoot::CurrentUser: return HKEY_CURRENT_USER;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::Users: return HKEY_USERS;
    }
    // A value outside the four enumerators gives null; OpenRaw, RegCreateKey and RegDeleteTree
    // turn that into ERROR_INVALID_HANDLE.
    return nullptr;
}

// Opens a key for the maintenance calls; the caller closes it.
LONG OpenRaw(RegRoot root, const std::string& subKey, REGSAM access, HKEY* out) {
    const HKEY h = RootHandle(root);
    if (!h) return ERROR_INVALID_HANDLE;
    return RegOpenKeyExW(h, Widen(subKey).c_str(), 0, access, out);
}

}  // namespace

long RegOpenKey(RegRoot root, const std::string& subKey, std::uint32_t access, RegKeyPtr* out) {
    HKEY h = nullptr;
    const LONG r = OpenRaw(root, subKey, access, &h);
    if (r != ERROR_SUCCESS) return r;
    *out = std::make_unique<WinRegKey>(h);
    return ERROR_SUCCESS;
}

long RegQueryValue(RegKey& key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                   std::uint32_t* size) {
    // The whole value is read and converted first: its size as the program holds it
    // is known only then.
    const HKEY h = static_cast<WinRegKey&>(key).get();
    const std::wstring name = Widen(valueName);
    DWORD t = 0, s = 0;
    // The first call has no buffer and only asks for the size in `s`.
    LONG r = RegQueryValueExW(h, name.c_str(), nullptr, &t, nullptr, &s);
    std::vector<BYTE> stored;
    // If the value grows between calls, ERROR_MORE_DATA brings a new `s` and the read is tried
    // again. Any other error, such as ERROR_FILE_NOT_FOUND, ends the loop.
    while (r == ERROR_SUCCESS || r == ERROR_MORE_DATA) {
        stored.resize(s);
        r = RegQueryValueExW(h, name.c_str(), nullptr, &t, stored.data(), &s);
        if (r == ERROR_SUCCESS) break;
    }
    // `type` is written even on failure, with whatever the last call left in `t`.
    if (type) *type = t;
    if (r != ERROR_SUCCESS) return r;
    // The min keeps the conversion inside the buffer if `s` and the buffer size differ.
    const std::string value = FromStored(t, stored.data(), std::min<std::size_t>(s, stored.size()));
    // With no `size`, only the type was wanted.
    if (!size) return ERROR_SUCCESS;
    const auto needed = static_cast<std::uint32_t>(value.size());
    // Same contract as RegQueryValueExW: null `data` asks only for the size. A buffer that is too
    // small gets the needed size and ERROR_MORE_DATA. For example, REG_SZ "ab" is stored as 6
    // bytes and held as 3 ("ab" plus NUL), so needed is 3.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data) std::copy(value.begin(), value.end(), data);
    *size = needed;
    return ERROR_SUCCESS;
}

long RegSetValue(RegKey& key, const std::string& valueName, std::uint32_t type, const std::uint8_t* data,
                 std::uint32_t size) {
    // `size` counts the program's bytes. For string types the stored size differs: for example, 3
    // UTF-8 bytes "ab\0" become 6.
    const std::string stored = ToStored(type, data, size);
    return RegSetValueExW(static_cast<WinRegKey&>(key).get(), Widen(valueName).c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(stored.data()), static_cast<DWORD>(stored.size()));
}

// reset destroys the WinRegKey, whose destructor closes the handle. On an already empty pointer it
// does nothing.
void RegCloseKey(RegKeyPtr& key) { key.reset(); }

long RegCreateKey(RegRoot root, const std::string& subKey) {
    const HKEY parent = RootHandle(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    HKEY h = nullptr;
    // Creates any missing keys on the path, or opens the key if it exists. The handle is closed at
    // once, because only the return code is reported.
    const LONG r = RegCreateKeyExW(parent, Widen(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &h, nullptr);
    if (r == ERROR_SUCCESS) ::RegCloseKey(h);
    return r;
}

long RegDeleteValue(RegRoot root, const std::string& subKey, const std::string& valueName) {
    HKEY h = nullptr;
    // KEY_SET_VALUE is enough to delete a value; the handle is closed on the success and failure
    // paths alike.
    LONG r = OpenRaw(root, subKey, KEY_SET_VALUE, &h);
    if (r != ERROR_SUCCESS) return r;
    r = RegDeleteValueW(h, Widen(valueName).c_str());
    ::RegCloseKey(h);
    return r;
}

long RegDeleteTree(RegRoot root, const std::string& subKey) {
    // An empty name would empty the whole root key.
    if (subKey.find_first_not_of("\\") == std::string::npos) return ERROR_INVALID_PARAMETER;
    const HKEY h = RootHandle(root);
    if (!h) return ERROR_INVALID_HANDLE;
    // Removes the key together with all its subkeys and values.
    return RegDeleteTreeW(h, Widen(subKey).c_str());
}

long RegEnumerate(RegRoot root, const std::string& subKey, std::vector<RegValueEntry>* values,
                  std::vector<std::string>* subKeys) {
    HKEY h = nullptr;
    LONG r = OpenRaw(root, subKey, KEY_READ, &h);
    if (r != ERROR_SUCCESS) return r;
    // Both buffers are reused across the loops: the name buffer serves value names and subkey
    // names, keeping any growth.
    std::vector<wchar_t> name(256);
    std::vector<std::uint8_t> data(1024);
    if (values) {
        values->clear();
        for (DWORD i = 0;; ++i) {
            DWORD nameLen = static_cast<DWORD>(name.size());
            DWORD dataLen = static_cast<DWORD>(data.size());
            DWORD type = 0;
            // nameLen goes in as the capacity in characters and comes back as the length without
            // the NUL. dataLen is in bytes.
            r = RegEnumValueW(h, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
            if (r == ERROR_MORE_DATA) {
                // Grow both (the name's needed size is not reported) and ask again.
                DWORD maxName = 0, maxData = 0;
                // Asks for the longest value name, in characters without the NUL, and the largest
                // data size. The return code is not checked: zeros fall back to doubling the name
                // buffer and keeping dataLen.
                RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                 &maxData, nullptr, nullptr);
                name.resize(std::max<std::size_t>(name.size() * 2, maxName + 1));
                data.resize(std::max<std::size_t>({data.size(), dataLen, maxData}));
                // With the loop's ++i, this retries the same index.
                --i;
                continue;
            }
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS) {
                ::RegCloseKey(h);
                return r;
            }
            // Converted as in RegQueryValue, so the entries are in the same form the program reads
            // there.
            const std::string value = FromStored(type, data.data(), dataLen);
            values->push_back({Narrow(name.data(), nameLen), type, std::vector<std::uint8_t>(value.begin(), value.end())});
        }
    }
    if (subKeys) {
        subKeys->clear();
        for (DWORD i = 0;; ++i) {
            DWORD nameLen = static_cast<DWORD>(name.size());
            r = RegEnumKeyExW(h, i, name.data(), &nameLen, nullptr, nullptr, nullptr, nullptr);
            if (r == ERROR_MORE_DATA) {
                // The name buffer is doubled and the same index is asked again until the name
                // fits.
                name.resize(name.size() * 2);
                --i;
                continue;
            }
            if (r == ERROR_NO_MORE_ITEMS) break;
            // An error here returns after `values` may already be filled; the handle is closed on
            // every exit.
            if (r != ERROR_SUCCESS) {
                ::RegCloseKey(h);
                return r;
            }
            subKeys->push_back(Narrow(name.data(), nameLen));
        }
    }
    ::RegCloseKey(h);
    return ERROR_SUCCESS;
}

}  // namespace vvc::platform
