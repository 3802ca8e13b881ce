// File services over program paths (Windows): the system's wide calls, the program's
// text (UTF-8) widened at the call.
#include "platform/files.h"

#include <algorithm>
#include <atomic>

#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/wildcard.h"
#include "platform/win/replace.h"
#include "platform/win/win32.h"

using vvc::platform::win_detail::Reason;

namespace {
std::wstring W(const std::string& text) { return vvc::platform::win_detail::Widen(text); }
}  // namespace

namespace vvc::platform {

namespace {

// A handle closed on every path out.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (valid()) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE get() const { return h_; }
    bool close() {
        const bool ok = CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }
private:
    HANDLE h_;
};

constexpr DWORD kNotNormal = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;

// A file name as program text, or false when it holds a lone surrogate (no name the
// program could spell names that file).
bool NameToCodePage(const wchar_t* name, std::string* out) {
    const std::size_t len = wcslen(name);
    *out = win_detail::Narrow(name, len);
    return win_detail::Widen(*out) == std::wstring(name, len);
}

// Lists the normal files matching, as the system finds them (its own wild card rules);
// stops at the first when `firstOnly`. A pattern the system cannot list gives nothing.
std::vector<std::string> Match(const std::string& pattern, bool firstOnly) {
    std::vector<std::string> out;
    if (pattern.empty()) return out;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(win_detail::Widen(pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        if (found.dwFileAttributes & kNotNormal) continue;
        std::string name;
        if (!NameToCodePage(found.cFileName, &name)) continue;  // the program could not name it
        out.push_back(std::move(name));
        if (firstOnly) break;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    // The order of a listing depends on the file system (NTFS sorts, FAT and Wine do
    // not): one order everywhere, the one NTFS keeps.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(out.size());
    for (std::string& name : out) keyed.emplace_back(NameOrderKey(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = std::move(keyed[i].second);
    return out;
}

void WriteAll(HANDLE h, const char* data, std::size_t size, const std::string& file) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr))
            throw FileError(file, Reason("Cannot write the file", GetLastError()));
        data += written;
        size -= written;
    }
}

// A new name beside `path`, in the same folder so the final rename stays on one
// volume. A crash can leave it behind: nothing of the target's name is in it, so no
// listing or wild card of the program ("*.ovpn", "<name>*") takes it for a file of
// its own, and it is hidden (below).
std::string TempName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const std::size_t cut = path.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    if (cut == std::string::npos && path.size() >= 2 && path[1] == ':') folder = path.substr(0, 2);  // "C:x"
    return folder + "~vvc-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
           std::to_string(counter++) + ".tmp";
}

// Creates the temporary file of an atomic write of `path`, hidden while it is only
// that (as the Linux backend's leading dot hides it).
HANDLE CreateTemporary(const std::string& path, std::string* temp) {
    *temp = TempName(path);
    return CreateFileW(W(*temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
}

// Clears the hidden mark before the temporary file takes the target's place (a
// rename keeps the attributes). The times stay as they are (zero: unchanged).
bool MarkNormal(HANDLE h) {
    FILE_BASIC_INFO info{};
    info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info) != 0;
}

}  // namespace

std::vector<std::string> ListNormalFiles(const std::string& pattern) { return Match(pattern, false); }

bool FirstNormalFileExists(const std::string& pattern) { return !Match(pattern, true).empty(); }

