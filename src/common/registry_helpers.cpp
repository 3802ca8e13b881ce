#include "common/registry_helpers.h"

#include <cstring>

#include "platform/errors.h"

namespace vvc {

using namespace platform;

namespace {

// Closes the key on every way out, as the callers close it before they return.
struct KeyCloser {
    RegKeyPtr& key;
    ~KeyCloser() { RegCloseKey(key); }
};

// HKLM\SOFTWARE is the one part of the registry that has a 32-bit view of its own:
// a 32-bit program's installer (the client's) writes there. Other keys (SYSTEM,
// HKEY_USERS) are the same in both views.
bool HasTwoViews(RegRoot root, const std::string& keyName) {
    if (root != RegRoot::LocalMachine) return false;
    std::string head;
    for (char c : keyName.substr(0, 9)) head += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return head == "SOFTWARE\\" || head == "SOFTWARE";
}

// Opens the key in the view that holds it: the 64-bit view first, then the 32-bit
// one. Reads and writes both come here, so a value is written where it is read.
long OpenKey(RegRoot root, const std::string& keyName, std::uint32_t access, RegKeyPtr* key) {
    if (!HasTwoViews(root, keyName)) return RegOpenKey(root, keyName, access, key);
    const long rc = RegOpenKey(root, keyName, access | kKeyWow64_64Key, key);
    if (rc != kErrorFileNotFound) return rc;
    const long rc32 = RegOpenKey(root, keyName, access | kKeyWow64_32Key, key);
    return rc32 == kErrorSuccess ? rc32 : rc;
}

}  // namespace

RegVariant GetRegistryValue(RegRoot hKey, const std::string& keyName, const std::string& valueName,
                            const RegVariant& defaultValue) {
    RegKeyPtr key;
    if (OpenKey(hKey, keyName, kKeyRead, &key) != kErrorSuccess) return defaultValue;
    KeyCloser closer{key};

    std::vector<std::uint8_t> buffer(1024);
    std::uint32_t type = 0;
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    long rc = RegQueryValue(*key, valueName, &type, buffer.data(), &size);
    if (rc == kErrorMoreData) {
        buffer.resize(size);
        rc = RegQueryValue(*key, valueName, &type, buffer.data(), &size);
    }
    if (rc != kErrorSuccess) return defaultValue;
    buffer.resize(size);

    switch (type) {
    case kRegSz:
    case kRegExpandSz: {
        // The terminating NUL goes only when it is there.
        std::string s(buffer.begin(), buffer.end());
        if (!s.empty() && s.back() == '\0') s.pop_back();
        return s;
    }
    case kRegMultiSz: {
        std::string s(buffer.begin(), buffer.end());
        if (s.size() >= 2 && s[s.size() - 1] == '\0' && s[s.size() - 2] == '\0') s.resize(s.size() - 2);
        return s;
    }
    case kRegDword: {
        std::uint32_t v = 0;  // fewer than 4 bytes: the missing ones count as 0
        for (std::size_t i = 0; i < 4 && i < buffer.size(); ++i) v |= static_cast<std::uint32_t>(buffer[i]) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    case kRegBinary:
        return buffer;
    default:
        throw UnsupportedValueType();
    }
}

namespace {

long SetValue(RegRoot hKey, const std::string& keyName, const std::string& valueName, const RegVariant& value) {
    RegKeyPtr key;
    if (const long rc = OpenKey(hKey, keyName, kKeyWrite, &key); rc != kErrorSuccess) return rc;
    KeyCloser closer{key};

    if (const auto* s = std::get_if<std::string>(&value)) {
        // With its terminating NUL, so that a reader gets every character back.
        std::string data = *s;
        data.push_back('\0');
        return RegSetValue(*key, valueName, kRegSz, reinterpret_cast<const std::uint8_t*>(data.data()),
                           static_cast<std::uint32_t>(data.size()));
    }
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        const auto u = static_cast<std::uint32_t>(*i);
        const std::uint8_t data[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                      static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
        return RegSetValue(*key, valueName, kRegDword, data, 4);
    }
    if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&value))
        return RegSetValue(*key, valueName, kRegBinary, b->data(), static_cast<std::uint32_t>(b->size()));
    throw UnsupportedValueType();
}

}  // namespace

bool SetRegistryValue(RegRoot hKey, const std::string& keyName, const std::string& valueName,
                      const RegVariant& value, long* error) {
    long rc;
    try {
        rc = SetValue(hKey, keyName, valueName, value);
    } catch (const FileError&) {
        // The registry file of the prefix could not be read or written: a failed
        // write like any other, told through the result.
        rc = kErrorRegistryIoFailed;
    }
    if (error) *error = rc;
    return rc == kErrorSuccess;
}

std::string RegString(const RegVariant& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

}  // namespace vvc
