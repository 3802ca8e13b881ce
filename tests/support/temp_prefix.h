#pragma once
// A fresh prefix for one test: a temporary folder set as VARNOOK_PREFIX (and the
// current directory restored afterwards). Removed when the test ends.
//
// The prefix stands in for the Windows machine on Linux only: on Windows, program
// paths and the registry are the machine's own. A test that uses a TempPrefix calls
// VVC_NEEDS_PREFIX() first, which skips it on Windows; a fixture that holds one
// derives from NeedsPrefix. On Windows a TempPrefix made in a test that was not
// skipped fails that test before it can touch the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifdef _WIN32
#define VVC_NEEDS_PREFIX() GTEST_SKIP() << "needs the Linux prefix"
#else
#define VVC_NEEDS_PREFIX() static_cast<void>(0)
#endif

namespace vvc::test {

// Base of fixtures that hold a TempPrefix: on Windows the test is skipped before the
// fixture's members are made.
class NeedsPrefix : public ::testing::Test {
protected:
    NeedsPrefix();
};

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
