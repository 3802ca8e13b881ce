// The registry through the system's single-byte interface (Windows).
#include "platform/registry.h"

#include <algorithm>
#include <vector>

#include "platform/win/win32.h"

namespace vvc::platform {
namespace {

class WinRegKey : public RegKey {
public:
    explicit WinRegKey(HKEY h) : h_(h) {}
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
    return nullptr;
}

// Opens a key for the maintenance calls; the caller closes it.
LONG OpenRaw(RegRoot root, const std::string& subKey, REGSAM access, HKEY* out) {
    const HKEY h = RootHandle(root);
    if (!h) return ERROR_INVALID_HANDLE;
    return RegOpenKeyExA(h, subKey.c_str(), 0, access, out);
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
    DWORD t = 0;
    DWORD s = size ? *size : 0;
    const LONG r = RegQueryValueExA(static_cast<WinRegKey&>(key).get(), valueName.c_str(), nullptr, &t,
                                    data, size ? &s : nullptr);
    if (type) *type = t;
    if (size) *size = s;
    return r;
}

long RegSetValue(RegKey& key, const std::string& valueName, std::uint32_t type, const std::uint8_t* data,
                 std::uint32_t size) {
    return RegSetValueExA(static_cast<WinRegKey&>(key).get(), valueName.c_str(), 0, type, data, size);
}

void RegCloseKey(RegKeyPtr& key) { key.reset(); }

long RegCreateKey(RegRoot root, const std::string& subKey) {
    const HKEY parent = RootHandle(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    HKEY h = nullptr;
    const LONG r = RegCreateKeyExA(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &h, nullptr);
    if (r == ERROR_SUCCESS) ::RegCloseKey(h);
    return r;
}

long RegDeleteValue(RegRoot root, const std::string& subKey, const std::string& valueName) {
    HKEY h = nullptr;
    LONG r = OpenRaw(root, subKey, KEY_SET_VALUE, &h);
    if (r != ERROR_SUCCESS) return r;
    r = RegDeleteValueA(h, valueName.c_str());
    ::RegCloseKey(h);
    return r;
}

long RegDeleteTree(RegRoot root, const std::string& subKey) {
    // An empty name would empty the whole root key.
    if (subKey.find_first_not_of("\\") == std::string::npos) return ERROR_INVALID_PARAMETER;
    const HKEY h = RootHandle(root);
    if (!h) return ERROR_INVALID_HANDLE;
    return RegDeleteTreeA(h, subKey.c_str());
}

long RegEnumerate(RegRoot root, const std::string& subKey, std::vector<RegValueEntry>* values,
                  std::vector<std::string>* subKeys) {
    HKEY h = nullptr;
    LONG r = OpenRaw(root, subKey, KEY_READ, &h);
    if (r != ERROR_SUCCESS) return r;
    std::vector<char> name(256);
    std::vector<std::uint8_t> data(1024);
    if (values) {
        values->clear();
        for (DWORD i = 0;; ++i) {
            DWORD nameLen = static_cast<DWORD>(name.size());
            DWORD dataLen = static_cast<DWORD>(data.size());
            DWORD type = 0;
            r = RegEnumValueA(h, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
            if (r == ERROR_MORE_DATA) {
                // Grow both (the name's needed size is not reported) and ask again.
                DWORD maxName = 0, maxData = 0;
                RegQueryInfoKeyA(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                 &maxData, nullptr, nullptr);
                name.resize(std::max<std::size_t>(name.size() * 2, maxName + 1));
                data.resize(std::max<std::size_t>({data.size(), dataLen, maxData}));
                --i;
                continue;
            }
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS) {
                ::RegCloseKey(h);
                return r;
            }
            values->push_back({std::string(name.data(), nameLen), type,
                               std::vector<std::uint8_t>(data.begin(), data.begin() + dataLen)});
        }
    }
    if (subKeys) {
        subKeys->clear();
        for (DWORD i = 0;; ++i) {
            DWORD nameLen = static_cast<DWORD>(name.size());
            r = RegEnumKeyExA(h, i, name.data(), &nameLen, nullptr, nullptr, nullptr, nullptr);
            if (r == ERROR_MORE_DATA) {
                name.resize(name.size() * 2);
                --i;
                continue;
            }
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS) {
                ::RegCloseKey(h);
                return r;
            }
            subKeys->emplace_back(name.data(), nameLen);
        }
    }
    ::RegCloseKey(h);
    return ERROR_SUCCESS;
}

}  // namespace vvc::platform
