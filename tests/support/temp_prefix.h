#pragma once
// A fresh prefix for one test: a temporary folder set as VARNOOK_PREFIX (and the
// current directory restored afterwards). Removed when the test ends.
#include <filesystem>
#include <string>

namespace vvc::test {

class TempPrefix {
public:
    TempPrefix();
    ~TempPrefix();
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Native path of a program path such as "C:\x\y" (creates no folder).
    std::filesystem::path native(const std::string& programPath) const;
    // Writes bytes to a program path, creating its folders.
    void put(const std::string& programPath, const std::string& bytes) const;
    // Reads bytes of a program path ("" when missing).
    std::string get(const std::string& programPath) const;
    bool exists(const std::string& programPath) const;
    void mkdir(const std::string& programPath) const;

private:
    std::filesystem::path root_;
    std::string oldPrefix_;
    bool hadPrefix_ = false;
    std::filesystem::path oldCwd_;
};

}  // namespace vvc::test
