// The folder lock's waiting and its count per thread; the system's part is in
// linux/file_lock.cpp and win/file_lock.cpp.
#include "platform/file_lock.h"

#include <atomic>
#include <set>
#include <thread>

#include "platform/errors.h"
#include "platform/file_lock_system.h"

namespace vvc::platform {
namespace {

std::atomic<long long> waitMs{5000};

// The lock files this thread holds: a flow that calls another one under the same
// lock goes on instead of waiting for itself.
std::set<std::string>& HeldByThisThread() {
    thread_local std::set<std::string> held;
    return held;
}

}  // namespace

std::chrono::milliseconds FolderLockWait() { return std::chrono::milliseconds(waitMs.load()); }
void SetFolderLockWait(std::chrono::milliseconds wait) { waitMs.store(wait.count()); }

FolderLock::FolderLock(const std::string& folder, std::string subject) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + FolderLockWait();
    std::string key;
    long long handle = lock_detail::kNoLockFile;
    // A lock file another program has just made may not be openable at once
    // (Windows: still being created); the open is retried within the wait.
    for (;;) {
        bool retry = false;
        handle = lock_detail::OpenLockFile(folder, &key, &retry);
        if (handle != lock_detail::kNoLockFile || !retry || Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (handle == lock_detail::kNoLockFile) return;  // worked on unlocked, see the header
    if (HeldByThisThread().count(key)) {
        lock_detail::CloseLockFile(handle);
        return;
    }
    // Polled rather than blocked on: neither system offers a blocking lock with a
    // time limit on a plain file handle. The pause grows to keep many waiters cheap.
    std::chrono::milliseconds pause(2);
    while (!lock_detail::TryLock(handle)) {
        if (Clock::now() >= deadline) {
            lock_detail::CloseLockFile(handle);
            throw FileError(subject, std::string(kFolderLockedReason));
        }
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(40)) pause *= 2;
    }
    handle_ = handle;
    key_ = std::move(key);
    HeldByThisThread().insert(key_);
}

FolderLock::~FolderLock() {
    if (handle_ == kNone) return;
    HeldByThisThread().erase(key_);
    lock_detail::CloseLockFile(handle_);  // closing releases the lock
}

}  // namespace vvc::platform
