// File services over program paths (Linux).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/linux/native.h"
#include "platform/native_files.h"
#include "platform/paths.h"
#include "platform/wildcard.h"

namespace fs = std::filesystem;
using vvc::platform::linux_detail::Reason;

namespace vvc::platform {
namespace {

// A file descriptor closed on every path out.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
private:
    int fd_;
};

// Splits a pattern into its folder part (with the separator) and its name part.
void SplitPattern(const std::string& pattern, std::string* dir, std::string* name) {
    const bool native = !pattern.empty() && pattern[0] == '/';
    std::size_t cut = std::string::npos;
    for (std::size_t i = pattern.size(); i-- > 0;) {
        if (pattern[i] == '/' || (!native && pattern[i] == '\\')) {
            cut = i;
            break;
        }
    }
    if (cut == std::string::npos) {
        // "C:*.ovpn": the drive's root.
        if (!native && pattern.size() >= 2 && pattern[1] == ':') {
            *dir = pattern.substr(0, 2) + "\\";
            *name = pattern.substr(2);
        } else {
            dir->clear();
            *name = pattern;
        }
        return;
    }
    *dir = pattern.substr(0, cut + 1);
    *name = pattern.substr(cut + 1);
}

// Lists the normal files of the pattern's folder that match; stops at the first
// when `firstOnly`.
std::vector<std::string> Match(const std::string& pattern, bool firstOnly) {
    std::vector<std::string> out;
    std::vector<std::pair<std::string, std::string>> found;  // order key, name
    std::string dirPart, namePart;
    SplitPattern(pattern, &dirPart, &namePart);
    if (namePart.empty()) return out;
    std::string folded = FoldName(namePart);
    if (folded == "*.*") folded = "*";  // the system's old spelling of "everything"
    std::error_code ec;
    const fs::path dir = dirPart.empty() ? fs::current_path(ec) : NativePath(dirPart);
    if (ec) return out;
    // Read with the system's own calls: a folder of thousands of tunnels is listed
    // at every refresh of the main window.
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    const int dirFd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view utf8 = e->d_name;
        if (utf8.empty() || utf8[0] == '.') continue;  // hidden
        std::string name;
        if (!linux_detail::NativeNameToCodePage(std::string(utf8), &name)) continue;  // the program could not name it
        if (!WildcardMatchFolded(folded, FoldName(name))) continue;
        // The entry knows its type without a stat, except for links (followed) and
        // file systems that do not say.
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st;
            regular = ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (!regular) continue;
        std::string key = NameOrderKey(name);
        found.emplace_back(std::move(key), std::move(name));
        if (firstOnly) break;
    }
    ::closedir(d);
    // In the order Windows lists them; keyed once per name, not at every comparison.
    std::sort(found.begin(), found.end());
    out.reserve(found.size());
    for (auto& entry : found) out.push_back(std::move(entry.second));
    return out;
}

// A pattern that names one file (no wild card) is looked up, not listed: a tunnel's
// files are asked about one by one in a folder of thousands. Only plain ASCII names,
// whose lookup without regard to case (NativePath) folds as the listing does; nullopt
// where only the listing can tell (a folder or link in the way, other names).
std::optional<bool> NamedFileExists(const std::string& pattern) {
    std::string dirPart, namePart;
    SplitPattern(pattern, &dirPart, &namePart);
    if (dirPart.empty() || namePart.empty() || namePart[0] == '.' || namePart.back() == ' ' ||
        namePart.back() == '.')
        return std::nullopt;
    for (char c : namePart)
        if (c == '*' || c == '?' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return std::nullopt;
    const fs::path native = NativePath(dirPart + namePart);
    struct stat st;
    if (::stat(native.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) return true;
        return std::nullopt;  // a folder of that name; a file spelt otherwise may still be there
    }
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return std::nullopt;
}

// The read-only attribute, as the system keeps it: no write permission for the owner,
// or none for us.
bool IsReadOnly(const fs::path& native, const struct stat& st) {
    return !(st.st_mode & S_IWUSR) || ::access(native.c_str(), W_OK) != 0;
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& file, const char* what) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(file, Reason(what, errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A new name beside `target`, so the rename stays on one file system. A crash can
// leave it behind: hidden (a leading dot), and nothing of the target's name in it,
// so no listing or wild card of the program ("*.ovpn", "<name>*") takes it for a
// file of its own.
std::string TempName(const fs::path& target) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".vvc-%016llx.tmp", static_cast<unsigned long long>(rng()));
    return (target.parent_path() / name).string();
}

void SyncFolder(const fs::path& dir) {
    Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

// Creates `file`, which must not exist yet (so no link there is followed), fills it
// through `fill` and flushes it; on any failure it is removed again. The new file gets
// `mode` (before the umask) unless ownerOnly. FileErrors name `path`.
void WriteNewFile(const std::string& file, const std::string& path, bool ownerOnly, mode_t mode,
                  const std::function<void(int fd)>& fill) {
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : mode));
    if (fd.get() < 0) throw FileError(path, Reason("Cannot write the file", errno));
    try {
        if (ownerOnly) ::fchmod(fd.get(), 0600);  // also when the umask would have allowed more
        fill(fd.get());
        if (::fsync(fd.get()) != 0) throw FileError(path, Reason("Cannot write the file", errno));
        if (::close(fd.release()) != 0) throw FileError(path, Reason("Cannot write the file", errno));
    } catch (...) {
        ::unlink(file.c_str());
        throw;
    }
}

