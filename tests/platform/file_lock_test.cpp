// The folder lock: its file is none of the program's files and stays; a flow that
// calls another under the same lock goes on; another thread (as another program)
// waits for it.
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/errors.h"
#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#undef ReplaceFile  // the platform layer's, not the system's macro
#endif

namespace fs = std::filesystem;
using namespace vvc::platform;

namespace {

class FolderLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() /
               ("vvc-lock-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                std::to_string(++counter));
        fs::create_directories(dir_);
        savedWait_ = FolderLockWait();
        SetFolderLockWait(std::chrono::milliseconds(300));
    }
    void TearDown() override {
        SetFolderLockWait(savedWait_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string folder() const { return dir_.string(); }
    // True when another thread, standing for another program, gets the lock now.
    bool freeForOthers() const {
        return std::async(std::launch::async, [this] {
                   try {
                       FolderLock lock(folder(), "other");
                       return true;
                   } catch (const vvc::FileError&) {
                       return false;
                   }
               }).get();
    }

    fs::path dir_;
    std::chrono::milliseconds savedWait_{};
};

TEST_F(FolderLockTest, ItsFileIsNoneOfTheProgramsFilesAndStays) {
    { FolderLock lock(folder(), "x"); }
    const fs::path file = dir_ / std::string(kFolderLockName);
    EXPECT_TRUE(fs::exists(file)) << "never removed: a waiter may hold it open";
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    for (const char* pattern : {"*", "*.*", "*lock*", "*.ovpn", "*.pem"})
        EXPECT_TRUE(ListNormalFiles(folder() + sep + pattern).empty()) << pattern;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(file.wstring().c_str());
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#endif
}

TEST_F(FolderLockTest, TheHoldingThreadGoesOnAndOthersWait) {
    {
        FolderLock outer(folder(), "outer");
        EXPECT_TRUE(outer.owns());
        {
            FolderLock inner(folder() + static_cast<char>(fs::path::preferred_separator), "inner");  // no waiting for itself
            EXPECT_FALSE(inner.owns());
        }
        EXPECT_FALSE(freeForOthers()) << "still held after the inner one ended";
    }
    EXPECT_TRUE(freeForOthers());
}

// The guarded files are replaced whole while the lock is held (on Windows by
// ReplaceFile): the lock file's handle and byte range stand in no one's way.
TEST_F(FolderLockTest, TheGuardedFilesAreReplacedWhileItIsHeld) {
    const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
    const std::string target = folder() + sep + "ipsec.conf", fresh = folder() + sep + "ipsec.dll";
    WriteFileAtomic(target, "old");
    FolderLock lock(folder(), target);
    WriteFileAtomic(fresh, "new");
    ReplaceFile(fresh, target);
    EXPECT_EQ(ReadFileBytes(target), "new");
    WriteFileAtomic(target, "newer");
    EXPECT_EQ(ReadFileBytes(target), "newer");
}

}  // namespace
