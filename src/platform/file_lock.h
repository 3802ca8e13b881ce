#pragma once
// A lock over the files of one folder, held across a read-modify-write of them, so
// that two programs (two windows, a window and the command line, several scripts)
// changing the same files one after another never work from the same old state and
// undo each other's change.
//
// The lock sits on a file of its own in the folder, kFolderLockName: the files it
// guards are replaced by renames at every write, so a lock on one of them would
// guard a file that is gone a moment later (and on Windows a byte-range lock on the
// real file would keep readers out and stand in the way of its replacement). The
// lock file is hidden (and system on Windows), its name ends with no extension the
// program lists, exports or imports, and it is never removed: a program waiting on it
// would otherwise hold the lock of a file no one else can find. Linux: flock(2),
// released by the system when the holder ends, however it ends. Windows: LockFileEx
// on a handle that shares reading, writing and deleting, released when the handle is
// closed or the process ends.
#include <chrono>
#include <string>
#include <string_view>

namespace vvc::platform {

inline constexpr std::string_view kFolderLockName = ".varnook.lock";

// How long a lock is waited for before giving up: a few seconds, longer than any
// rewrite of the guarded files takes. Process-wide; tests shorten it.
std::chrono::milliseconds FolderLockWait();
void SetFolderLockWait(std::chrono::milliseconds wait);

// The reason of the FileError thrown when the lock was not had in time.
inline constexpr std::string_view kFolderLockedReason =
    "Another program is changing the tunnels and did not finish within a few seconds";

// Held from construction to destruction. `folder` is a program path (with or without
// its trailing separator); `subject` is the file the caller is about to change, named
// in the error. Taking a lock the same thread holds already (one flow calling
// another) is a no-op. A folder where the lock file cannot be made or opened (a
// read-only folder, a missing one) is worked on unlocked: no one can change its files
// there either, and the change itself fails naming its file. Throws FileError naming
// `subject` when another holder keeps the lock longer than FolderLockWait().
class FolderLock {
public:
    FolderLock(const std::string& folder, std::string subject);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when the folder is worked on unlocked (see above), or the lock was held
    // already by this thread.
    bool owns() const { return handle_ != kNone; }

private:
    static constexpr long long kNone = -1;
    long long handle_ = kNone;  // fd (Linux) or HANDLE (Windows)
    std::string key_;           // the lock file's native path, for the thread's own count
};

}  // namespace vvc::platform