// Writes a new file beside `path` through `fill`, flushes it and renames it over
// `path`. The new file gets `mode` (before the umask) unless ownerOnly.
void ReplaceAtomically(const std::string& path, bool ownerOnly, mode_t mode,
                       const std::function<void(int fd)>& fill) {
    const fs::path target = NativePath(path);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw FileError(path, Reason("Cannot write the file", EISDIR));
        if (IsReadOnly(target, st)) throw FileError(path, Reason("Cannot replace the file", EACCES));
    }
    const std::string temp = TempName(target);
    WriteNewFile(temp, path, ownerOnly, mode, fill);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw FileError(path, Reason("Cannot replace the file", err));
    }
    SyncFolder(target.parent_path());
}

}  // namespace

std::vector<std::string> ListNormalFiles(const std::string& pattern) { return Match(pattern, false); }

bool FirstNormalFileExists(const std::string& pattern) {
    if (const std::optional<bool> named = NamedFileExists(pattern)) return *named;
    return !Match(pattern, true).empty();
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateDirectory(const std::string& path) {
    fault::Point(fault::Op::Write, path);
    if (::mkdir(NativePath(path).c_str(), 0777) != 0)
        throw FileError(path, Reason("Cannot create the folder", errno));
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(NativePath(a).c_str(), &sa) != 0 || ::stat(NativePath(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ReadFileBytes(const std::string& path) {
    Fd fd(::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(path, Reason("Cannot read the file", errno));
    // Straight into the string, sized by the file; a file that grows meanwhile is
    // read to its end all the same.
    struct stat st;
    std::size_t size = ::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    std::string bytes(size + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(path, Reason("Cannot read the file", errno));
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

void WriteFileAtomic(const std::string& path, const std::string& bytes, bool ownerOnly) {
    fault::Point(fault::Op::Write, path);
    mode_t mode = 0666;
    struct stat st;
    if (::stat(NativePath(path).c_str(), &st) == 0) mode = st.st_mode & 0777;  // keep who may read it
    ReplaceAtomically(path, ownerOnly, mode, [&](int fd) {
        WriteAll(fd, bytes.data(), bytes.size(), path, "Cannot write the file");
    });
}

void WriteScratchFile(const std::string& path, std::span<const std::string_view> pieces, bool ownerOnly) {
    fault::Point(fault::Op::Write, path);
    const fs::path native = NativePath(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw FileError(path, Reason("Cannot write the file", EISDIR));
        if (!S_ISLNK(st.st_mode) && IsReadOnly(native, st))
            throw FileError(path, Reason("Cannot replace the file", EACCES));
        if (::unlink(native.c_str()) != 0) throw FileError(path, Reason("Cannot replace the file", errno));
    }
    WriteNewFile(native.string(), path, ownerOnly, 0666, [&](int fd) {
        // Up to IOV_MAX pieces per call; a short write goes on where it stopped.
        std::vector<iovec> iov;
        iov.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
        std::size_t next = 0;
        while (next < pieces.size()) {
            iov.clear();
            for (std::size_t i = next; i < pieces.size() && iov.size() < IOV_MAX; ++i)
                iov.push_back({const_cast<char*>(pieces[i].data()), pieces[i].size()});
            const ssize_t n = ::writev(fd, iov.data(), static_cast<int>(iov.size()));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError(path, Reason("Cannot write the file", errno));
            }
            std::size_t done = static_cast<std::size_t>(n);
            while (next < pieces.size() && done >= pieces[next].size()) done -= pieces[next++].size();
            if (done > 0) {
                WriteAll(fd, pieces[next].data() + done, pieces[next].size() - done, path, "Cannot write the file");
                ++next;
            }
        }
    });
}

void AppendFileBytes(const std::string& path, const std::string& bytes, bool ownerOnly) {
    fault::Point(fault::Op::Write, path);
    Fd fd(::open(NativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ownerOnly ? 0600 : 0666));
    if (fd.get() < 0) throw FileError(path, Reason("Cannot write the file", errno));
    WriteAll(fd.get(), bytes.data(), bytes.size(), path, "Cannot write the file");
    if (::close(fd.release()) != 0) throw FileError(path, Reason("Cannot write the file", errno));
}

void RenameFile(const std::string& from, const std::string& to) {
    fault::Point(fault::Op::Rename, from);
    const fs::path source = NativePath(from);
    fs::path target = NativePath(to);
    struct stat ss, ts;
    if (::lstat(source.c_str(), &ss) != 0) throw FileError(from, Reason("Cannot rename the file", errno));
    if (::lstat(target.c_str(), &ts) == 0) {
        // The same file under another spelling: a change of case only.
        if (ss.st_dev != ts.st_dev || ss.st_ino != ts.st_ino)
            throw FileError(to, Reason("Cannot rename onto an existing file", EEXIST));
        target = linux_detail::MapProgramPath(to, true);
        if (target == source) return;
        if (::rename(source.c_str(), target.c_str()) != 0)
            throw FileError(from, Reason("Cannot rename the file", errno));
        return;
    }
    std::error_code ec;
    RenameNoReplace(source, target, ec);
    if (!ec) return;
    const int err = ec.value();
    if (err == EXDEV && S_ISREG(ss.st_mode)) {
        CopyFile(from, to);
        DeleteFile(from);
        return;
    }
    if (err == EEXIST) throw FileError(to, Reason("Cannot rename onto an existing file", err));
    throw FileError(from, Reason("Cannot rename the file", err));
}

void CopyFile(const std::string& from, const std::string& to, bool ownerOnly) {
    fault::Point(fault::Op::Copy, to);
    Fd in(::open(NativePath(from).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw FileError(from, Reason("Cannot read the file", errno));
    struct stat st;
    if (::fstat(in.get(), &st) != 0) throw FileError(from, Reason("Cannot read the file", errno));
    if (S_ISDIR(st.st_mode)) throw FileError(from, Reason("Cannot read the file", EISDIR));
    ReplaceAtomically(to, ownerOnly, st.st_mode & 0666, [&](int out) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FileError(from, Reason("Cannot read the file", errno));
            }
            if (n == 0) break;
            WriteAll(out, buffer, static_cast<std::size_t>(n), to, "Cannot write the file");
        }
    });
}

void DeleteFile(const std::string& path) {
    fault::Point(fault::Op::Delete, path);
    const fs::path native = NativePath(path);
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0) throw FileError(path, Reason("Cannot delete the file", errno));
    if (S_ISDIR(st.st_mode)) throw FileError(path, Reason("Cannot delete the file", EISDIR));
    if (!S_ISLNK(st.st_mode) && IsReadOnly(native, st))
        throw FileError(path, Reason("Cannot delete the file", EACCES));
    if (::unlink(native.c_str()) != 0) throw FileError(path, Reason("Cannot delete the file", errno));
}

std::string LeaveAtomicTemporary(const std::string& path) {
    const std::string temp = TempName(NativePath(path));
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) throw FileError(path, Reason("Cannot write the file", errno));
    return temp;
}

void ReplaceFile(const std::string& from, const std::string& to) {
    fault::Point(fault::Op::Rename, to);
    const fs::path source = NativePath(from);
    const fs::path target = NativePath(to);
    struct stat st;
    if (::lstat(source.c_str(), &st) != 0) throw FileError(from, Reason("Cannot rename the file", errno));
    if (::stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && IsReadOnly(target, st))
        throw FileError(to, Reason("Cannot replace the file", EACCES));
    if (::rename(source.c_str(), target.c_str()) != 0) throw FileError(to, Reason("Cannot replace the file", errno));
    SyncFolder(target.parent_path());
}

}  // namespace vvc::platform
