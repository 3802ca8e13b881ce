// The folder lock's lock file (Windows): LockFileEx on a hidden, system file of the
// folder.
#include "platform/file_lock.h"
#include "platform/file_lock_system.h"
#include "platform/win/win32.h"

namespace vvc::platform::lock_detail {

long long OpenLockFile(const std::string& folder, std::string* key, bool* retry) {
    *retry = false;
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += kFolderLockName;
    const std::wstring wide = win_detail::Widen(path);
    // Every sharing mode: holders of the lock file never stand in each other's way,
    // and the lock itself is the byte range, not the open.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr);
    DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    bool denied = false;
    // A lock file made by an administrator (in Program Files) may be only readable
    // for a standard user: a lock on a handle opened for reading holds all the same.
    if (h == INVALID_HANDLE_VALUE && err == ERROR_ACCESS_DENIED) {
        denied = true;
        h = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) err = GetLastError();
    }
    if (h == INVALID_HANDLE_VALUE) {
        // Another program is making the file (refused while its creation is under way,
        // and not there yet for the second open) or a scanner has it open without
        // sharing: tried again within the wait, never worked on unlocked at once.
        *retry = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ||
                 (denied && (err == ERROR_FILE_NOT_FOUND || err == ERROR_ACCESS_DENIED));
        return kNoLockFile;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return kNoLockFile;
    }
    *key = std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
    return reinterpret_cast<long long>(h);
}

bool TryLock(long long handle) {
    OVERLAPPED at = {};  // the first byte: the same range for every holder
    return LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at) != 0;
}

void CloseLockFile(long long handle) {
    // The system releases the range when the handle closes; unlocking first makes it
    // free at once instead of when the system gets round to it.
    const HANDLE h = reinterpret_cast<HANDLE>(handle);
    OVERLAPPED at = {};
    UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
}

}  // namespace vvc::platform::lock_detail
