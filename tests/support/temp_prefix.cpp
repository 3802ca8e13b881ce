#include "support/temp_prefix.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace vvc::test {

#ifdef _WIN32
namespace {
void SkipOnWindows() { GTEST_SKIP() << "needs the Linux prefix"; }
}  // namespace

// Recorded for the test before the fixture's members are made, so they see it skipped.
NeedsPrefix::NeedsPrefix() { SkipOnWindows(); }

TempPrefix::TempPrefix() {
    // Made only in a test that is skipped (a NeedsPrefix fixture's member): inert.
    if (!::testing::Test::IsSkipped())
        throw std::logic_error("a test that uses TempPrefix must start with VVC_NEEDS_PREFIX()");
}

TempPrefix::~TempPrefix() = default;
#else
NeedsPrefix::NeedsPrefix() = default;

TempPrefix::TempPrefix() {
    std::string tmpl = (fs::temp_directory_path() / "vvc-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    if (const char* old = std::getenv("VARNOOK_PREFIX")) {
        hadPrefix_ = true;
        oldPrefix_ = old;
    }
    setenv("VARNOOK_PREFIX", root_.string().c_str(), 1);
    oldCwd_ = fs::current_path();
    fs::create_directories(root_ / "drive_c");
}

TempPrefix::~TempPrefix() {
    std::error_code ec;
    fs::current_path(oldCwd_, ec);
    if (hadPrefix_) setenv("VARNOOK_PREFIX", oldPrefix_.c_str(), 1);
    else unsetenv("VARNOOK_PREFIX");
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

#endif

fs::path TempPrefix::native(const std::string& programPath) const { return platform::NativePath(programPath); }

void TempPrefix::put(const std::string& programPath, const std::string& bytes) const {
    fs::path p = native(programPath);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string TempPrefix::get(const std::string& programPath) const {
    std::ifstream in(native(programPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempPrefix::exists(const std::string& programPath) const { return fs::exists(native(programPath)); }

void TempPrefix::mkdir(const std::string& programPath) const { fs::create_directories(native(programPath)); }

}  // namespace vvc::test
