#pragma once
// A fresh machine for one test. On Linux: a temporary folder set as VARNOOK_PREFIX
// (and the current directory restored afterwards), removed when the test ends.
//
// On Windows program paths and the registry are the machine's own, so a test may
// change them only on a throwaway machine: the Wine machine of the test command, which
// says so with VVC_SCRATCH_MACHINE=1. There a TempPrefix puts the machine back as it
// was before the first test (its C: folders and the registry keys tests write; see
// temp_prefix.cpp) when it is made and when it ends, and root() is a temporary folder.
// Elsewhere a test that uses a TempPrefix is skipped: it calls VVC_NEEDS_PREFIX()
// first, or its fixture derives from NeedsPrefix. A test that needs the Linux prefix
// itself (its registry file, POSIX modes) calls VVC_LINUX_ONLY(why).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vvc::test {
// True where a test may change the machine: always on Linux (the prefix), on Windows
// only on a throwaway machine.
bool ScratchMachine();
}  // namespace vvc::test

#define VVC_NEEDS_PREFIX()                                                                \
    if (!::vvc::test::ScratchMachine())                                                   \
    GTEST_SKIP() << "changes the machine: runs on a throwaway one (VVC_SCRATCH_MACHINE=1)"

#ifdef _WIN32
#define VVC_LINUX_ONLY(why) GTEST_SKIP() << "Linux only: " << why
#else
#define VVC_LINUX_ONLY(why) static_cast<void>(0)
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
    // The folder of drive C: root()/drive_c on Linux, C:\ on Windows.
    std::filesystem::path driveC() const;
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
