#pragma once
// The registry through its single-byte interface. Names and string data are code
// page bytes. The calls mirror the system's own (open, query with a caller's buffer
// and ERROR_MORE_DATA, set, close) so the helpers above them follow one algorithm on
// every system. On Linux the registry is the prefix's "registry.reg" file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vvc::platform {

enum class RegRoot : std::uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
};

// Value types.
inline constexpr std::uint32_t kRegNone = 0, kRegSz = 1, kRegExpandSz = 2, kRegBinary = 3,
                               kRegDword = 4, kRegMultiSz = 7, kRegQword = 11;
// Access masks.
inline constexpr std::uint32_t kKeyRead = 0x20019, kKeyWrite = 0x20006;
// Registry views, added to an access mask: a 64-bit program sees the 32-bit programs'
// HKLM\SOFTWARE (WOW6432Node) only when it asks for the 32-bit view. The prefix's
// registry file (Linux) has one view: there the bits change nothing.
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100, kKeyWow64_32Key = 0x0200;
// Result codes (the system's error numbers).
inline constexpr long kErrorSuccess = 0, kErrorFileNotFound = 2, kErrorAccessDenied = 5,
                      kErrorInvalidData = 13, kErrorMoreData = 234, kErrorRegistryIoFailed = 1016;

// An open key. Closed by RegCloseKey or when destroyed.
class RegKey {
public:
    virtual ~RegKey() = default;
};
using RegKeyPtr = std::unique_ptr<RegKey>;

// Opens an existing key; never creates one. Returns kErrorSuccess and sets *out, or an error.
long RegOpenKey(RegRoot root, const std::string& subKey, std::uint32_t access, RegKeyPtr* out);

// Queries a value. *size holds the buffer's size on entry and the data's size on return.
// With a buffer too small the result is kErrorMoreData and *size the size needed.
// data may be null to ask for type and size only.
long RegQueryValue(RegKey& key, const std::string& valueName, std::uint32_t* type,
                   std::uint8_t* data, std::uint32_t* size);

// Writes a value (creating or replacing it) under an open key.
long RegSetValue(RegKey& key, const std::string& valueName, std::uint32_t type,
                 const std::uint8_t* data, std::uint32_t size);

void RegCloseKey(RegKeyPtr& key);

// Maintenance for the registry tool, the sample installation and tests.
long RegCreateKey(RegRoot root, const std::string& subKey);          // with missing parents
long RegDeleteValue(RegRoot root, const std::string& subKey, const std::string& valueName);
long RegDeleteTree(RegRoot root, const std::string& subKey);         // the key and all below
struct RegValueEntry {
    std::string name;  // "" is the default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};
// Values and direct subkey names of a key, in stored order.
long RegEnumerate(RegRoot root, const std::string& subKey, std::vector<RegValueEntry>* values,
                  std::vector<std::string>* subKeys);

// "HKEY_LOCAL_MACHINE" / "HKLM" and the rest -> root; false for an unknown name.
bool ParseRegRoot(const std::string& name, RegRoot* root);
std::string RegRootName(RegRoot root);  // "HKEY_LOCAL_MACHINE", ...

}  // namespace vvc::platform
