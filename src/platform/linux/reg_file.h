#pragma once
// The registry file (Linux): the registry in the .reg export syntax, in UTF-8.
// Names are UTF-8 and compare without regard to case; data are the bytes the
// registry stores (strings of types 1, 2 and 7 as UTF-16LE).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Throws RegistryFileError "<fileName>, line N: <problem>".
Registry Parse(std::string_view bytes, const std::string& fileName);
std::string Serialize(const Registry& registry);

inline constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

}  // namespace vvc::platform::regfile
