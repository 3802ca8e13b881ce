#pragma once
// A fresh folder for one test under the user's temporary folder, removed (read-only,
// hidden and system files included) when the test ends; and a registry key under
// HKEY_CURRENT_USER, deleted with everything below it when the test ends.
#include <cstdint>
#include <string>
#include <vector>

namespace vvc::test {

class WinTestDir {
public:
    WinTestDir();
    ~WinTestDir();
    WinTestDir(const WinTestDir&) = delete;
    WinTestDir& operator=(const WinTestDir&) = delete;

    // The folder as a program path (the program's text: UTF-8), without a trailing backslash.
    const std::string& path() const { return path_; }
    // path() + "\" + name.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

    // Creates a file with the given bytes and attributes (FILE_ATTRIBUTE_* bits).
    void put(const std::string& name, const std::string& bytes, std::uint32_t attributes = 0) const;
    // The same for a name given as wide text.
    void putWide(const std::wstring& name, const std::string& bytes) const;
    void mkdir(const std::string& name, std::uint32_t attributes = 0) const;
    std::string get(const std::string& name) const;  // "" when missing
    bool exists(const std::string& name) const;
    // Names of every entry (hidden ones and temporary files included).
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// A key "Software\VarnookVelquistTest\<unique>" under HKEY_CURRENT_USER.
class WinTestKey {
public:
    WinTestKey();
    ~WinTestKey();
    WinTestKey(const WinTestKey&) = delete;
    WinTestKey& operator=(const WinTestKey&) = delete;
    const std::string& name() const { return name_; }

    // Raw access through the system, independent of the platform layer.
    void setRaw(const std::string& value, std::uint32_t type, const std::string& bytes) const;
    bool getRaw(const std::string& value, std::uint32_t* type, std::string* bytes) const;
    static bool KeyExists(const std::string& subKey);

private:
    std::string name_;
};

}  // namespace vvc::test
