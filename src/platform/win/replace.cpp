// Putting a finished temporary file in the place of its target (Windows).
#include "platform/win/replace.h"

#include <atomic>
#include <string>

namespace vvc::platform::win_detail {

namespace {

// Refusals that pass: a virus scanner, the search indexer or the client holding the
// file for a moment (sharing violation, lock, or access denied while a delete is
// pending), and ReplaceFileW's own ways of saying that.
bool Transient(DWORD err) {
    switch (err) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
        return true;
    default:
        return false;
    }
}

// A name for the old file while ReplaceFileW swaps, beside it (one volume), named so
// that no listing or wild card of the program takes it for one of its files.
std::wstring BackupName(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    const std::size_t cut = target.find_last_of(L"\\/");
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut + 1);
    return folder + L"~vvc-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) +
           L"-" + std::to_wstring(counter++) + L".old";
}

// One attempt. ERROR_SUCCESS, or the error with both files as they were.
DWORD TryPutInPlace(const std::wstring& temp, const std::wstring& target) {
    const DWORD a = GetFileAttributesW(target.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return err;
        // A new file: nothing to keep. Without MOVEFILE_REPLACE_EXISTING a file that
        // came meanwhile is not overwritten unseen: the next attempt replaces it as an
        // existing one (hence the error that is retried).
        if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return ERROR_SUCCESS;
        const DWORD moveErr = GetLastError();
        return moveErr == ERROR_ALREADY_EXISTS || moveErr == ERROR_FILE_EXISTS ? ERROR_SHARING_VIOLATION : moveErr;
    }
    // An existing file: ReplaceFileW gives the new content the old file's permissions,
    // attributes and streams. With a backup name it never leaves the target missing
    // on ERROR_UNABLE_TO_MOVE_REPLACEMENT; after ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
    // the old file is under the backup name and is put back here.
    const std::wstring backup = BackupName(target);
    if (ReplaceFileW(target.c_str(), temp.c_str(), backup.c_str(), 0, nullptr, nullptr)) {
        // Held open by someone else, the old file stays behind, hidden.
        if (!DeleteFileW(backup.c_str())) SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_HIDDEN);
        return ERROR_SUCCESS;
    }
    const DWORD err = GetLastError();
    if (err == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 && GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    return err;
}

}  // namespace

DWORD PutInPlace(const std::wstring& temp, const std::wstring& target, unsigned patienceMs) {
    const ULONGLONG start = GetTickCount64();
    DWORD wait = 10;
    for (;;) {
        const DWORD err = TryPutInPlace(temp, target);
        // The old file gone between the look and the swap (another program deleted
        // it): the next attempt places the new one as a new file.
        const bool targetVanished = err == ERROR_FILE_NOT_FOUND &&
                                    GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES &&
                                    GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES;
        if (err == ERROR_SUCCESS || (!Transient(err) && !targetVanished)) return err;
        if (GetTickCount64() - start >= patienceMs) return err;
        Sleep(wait);
        wait = wait < 200 ? wait * 2 : 200;
    }
}

}  // namespace vvc::platform::win_detail
