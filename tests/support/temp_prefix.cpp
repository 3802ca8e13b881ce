#include "support/temp_prefix.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <thread>
#include <vector>
#include <sstream>
#include <stdexcept>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/paths.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace vvc::test {

#ifdef _WIN32
// Only the exact value "1" counts; unset, empty or any other value means the machine is not a
// throwaway one.
bool ScratchMachine() {
    const char* scratch = std::getenv("VVC_SCRATCH_MACHINE");
    return scratch && std::string(scratch) == "1";
}

namespace {

using platform::RegRoot;

// What tests change on the machine: new entries of these folders, and new subkeys and
// values of these keys. The state before the first test is kept in a baseline file
// (so every test program of a run goes back to the same state, even after one crashed).
const char* const kFolders[] = {"C:\\", "C:\\Program Files", "C:\\users", "C:\\windows\\debug"};
// A registry root with the path of one key under it.
struct WatchedKey {
    RegRoot root;
    const char* name;
};
const WatchedKey kKeys[] = {
    {RegRoot::LocalMachine, "SOFTWARE"},
    {RegRoot::LocalMachine, "SOFTWARE\\WOW6432Node"},  // the 32-bit view's SOFTWARE
    {RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services"},
    {RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}"},
    {RegRoot::Users, ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"},
    {RegRoot::CurrentUser, "Software"},
};
// The file lives in C:\, a watched folder, so its own entry goes into every baseline.
const char* const kBaselineName = "vvc-scratch-baseline.txt";

// ASCII-only uppercasing, so names compare without regard to case, e.g. "Program Files" and
// "program files" both become "PROGRAM FILES"; other bytes stay as they are.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The root's enum value as decimal digits followed directly by the key name, so one path under two
// roots gives two ids.
std::string KeyId(const WatchedKey& key) { return std::to_string(static_cast<std::uint32_t>(key.root)) + key.name; }

// Lines "F<folder>|<NAME>", "K<key>|<SUBKEY>", "V<key>|<NAME>", "M<key>" (missing key).
std::set<std::string> TakeBaseline() {
    std::set<std::string> lines;
    for (const char* folder : kFolders) {
        std::error_code ec;
        // With an error code a missing or unreadable folder adds no lines instead of throwing.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            lines.insert(std::string("F") + folder + "|" + Upper(entry.path().filename().string()));
    }
    // Added even when the baseline is taken before its file is written, so ResetMachine never
    // removes the file.
    lines.insert(std::string("FC:\\|") + Upper(kBaselineName));
    for (const WatchedKey& key : kKeys) {
        std::vector<platform::RegValueEntry> values;
        std::vector<std::string> subKeys;
        // A key that cannot be enumerated is recorded as missing; a reset then deletes it whole if
        // it has appeared.
        if (platform::RegEnumerate(key.root, key.name, &values, &subKeys) != platform::kErrorSuccess) {
            lines.insert("M" + KeyId(key));
            continue;
        }
        for (const auto& sub : subKeys) lines.insert("K" + KeyId(key) + "|" + Upper(sub));
        for (const auto& value : values) lines.insert("V" + KeyId(key) + "|" + Upper(value.name));
    }
    return lines;
}

const std::set<std::string>& Baseline() {
    // Built once per test program. An existing file wins, so every program of a run resets to the
    // state before its first test; only without one is the machine read and the file written.
    static const std::set<std::string> baseline = [] {
        const fs::path file = fs::path("C:\\") / kBaselineName;
        std::set<std::string> lines;
        if (std::ifstream in(file); in) {
            for (std::string line; std::getline(in, line);) lines.insert(line);
            return lines;
        }
        lines = TakeBaseline();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const auto& line : lines) out << line << '\n';
        if (!out.flush()) throw std::runtime_error("cannot write the scratch machine's baseline");
        return lines;
    }();
    return baseline;
}

// Depth first, one entry at a time: the library's remove_all can spin for ever on a
// Windows entry that will not go (a batch file still running in the folder).
bool RemoveTree(const fs::path& path, std::error_code& ec) {
    // Returns true once the entry is gone. symlink_status removes a link itself rather than what
    // it points to; an error whose type is not_found also counts as gone.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return status.type() == fs::file_type::not_found;
    if (status.type() == fs::file_type::not_found) return true;
    // Read-only entries (a test's own) would stop the removal.
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    if (status.type() == fs::file_type::directory) {
        // All children are collected before any is removed, so removals do not disturb the
        // iteration.
        std::vector<fs::path> children;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            children.push_back(it->path());
        if (ec) return false;
        for (const auto& child : children)
            if (!RemoveTree(child, ec)) return false;
    }
    ec.clear();
    // Also true when remove fails but the entry has vanished meanwhile.
    return fs::remove(path, ec) || !fs::exists(fs::symlink_status(path));
}

void RemoveAll(const fs::path& path) {
    std::error_code ec;
    // A batch file a test started may still be writing there for a moment: try again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        ec.clear();
        if (RemoveTree(path, ec)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("cannot reset the scratch machine: " + path.string() + ": " + ec.message());
}

// Puts the machine back to its baseline: what tests added goes.
void ResetMachine() {
    // Only additions are undone: entries the tests removed, or values they changed under existing
    // names, are left as they are.
    const std::set<std::string>& baseline = Baseline();
    for (const char* folder : kFolders) {
        std::error_code ec;
        std::vector<fs::path> added;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (!baseline.count(std::string("F") + folder + "|" + Upper(entry.path().filename().string())))
                added.push_back(entry.path());
        for (const auto& path : added) RemoveAll(path);
    }
    for (const WatchedKey& key : kKeys) {
        // A key absent at baseline time is deleted whole if a test created it.
        if (baseline.count("M" + KeyId(key))) {
            platform::RegDeleteTree(key.root, key.name);
            continue;
        }
        std::vector<platform::RegValueEntry> values;
        std::vector<std::string> subKeys;
        // A key unreadable now is skipped rather than failing the reset.
        if (platform::RegEnumerate(key.root, key.name, &values, &subKeys) != platform::kErrorSuccess) continue;
        for (const auto& sub : subKeys)
            if (!baseline.count("K" + KeyId(key) + "|" + Upper(sub)))
                platform::RegDeleteTree(key.root, std::string(key.name) + "\\" + sub);
        for (const auto& value : values)
            if (!baseline.count("V" + KeyId(key) + "|" + Upper(value.name)))
                platform::RegDeleteValue(key.root, key.name, value.name);
    }
}

void SkipUnlessScratch() {
    if (!ScratchMachine()) GTEST_SKIP() << "changes the machine: runs on a throwaway one (VVC_SCRATCH_MACHINE=1)";
}

}  // namespace

// Recorded for the test before the fixture's members are made, so they see it skipped.
NeedsPrefix::NeedsPrefix() { SkipUnlessScratch(); }

TempPrefix::TempPrefix() {
    if (!ScratchMachine()) {
        // Made only in a test that is skipped (a NeedsPrefix fixture's member): inert.
        if (!::testing::Test::IsSkipped())
            throw std::logic_error("a test that uses TempPrefix must start with VVC_NEEDS_PREFIX()");
        return;
    }
    // Saved before any change, so the destructor can return there whatever folder the test
    // switched to.
    oldCwd_ = fs::current_path();
    // A reset before the test, too, covers a previous program that crashed before its own
    // destructor ran.
    ResetMachine();
    for (int attempt = 0;; ++attempt) {
        // create_directory returns false when the random name already exists, so up to 101 names
        // are tried; other errors throw.
        root_ = fs::temp_directory_path() / ("vvc-test-" + std::to_string(std::random_device{}()));
        if (fs::create_directory(root_)) break;
        if (attempt == 100) throw std::runtime_error("cannot make a temporary folder");
    }
}

TempPrefix::~TempPrefix() {
    // An empty root is the inert, skipped case: nothing was changed, so nothing is undone.
    if (root_.empty()) return;
    std::error_code ec;
    // The current folder goes back first, since a current folder inside root_ would keep it from
    // being removed on Windows.
    fs::current_path(oldCwd_, ec);
    try {
        RemoveAll(root_);
        ResetMachine();
    } catch (const std::exception& e) {
        // Errors become a test failure rather than leaving the destructor.
        ADD_FAILURE() << e.what();
    }
}

fs::path TempPrefix::driveC() const { return "C:\\"; }
#else
bool ScratchMachine() { return true; }

NeedsPrefix::NeedsPrefix() = default;

TempPrefix::TempPrefix() {
    std::string tmpl = (fs::temp_directory_path() / "vvc-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the mutable string; the folder is created with
    // owner-only access.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    // The earlier value is kept so the destructor can restore it, or unset the variable when there
    // was none.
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
    // Owner rights are added back on the root in case a test took them away, which would stop its
    // removal.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
}

fs::path TempPrefix::driveC() const { return root_ / "drive_c"; }
#endif

fs::path TempPrefix::native(const std::string& programPath) const { return platform::NativePath(programPath); }

void TempPrefix::put(const std::string& programPath, const std::string& bytes) const {
    fs::path p = native(programPath);
    fs::create_directories(p.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of the statement, and a
    // failed write is not reported.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string TempPrefix::get(const std::string& programPath) const {
    // A missing file gives a failed stream, so nothing is copied and the result is "".
    std::ifstream in(native(programPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempPrefix::exists(const std::string& programPath) const { return fs::exists(native(programPath)); }

void TempPrefix::mkdir(const std::string& programPath) const { fs::create_directories(native(programPath)); }

}  // namespace vvc::test