bool DirectoryExists(const std::string& path) {
    const DWORD a = GetFileAttributesW(W(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateDirectory(const std::string& path) {
    fault::Point(fault::Op::Write, path);
    if (!CreateDirectoryW(W(path).c_str(), nullptr))
        throw FileError(path, Reason("Cannot create the folder", GetLastError()));
}

bool SameFile(const std::string& a, const std::string& b) {
    auto open = [](const std::string& p) {
        // No access asked: only the file's identity is read. Folders need the backup flag.
        return CreateFileW(W(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    };
    Handle ha(open(a));
    if (!ha.valid()) return false;
    Handle hb(open(b));
    if (!hb.valid()) return false;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (!GetFileInformationByHandle(ha.get(), &ia) || !GetFileInformationByHandle(hb.get(), &ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

std::string ReadFileBytes(const std::string& path) {
    Handle h(CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) throw FileError(path, Reason("Cannot read the file", GetLastError()));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr))
            throw FileError(path, Reason("Cannot read the file", GetLastError()));
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

namespace {

// ownerOnly has no meaning here: a new file takes the access rules of its folder.
void ReplaceWithBytes(const std::string& path, const std::string& bytes) {
    const DWORD a = GetFileAttributesW(W(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY)
            throw FileError(path, Reason("Cannot write the file", ERROR_ACCESS_DENIED));
        if (a & FILE_ATTRIBUTE_READONLY) throw FileError(path, Reason("Cannot replace the file", ERROR_ACCESS_DENIED));
    }
    std::string temp;
    Handle h(CreateTemporary(path, &temp));
    if (!h.valid()) throw FileError(path, Reason("Cannot write the file", GetLastError()));
    try {
        WriteAll(h.get(), bytes.data(), bytes.size(), path);
        if (!MarkNormal(h.get())) throw FileError(path, Reason("Cannot write the file", GetLastError()));
        if (!FlushFileBuffers(h.get())) throw FileError(path, Reason("Cannot write the file", GetLastError()));
        if (!h.close()) throw FileError(path, Reason("Cannot write the file", GetLastError()));
        if (const DWORD err = win_detail::PutInPlace(win_detail::Widen(temp), win_detail::Widen(path)))
            throw FileError(path, Reason("Cannot replace the file", err));
    } catch (...) {
        if (h.valid()) h.close();
        DeleteFileW(W(temp).c_str());
        throw;
    }
}

}  // namespace

void WriteFileAtomic(const std::string& path, const std::string& bytes, bool /*ownerOnly*/) {
    fault::Point(fault::Op::Write, path);
    ReplaceWithBytes(path, bytes);
}

void WriteScratchFile(const std::string& path, std::span<const std::string_view> pieces, bool /*ownerOnly*/) {
    fault::Point(fault::Op::Write, path);
    const DWORD a = GetFileAttributesW(W(path).c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (a & FILE_ATTRIBUTE_DIRECTORY)
            throw FileError(path, Reason("Cannot write the file", ERROR_ACCESS_DENIED));
        if (a & FILE_ATTRIBUTE_READONLY) throw FileError(path, Reason("Cannot replace the file", ERROR_ACCESS_DENIED));
        if (!DeleteFileW(W(path).c_str())) throw FileError(path, Reason("Cannot replace the file", GetLastError()));
    }
    Handle h(CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) throw FileError(path, Reason("Cannot write the file", GetLastError()));
    try {
        for (const std::string_view piece : pieces) WriteAll(h.get(), piece.data(), piece.size(), path);
        if (!FlushFileBuffers(h.get())) throw FileError(path, Reason("Cannot write the file", GetLastError()));
        if (!h.close()) throw FileError(path, Reason("Cannot write the file", GetLastError()));
    } catch (...) {
        if (h.valid()) h.close();
        DeleteFileW(W(path).c_str());
        throw;
    }
}

void AppendFileBytes(const std::string& path, const std::string& bytes, bool /*ownerOnly*/) {
    fault::Point(fault::Op::Write, path);
    // Others may append too (the client's batch files write the same logs).
    Handle h(CreateFileW(W(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) throw FileError(path, Reason("Cannot write the file", GetLastError()));
    WriteAll(h.get(), bytes.data(), bytes.size(), path);
    if (!h.close()) throw FileError(path, Reason("Cannot write the file", GetLastError()));
}

void RenameFile(const std::string& from, const std::string& to) {
    fault::Point(fault::Op::Rename, from);
    // A change of case only names the same file: done in two steps, as not every
    // file system changes the case of a name renamed onto itself.
    if (from != to && SameFile(from, to)) {
        const std::string temp = TempName(from);
        if (!MoveFileExW(W(from).c_str(), W(temp).c_str(), 0))
            throw FileError(from, Reason("Cannot rename the file", GetLastError()));
        if (MoveFileExW(W(temp).c_str(), W(to).c_str(), 0)) return;
        const DWORD err = GetLastError();
        MoveFileExW(W(temp).c_str(), W(from).c_str(), 0);
        throw FileError(from, Reason("Cannot rename the file", err));
    }
    // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target.
    if (MoveFileExW(W(from).c_str(), W(to).c_str(), 0)) return;
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS)
        throw FileError(to, Reason("Cannot rename onto an existing file", err));
    throw FileError(from, Reason("Cannot rename the file", err));
}

void CopyFile(const std::string& from, const std::string& to, bool ownerOnly) {
    const DWORD a = GetFileAttributesW(W(from).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
        throw FileError(from, Reason("Cannot read the file", ERROR_ACCESS_DENIED));
    fault::Point(fault::Op::Copy, to);
    (void)ownerOnly;
    ReplaceWithBytes(to, ReadFileBytes(from));
}

void DeleteFile(const std::string& path) {
    fault::Point(fault::Op::Delete, path);
    if (!DeleteFileW(W(path).c_str())) throw FileError(path, Reason("Cannot delete the file", GetLastError()));
}

std::string LeaveAtomicTemporary(const std::string& path) {
    std::string temp;
    Handle h(CreateTemporary(path, &temp));
    if (!h.valid()) throw FileError(path, Reason("Cannot write the file", GetLastError()));
    return temp;
}

void ReplaceFile(const std::string& from, const std::string& to) {
    fault::Point(fault::Op::Rename, to);
    if (GetFileAttributesW(W(from).c_str()) == INVALID_FILE_ATTRIBUTES)
        throw FileError(from, Reason("Cannot rename the file", GetLastError()));
    const DWORD a = GetFileAttributesW(W(to).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_READONLY))
        throw FileError(to, Reason("Cannot replace the file", ERROR_ACCESS_DENIED));
    if (const DWORD err = win_detail::PutInPlace(win_detail::Widen(from), win_detail::Widen(to)))
        throw FileError(to, Reason("Cannot replace the file", err));
}

}  // namespace vvc::platform
