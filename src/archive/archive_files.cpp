#include "archive/archive_files.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/codepage.h"
#include "platform/errors.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vvc::archive::detail {

namespace {

// Length of the UTF-8 sequence starting with `lead`, 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::string Utf8ToCodePageLossy(std::string_view utf8) {
    if (auto whole = platform::Utf8ToCodePage(utf8)) return *whole;
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::size_t n = SequenceLength(static_cast<unsigned char>(utf8[pos]));
        if (n == 0 || pos + n > utf8.size()) {
            out += '?';
            ++pos;
            continue;
        }
        auto one = platform::Utf8ToCodePage(utf8.substr(pos, n));
        out += one && one->size() == 1 ? *one : std::string("?");
        pos += n;
    }
    return out;
}

std::string NativeNameToUtf8(const fs::path& name) {
#ifdef _WIN32
    std::u8string u = name.u8string();
    return std::string(u.begin(), u.end());
#else
    return name.native();
#endif
}

std::string NativeNameToCodePage(const fs::path& name) {
#ifdef _WIN32
    const std::wstring& w = name.native();
    std::string bytes;
    bytes.reserve(w.size() * 2);
    for (wchar_t c : w) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>((c >> 8) & 0xFF);
    }
    return platform::Utf16leToCodePage(bytes);
#else
    return Utf8ToCodePageLossy(name.native());
#endif
}

fs::path Utf8ToNativeName(std::string_view utf8) {
#ifdef _WIN32
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return fs::path(std::string(utf8));
#endif
}

bool IsHiddenOrSystem(const fs::path& path) {
#ifdef _WIN32
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    const std::string name = path.filename().native();
    return !name.empty() && name[0] == '.';
#endif
}

std::optional<std::string> VolumeLabel(const fs::path& folder) {
#ifdef _WIN32
    std::error_code ec;
    fs::path root = fs::absolute(folder, ec).root_path();
    wchar_t label[MAX_PATH + 1] = {};
    if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
        return std::nullopt;
    if (label[0] == 0) return std::nullopt;
    return NativeNameToCodePage(fs::path(label));
#else
    (void)folder;
    return std::nullopt;
#endif
}

void RestrictToOwner(const fs::path& path, bool isFolder) {
#ifdef _WIN32
    (void)path;
    (void)isFolder;
#else
    std::error_code ec;
    fs::permissions(path, isFolder ? fs::perms::owner_all : (fs::perms::owner_read | fs::perms::owner_write),
                    fs::perm_options::replace, ec);
#endif
}

std::time_t FileTime(const fs::path& path) {
    std::error_code ec;
    auto t = fs::last_write_time(path, ec);
    if (ec) return 0;
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

void SetFileTime(const fs::path& path, std::time_t t) {
    std::error_code ec;
    auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::system_clock::from_time_t(t));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys), ec);
}

NewFile::NewFile(const fs::path& path, const std::string& shownName) : shown_(shownName) {
#ifdef _WIN32
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) throw FileError(shownName, "The file cannot be created");
    file_ = _fdopen(fd, "wb");
    if (!file_) {
        _close(fd);
        throw FileError(shownName, "The file cannot be created");
    }
#else
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(shownName, std::string("The file cannot be created (") + std::strerror(errno) + ")");
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        throw FileError(shownName, "The file cannot be created");
    }
#endif
}

NewFile::~NewFile() {
    if (file_) std::fclose(static_cast<FILE*>(file_));
}

void NewFile::Write(const char* data, std::size_t size) {
    if (size == 0) return;
    if (std::fwrite(data, 1, size, static_cast<FILE*>(file_)) != size)
        throw FileError(shown_, "The file cannot be written (is the disk full?)");
}

void NewFile::Commit() {
    FILE* f = static_cast<FILE*>(file_);
    bool ok = std::fflush(f) == 0;
#ifdef _WIN32
    ok = ok && _commit(_fileno(f)) == 0;
#else
    ok = ok && ::fsync(fileno(f)) == 0;
#endif
    ok = std::fclose(f) == 0 && ok;
    file_ = nullptr;
    if (!ok) throw FileError(shown_, "The file cannot be written (is the disk full?)");
}

std::FILE* OpenForReading(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rbe");
#endif
}

bool ReadWholeFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return false;
    out = std::move(buffer).str();
    return true;
}

void Wipe(char* data, std::size_t size) {
    volatile char* p = data;
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void Wipe(std::string& s) {
    Wipe(s.data(), s.size());
    s.clear();
}

}  // namespace vvc::archive::detail
