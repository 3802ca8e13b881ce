#include "support/temp_prefix.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace vvc::test {

#ifdef _WIN32
// The Windows build has neither mkdtemp nor setenv.
namespace {
char* mkdtemp(char* tmpl) {
    std::string s = tmpl;
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = s.size() - 6; i < s.size(); ++i)
            s[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[rd() % 36];
        std::error_code ec;
        if (fs::create_directory(s, ec)) {
            s.copy(tmpl, s.size());
            return tmpl;
        }
    }
    return nullptr;
}
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
}  // namespace
#endif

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
