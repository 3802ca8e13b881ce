// Replacing a file while someone else holds it, as a virus scanner, the search
// indexer or the client does for a moment: the save waits that out; a file held for
// good fails the save with a message naming it, and its old bytes stay.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/win/win32.h"  // first: without the macros that rename ours

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/native_files.h"
#include "win_test_dir.h"

namespace vvc {
namespace {

using test::WinTestDir;
using Clock = std::chrono::steady_clock;

// Opens the file as a reader that allows no delete or rename (no FILE_SHARE_DELETE).
HANDLE Hold(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Replacement {
    const char* name;
    // Puts "new bytes" in the place of the target; throws FileError when it fails.
    std::function<void(const WinTestDir&, const std::string& target)> replace;
};

const Replacement kReplacements[] = {
    {"atomic write", [](const WinTestDir&, const std::string& target) { platform::WriteFileAtomic(target, "new bytes"); }},
    {"copy", [](const WinTestDir& dir, const std::string& target) {
         dir.put("source", "new bytes");
         platform::CopyFile(dir / "source", target);
     }},
    {"rename over", [](const WinTestDir& dir, const std::string& target) {
         dir.put("scratch", "new bytes");
         platform::ReplaceFile(dir / "scratch", target);
     }},
    {"import's native replace", [](const WinTestDir& dir, const std::string& target) {
         dir.put("staged", "new bytes");
         std::string reason;
         if (!platform::ReplaceNativeFile(std::filesystem::path(dir / "staged"), std::filesystem::path(target), &reason))
             throw FileError(target, "Cannot write the file (" + reason + ")");
     }},
};

TEST(WinReplace, AFileHeldForAMomentIsReplacedAfterTheWait) {
    for (const Replacement& r : kReplacements) {
        WinTestDir dir;
        dir.put("target.ovpn", "old bytes");
        const HANDLE held = Hold(dir / "target.ovpn");
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread release([held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            CloseHandle(held);
        });
        const Clock::time_point start = Clock::now();
        EXPECT_NO_THROW(r.replace(dir, dir / "target.ovpn")) << r.name;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        release.join();
        EXPECT_EQ(dir.get("target.ovpn"), "new bytes") << r.name;
        EXPECT_GE(waited, 300) << r.name << ": the file was held, the replacement cannot have come sooner";
        for (const std::string& entry : dir.entries())
            EXPECT_TRUE(entry == "target.ovpn" || entry == "source") << r.name << " left " << entry;
    }
}

TEST(WinReplace, AFileHeldForGoodFailsTheSaveNamingItAndKeepsItsBytes) {
    for (const Replacement& r : kReplacements) {
        WinTestDir dir;
        dir.put("target.ovpn", "old bytes");
        const HANDLE held = Hold(dir / "target.ovpn");
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const Clock::time_point start = Clock::now();
        try {
            r.replace(dir, dir / "target.ovpn");
            ADD_FAILURE() << r.name << ": replaced a file held open without delete sharing";
        } catch (const FileError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(dir / "target.ovpn"), std::string::npos) << said;
            // The system's own words, not a bare number or a library's "Input/output error".
            EXPECT_NE(said.find("("), std::string::npos) << said;
            EXPECT_EQ(said.find("Input/output error"), std::string::npos) << said;
            EXPECT_EQ(said.find("error 32"), std::string::npos) << said;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        CloseHandle(held);
        EXPECT_GE(waited, 1500) << r.name << ": gave up before the wait";
        EXPECT_EQ(dir.get("target.ovpn"), "old bytes") << r.name;
        for (const std::string& entry : dir.entries())
            EXPECT_TRUE(entry == "target.ovpn" || entry == "source" || entry == "scratch" || entry == "staged")
                << r.name << " left " << entry;
    }
}

}  // namespace
}  // namespace vvc
