// Files by native path (Linux).
#include "platform/native_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/codepage.h"

namespace fs = std::filesystem;

namespace vvc::platform {

// Unlike the bool form in linux_detail, this always yields a string, because it uses the lossy
// conversion: a name the code page cannot hold comes back altered instead of being refused.
std::string NativeNameToCodePage(const fs::path& name) { return Utf8ToCodePageLossy(name.native()); }

std::string NativeNameToUtf8(const fs::path& name) { return name.native(); }

fs::path Utf8ToNativeName(std::string_view utf8) { return fs::path(std::string(utf8)); }

// Linux has no hidden or system attribute, so only a leading dot counts. An empty file name, as
// for a path ending in a separator, is never hidden.
bool IsHiddenOrSystem(const fs::path& path) {
    const std::string name = path.filename().native();
    return !name.empty() && name[0] == '.';
}

std::optional<std::string> VolumeLabel(const fs::path& /*folder*/) { return std::nullopt; }

// Folders get read, write and enter rights for the owner, and files get read and write. The
// replace option clears every group and other bit. The error code is dropped, so a failure goes
// unreported.
void RestrictToOwner(const fs::path& path, bool isFolder) {
    std::error_code ec;
    fs::permissions(path, isFolder ? fs::perms::owner_all : (fs::perms::owner_read | fs::perms::owner_write),
                    fs::perm_options::replace, ec);
}

// The reason is cleared first so that it is empty on success. O_EXCL makes the open fail when the
// path already exists, so an existing file is never truncated. The mode 0600 is still reduced by
// the umask.
std::FILE* CreateNewFile(const fs::path& path, std::string* reason) {
    reason->clear();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) ::close(fd);
    return file;
}

// fflush moves the stdio buffer into the kernel, and fsync then pushes it to the device. The &&
// skips fsync when the flush fails.
bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && ::fsync(fileno(file)) == 0; }

const bool kFlushFileSystemWorks = true;

bool FlushFileSystem(const fs::path& folder, std::string* reason) {
    // syncfs flushes the whole file system that holds the folder, not just the folder itself.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::syncfs(fd) == 0;
    // errno is saved before close, because close may overwrite it. On success the reason is left
    // as it was.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) *reason = std::strerror(err);
    return ok;
}

bool SetStreamFileTime(std::FILE* file, std::time_t t) {
    // Buffered bytes must be written first. Otherwise a later flush would update the modification
    // time again after it has been set.
    if (std::fflush(file) != 0) return false;
    // Both access and modification times become t, with zero nanoseconds.
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    return ::futimens(fileno(file), times) == 0;
}

void RenameNoReplace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    // RENAME_NOREPLACE makes the call fail with EEXIST when the target exists, instead of
    // overwriting it.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without the no-replace rename: a link cannot replace either.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return;
        }
        // The reported error is now that of link, for example EEXIST when the target exists. A
        // failed unlink after a successful link is not reported, and the file then has both names.
        err = errno;
    }
    ec.assign(err, std::generic_category());
}

bool ReplaceNativeFile(const fs::path& from, const fs::path& to, std::string* reason) {
    // rename silently replaces an existing target.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    *reason = std::generic_category().message(errno);
    return false;
}

std::optional<NativeFileInfo> LookAtFile(const fs::path& path) {
    struct stat st;
    // stat follows symbolic links. Any failure, including a missing file, gives nullopt. Device
    // and inode together identify the file.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return NativeFileInfo{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_mtime,
                          static_cast<std::uint64_t>(st.st_size)};
}

// The "e" mode flag is the glibc way to open with O_CLOEXEC.
std::FILE* OpenForReading(const fs::path& path) { return std::fopen(path.c_str(), "rbe"); }

}  // namespace vvc::platform
