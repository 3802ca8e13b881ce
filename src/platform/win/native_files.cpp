// Files by native path (Windows): the system's wide calls.
#include "platform/native_files.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/codepage.h"
#include "platform/win/replace.h"
#include "platform/win/win32.h"

namespace fs = std::filesystem;

namespace vvc::platform {

// Packs each UTF-16 code unit as two bytes, low byte first, to make the UTF-16LE text that
// Utf16leToCodePage takes. For example, L'A' (0x0041) becomes 0x41 0x00. Surrogate pairs pass
// through as two units, in order.
std::string NativeNameToCodePage(const fs::path& name) {
    const std::wstring& w = name.native();
    std::string bytes;
    bytes.reserve(w.size() * 2);
    for (wchar_t c : w) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return Utf16leToCodePage(bytes);
}

// u8string yields UTF-8 as char8_t, which is copied byte for byte into a plain std::string.
std::string NativeNameToUtf8(const fs::path& name) {
    const std::u8string u = name.u8string();
    return std::string(u.begin(), u.end());
}

// Building the path from a u8string makes the library read the bytes as UTF-8, whatever the narrow
// code page is.
fs::path Utf8ToNativeName(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// A path whose attributes cannot be read, because it is missing or access is denied, counts as
// neither hidden nor system.
bool IsHiddenOrSystem(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

std::optional<std::string> VolumeLabel(const fs::path& folder) {
    std::error_code ec;
    const fs::path root = fs::absolute(folder, ec).root_path();
    wchar_t label[MAX_PATH + 1] = {};
    // A failed query and an empty label both give nullopt, so callers cannot tell the two apart.
    if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    if (label[0] == 0) return std::nullopt;
    return NativeNameToCodePage(fs::path(label));
}

// Does nothing on Windows, so new files keep the permissions the system gives them.
void RestrictToOwner(const fs::path& /*path*/, bool /*isFolder*/) {}

// `reason` must not be null. It is cleared and never filled, so a null result comes with an empty
// reason. _O_EXCL makes the open fail if the path exists, so an existing file is never truncated.
std::FILE* CreateNewFile(const fs::path& path, std::string* reason) {
    reason->clear();
    const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    // If the stream cannot be made, the descriptor is closed so it does not leak.
    if (!file) _close(fd);
    return file;
}

// The order matters: fflush hands the stream's buffer to the system, then _commit has the system
// write its cache to disk. If fflush fails, _commit is never called.
bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

// No call flushes a whole volume without administrator rights: each file is flushed.
const bool kFlushFileSystemWorks = false;

// Reports success without doing anything; kFlushFileSystemWorks tells callers that only per-file
// flushing counts.
bool FlushFileSystem(const fs::path& /*folder*/, std::string* /*reason*/) { return true; }

bool SetStreamFileTime(std::FILE* file, std::time_t t) {
    // Buffered writes are flushed first, so they cannot change the last write time after it is
    // set.
    if (std::fflush(file) != 0) return false;
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (h == INVALID_HANDLE_VALUE) return false;
    // FILETIME: 100 ns steps since 1601.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(t) + 11644473600ULL) * 10000000ULL;
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Sets both the last access and the last write time; the creation time (nullptr) is left as it
    // is.
    return ::SetFileTime(h, nullptr, &ft, &ft) != 0;
}

void RenameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    // Flags 0 leave out MOVEFILE_REPLACE_EXISTING, so an existing target makes the move fail.
    if (MoveFileExW(from.c_str(), to.c_str(), 0)) return;
    const DWORD err = GetLastError();
    // Both "exists" codes are mapped to errc::file_exists, giving callers one portable value to
    // test. Any other code keeps its Windows number.
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) ec = std::make_error_code(std::errc::file_exists);
    else ec.assign(static_cast<int>(err), std::system_category());
}

bool ReplaceNativeFile(const fs::path& from, const fs::path& to, std::string* reason) {
    const DWORD err = win_detail::PutInPlace(from.native(), to.native());
    if (err == ERROR_SUCCESS) return true;
    *reason = win_detail::SystemMessage(err);
    return false;
}

std::optional<NativeFileInfo> LookAtFile(const fs::path& path) {
    // No access asked: only what the system keeps of the file is read.
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too. Sharing everything means the look
    // never blocks other users of the file.
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION i;
    const bool ok = GetFileInformationByHandle(h, &i);
    // The handle is closed before `ok` is checked, so neither path leaks it.
    CloseHandle(h);
    if (!ok) return std::nullopt;
    // FILETIME: 100 ns steps since 1601.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(i.ftLastWriteTime.dwHighDateTime) << 32) |
                                i.ftLastWriteTime.dwLowDateTime;
    // The integer division drops the part below one second. For example, 116444736000000000 ticks
    // gives 11644473600 - 11644473600 = 0.
    const auto mtime = static_cast<std::time_t>(ticks / 10000000ULL) - static_cast<std::time_t>(11644473600LL);
    // The volume serial number and the 64-bit file index together identify the file; the size is
    // put together from its high and low halves.
    return NativeFileInfo{i.dwVolumeSerialNumber,
                          (static_cast<std::uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow, mtime,
                          (static_cast<std::uint64_t>(i.nFileSizeHigh) << 32) | i.nFileSizeLow};
}

// Opened in binary mode under its wide name; returns null on failure.
std::FILE* OpenForReading(const fs::path& path) { return _wfopen(path.c_str(), L"rb"); }

}  // namespace vvc::platform
