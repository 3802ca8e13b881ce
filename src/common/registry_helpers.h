#pragma once
// GetRegistryValue / SetRegistryValue: the one implementation every window calls.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/registry.h"

namespace vvc {

using platform::RegRoot;  // RegRoot::LocalMachine 0x80000002, RegRoot::Users 0x80000003

// A registry value as the program sees it: empty, a string (code page), a 32-bit
// signed integer, or bytes.
using RegVariant = std::variant<std::monostate, std::string, std::int32_t, std::vector<std::uint8_t>>;

// A key under HKEY_LOCAL_MACHINE\SOFTWARE is looked up in the 64-bit registry view,
// then in the 32-bit one (where a 32-bit installer writes); SetRegistryValue writes to
// the view that holds the key. Other keys have one view.
//
// Returns the value, or `defaultValue` (empty when not given) when the key cannot be
// opened or the value cannot be read. Throws UnsupportedValueType (1001) for a type
// other than REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD and REG_MULTI_SZ.
// A string loses its terminating NUL (REG_MULTI_SZ: two) only when it is there.
RegVariant GetRegistryValue(RegRoot hKey, const std::string& keyName, const std::string& valueName,
                            const RegVariant& defaultValue = RegVariant{});

// Writes a value under an existing key (never creates the key). A string is written
// as REG_SZ with its terminating NUL, an integer as REG_DWORD, bytes as REG_BINARY.
// Returns false when the key cannot be opened or the write fails (also when the
// registry's store cannot be written: kErrorRegistryIoFailed), with the system's
// result code in *error when given; throws UnsupportedValueType for an empty variant.
bool SetRegistryValue(RegRoot hKey, const std::string& keyName, const std::string& valueName,
                      const RegVariant& value, long* error = nullptr);

// Convenience: the string held, or "" for anything else.
std::string RegString(const RegVariant& v);

}  // namespace vvc
