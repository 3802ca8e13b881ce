#pragma once
// The registry file (Linux): the registry in the .reg export syntax, in UTF-8.
// Names are UTF-8 and compare without regard to case; data are the bytes the
// registry stores (strings of types 1, 2 and 7 as UTF-16LE).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace vvc::platform::regfile {

struct Value {
    std::string name;  // "" is the default value
    std::uint32_t type = 0;
    std::string data;
};

struct Key {
    std::string path;  // "HKEY_LOCAL_MACHINE\SOFTWARE\x", as spelt when created
    std::vector<Value> values;
};

// The keys in file order. A key exists when it is stored or lies above a stored key.
class Registry {
public:
    std::vector<Key> keys;

    Key* Find(const std::string& path);
    const Key* Find(const std::string& path) const;
    bool Exists(const std::string& path) const;
    // Stores the key (and the keys above it) when missing; returns it.
    Key& Create(const std::string& path);
    // Removes the key and everything below it; false when it does not exist.
    bool RemoveTree(const std::string& path);
    // Names of the direct subkeys, in file order.
    std::vector<std::string> Children(const std::string& path) const;

    static Value* FindValue(Key& key, const std::string& name);
    static const Value* FindValue(const Key& key, const std::string& name);
    static void SetValue(Key& key, Value value);
    static bool RemoveValue(Key& key, const std::string& name);
};

// Reads UTF-8 (with or without a BOM) and UTF-16LE with a BOM, as regedit and reg
// export write it. Throws RegistryFileError "<fileName>, line N: <problem>".
Registry Parse(std::string_view bytes, const std::string& fileName);
// Applies a .reg file to `registry`, as importing it does: keys and values added,
// "[-KEY]" and "name"=- removed. Changes nothing when it throws.
void Merge(Registry& registry, std::string_view bytes, const std::string& fileName);
std::string Serialize(const Registry& registry);
// The file of one key and everything below it (UTF-8, LF); none when the key does
// not exist.
std::optional<std::string> SerializeTree(const Registry& registry, const std::string& path);

// The prefix's registry (registry.cpp): a .reg file merged in under the write lock,
// and one key's tree as a .reg file.
void ImportIntoRegistry(std::string_view bytes, const std::string& fileName);
std::optional<std::string> ExportFromRegistry(RegRoot root, const std::string& subKey);

inline constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

}  // namespace vvc::platform::regfile
