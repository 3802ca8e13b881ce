// The registry as the prefix's registry.reg file (Linux). Reads take the file as it
// is (writers replace it by a rename, so a reader sees the old or the new file
// whole); every write locks, re-reads, changes and replaces it.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/linux/native.h"
#include "platform/linux/reg_file.h"
#include "platform/paths.h"

namespace fs = std::filesystem;
using vvc::platform::linux_detail::Reason;
using vvc::platform::regfile::Registry;

namespace vvc::platform {
namespace {

constexpr long kErrorInvalidParameter = 87;
// Access bits checked by RegQueryValue and RegSetValue; a key opened without the bit gets
// kErrorAccessDenied.
constexpr std::uint32_t kKeyQueryValue = 0x0001, kKeySetValue = 0x0002;

// Holds only the path and the access bits, no snapshot: every call reads the file anew by path, so
// a key deleted after opening shows as kErrorFileNotFound on the next call.
class FileRegKey : public RegKey {
public:
    FileRegKey(std::string path, std::uint32_t access) : path(std::move(path)), access(access) {}
    std::string path;  // UTF-8, root name first
    std::uint32_t access;
};

// Data of these types are kept as UTF-16LE in the file and converted to and from the code page at
// this interface.
bool IsStringType(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz; }

fs::path RegistryFile() { return Prefix() / "registry.reg"; }

// A line break in a name would split a line of the .reg file, so such names are refused.
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Root name + sub key (code page) -> key path (UTF-8). False for a name the file
// cannot hold (a line break).
bool KeyPath(RegRoot root, const std::string& subKey, std::string* path) {
    const std::string name = RegRootName(root);
    if (name.empty() || HasLineBreak(subKey)) return false;
    *path = name;
    std::string part;
    const std::string utf8 = CodePageToUtf8(subKey);
    // The loop runs one step past the end, so the last part is added when i reaches the size.
    for (std::size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\\') {
            if (!part.empty()) *path += "\\" + part;
            part.clear();
        } else {
            part += utf8[i];
        }
    }
    return true;
}

// Reads until read returns 0, retrying on EINTR; any other error throws FileError naming the file.
std::string ReadAll(int fd, const std::string& file) {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(file, Reason("Cannot read the registry file", errno));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// The last file read, kept while it is unchanged (same file, size and time).
struct Cache {
    // Guards every field; Load holds it only to compare and to store, never while parsing.
    std::mutex mutex;
    std::string file;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    // Shared and const, so a caller still holding an older snapshot keeps it valid after the cache
    // moves on.
    std::shared_ptr<const Registry> registry;
};
Cache& TheCache() {
    static Cache cache;
    return cache;
}

// A missing file or missing folder on the way yields an empty registry, which is not cached. A
// writer renames a new file into place, so device and inode normally change with every write, and
// a replacement is seen even when size and time match.
std::shared_ptr<const Registry> Load() {
    const fs::path file = RegistryFile();
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::make_shared<const Registry>();
        throw FileError(file.string(), Reason("Cannot read the registry file", errno));
    }
    // Closes the descriptor on every exit, including the throws from fstat, ReadAll and Parse.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) throw FileError(file.string(), Reason("Cannot read the registry file", errno));
    Cache& cache = TheCache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.registry && cache.file == file.string() && cache.dev == st.st_dev && cache.ino == st.st_ino &&
            cache.size == st.st_size && cache.mtime.tv_sec == st.st_mtim.tv_sec &&
            cache.mtime.tv_nsec == st.st_mtim.tv_nsec)
            return cache.registry;
    }
    // The bytes come from the same descriptor that was inspected, so the cached identity matches
    // what was parsed. The lock is not held here, so two threads may parse at once; the last to
    // finish is stored.
    auto registry = std::make_shared<const Registry>(regfile::Parse(ReadAll(fd, file.string()), file.string()));
    std::lock_guard lock(cache.mutex);
    cache.file = file.string();
    cache.dev = st.st_dev;
    cache.ino = st.st_ino;
    cache.size = st.st_size;
    cache.mtime = st.st_mtim;
    cache.registry = registry;
    return registry;
}

// Runs `change` on the freshly read registry under the write lock and replaces the
// file when it reports a change. A prefix that does not exist is created only when
// `createPrefix`; otherwise the registry counts as empty and nothing is written.
long Modify(bool createPrefix, const std::function<long(Registry&, bool* changed)>& change) {
    const fs::path prefix = Prefix();
    const fs::path file = prefix / "registry.reg";
    std::error_code ec;
    // An error while checking counts as no folder.
    if (!fs::is_directory(prefix, ec)) {
        if (!createPrefix) {
            // Without createPrefix the change runs on a throwaway empty registry, so RegSetValue,
            // for example, reports kErrorFileNotFound and nothing is written.
            Registry empty;
            bool changed = false;
            return change(empty, &changed);
        }
        fs::create_directories(prefix, ec);
        if (ec) throw FileError(prefix.string(), Reason("Cannot create the prefix folder", ec.value()));
    }
    // The lock sits on a file of its own: the registry file is replaced at every write.
    const fs::path lockFile = prefix / "registry.reg.lock";
    // Created when missing and never removed.
    const int lockFd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) throw FileError(lockFile.string(), Reason("Cannot lock the registry", errno));
    // Closing the descriptor drops the flock, so the lock lasts until Modify returns or throws,
    // covering the read, the change and the rename.
    struct Unlocker {
        int fd;
        ~Unlocker() { ::close(fd); }  // releases the lock
    } unlocker{lockFd};
    while (::flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) throw FileError(lockFile.string(), Reason("Cannot lock the registry", errno));
    }

    // Read under the lock, so it sees the last writer's file; copied because the cached registry
    // is const and shared with readers.
    Registry registry = *Load();
    bool changed = false;
    const long rc = change(registry, &changed);
    if (!changed) return rc;

    const std::string text = regfile::Serialize(registry);
    // The temporary file sits in the prefix folder so the rename stays on one file system and
    // replaces the file in one step; its fixed name is safe because writers hold the lock.
    const fs::path temp = prefix / ".registry.reg.tmp";
    mode_t mode = 0644;
    struct stat st;
    // Keeps the existing file's permission bits; a new file asks for 0644.
    if (::stat(file.c_str(), &st) == 0) mode = st.st_mode & 0777;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) throw FileError(file.string(), Reason("Cannot write the registry file", errno));
    const char* data = text.data();
    std::size_t left = text.size();
    int err = 0;
    // Partial writes go on from where they stopped; EINTR retries, any other error ends the loop.
    while (left > 0 && !err) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno != EINTR) err = errno;
            continue;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushed before the rename so the file that takes the registry's place already has its data
    // on disk.
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.c_str(), file.c_str()) != 0) err = errno;
    // On any failure the temporary file is removed and the registry file is left as it was.
    if (err) {
        ::unlink(temp.c_str());
        throw FileError(file.string(), Reason("Cannot write the registry file", err));
    }
    // Flushing the folder makes the rename itself last; failures are ignored because the new file
    // is already in place.
    const int dirFd = ::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return rc;
}

// Data as the single-byte interface hands them out.
std::string ToCallerBytes(const regfile::Value& v) {
    return IsStringType(v.type) ? Utf16leToCodePage(v.data) : v.data;
}

}  // namespace

// Existence is checked only here; later calls recheck it themselves.
long RegOpenKey(RegRoot root, const std::string& subKey, std::uint32_t access, RegKeyPtr* out) {
    std::string path;
    if (!out || !KeyPath(root, subKey, &path)) return kErrorFileNotFound;
    if (!Load()->Exists(path)) return kErrorFileNotFound;
    *out = std::make_unique<FileRegKey>(path, access);
    return kErrorSuccess;
}

// A caller passing only size learns the needed byte count. A buffer too small gets *size set to
// the need and kErrorMoreData, with nothing copied: a 10-byte value with *size 4 returns 10. The
// count is of code page bytes after conversion, not the stored UTF-16LE.
long RegQueryValue(RegKey& key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                   std::uint32_t* size) {
    auto& k = static_cast<FileRegKey&>(key);
    if (!(k.access & kKeyQueryValue)) return kErrorAccessDenied;
    if (data && !size) return kErrorInvalidParameter;
    const auto registry = Load();
    const Registry& reg = *registry;
    if (!reg.Exists(k.path)) return kErrorFileNotFound;
    // A key that exists only above a stored key is not stored, so it has no values and every name
    // is not found.
    const regfile::Key* stored = reg.Find(k.path);
    const regfile::Value* v = stored ? Registry::FindValue(*stored, CodePageToUtf8(valueName)) : nullptr;
    if (!v) return kErrorFileNotFound;
    const std::string bytes = ToCallerBytes(*v);
    if (type) *type = v->type;
    if (!size) return kErrorSuccess;
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (data) {
        if (*size < needed) {
            *size = needed;
            return kErrorMoreData;
        }
        if (needed) std::memcpy(data, bytes.data(), needed);
    }
    *size = needed;
    return kErrorSuccess;
}

long RegSetValue(RegKey& key, const std::string& valueName, std::uint32_t type, const std::uint8_t* data,
                 std::uint32_t size) {
    auto& k = static_cast<FileRegKey&>(key);
    if (!(k.access & kKeySetValue)) return kErrorAccessDenied;
    // Null data with size 0 is allowed and stores empty data.
    if (!data && size) return kErrorInvalidParameter;
    if (HasLineBreak(valueName)) return kErrorInvalidData;  // the file could not hold the name
    regfile::Value value;
    value.name = CodePageToUtf8(valueName);
    value.type = type;
    const std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    value.data = IsStringType(type) ? CodePageToUtf16le(bytes) : bytes;
    return Modify(false, [&](Registry& reg, bool* changed) -> long {
        // Checked again under the lock because another process may have deleted the key since it
        // was opened.
        if (!reg.Exists(k.path)) return kErrorFileNotFound;  // deleted since it was opened
        // Create stores a key that so far existed only above a stored key, and returns the stored
        // one.
        Registry::SetValue(reg.Create(k.path), std::move(value));
        *changed = true;
        return kErrorSuccess;
    });
}

void RegCloseKey(RegKeyPtr& key) { key.reset(); }

// The root itself needs nothing and never creates the prefix; any other key may create it.
long RegCreateKey(RegRoot root, const std::string& subKey) {
    std::string path;
    if (!KeyPath(root, subKey, &path)) return kErrorInvalidData;
    if (path == RegRootName(root)) return kErrorSuccess;
    return Modify(true, [&](Registry& reg, bool* changed) -> long {
        // Find rather than Exists: a key existing only above a stored key gets stored itself,
        // while a stored key leaves the file unwritten.
        if (reg.Find(path)) return kErrorSuccess;
        reg.Create(path);
        *changed = true;
        return kErrorSuccess;
    });
}

long RegDeleteValue(RegRoot root, const std::string& subKey, const std::string& valueName) {
    std::string path;
    if (!KeyPath(root, subKey, &path)) return kErrorFileNotFound;
    return Modify(false, [&](Registry& reg, bool* changed) -> long {
        regfile::Key* key = reg.Find(path);
        // A key that is not stored holds no values, so this reports not found.
        if (!key || !Registry::RemoveValue(*key, CodePageToUtf8(valueName))) return kErrorFileNotFound;
        *changed = true;
        return kErrorSuccess;
    });
}

long RegDeleteTree(RegRoot root, const std::string& subKey) {
    std::string path;
    if (!KeyPath(root, subKey, &path)) return kErrorFileNotFound;
    if (path == RegRootName(root)) return kErrorAccessDenied;  // a root stays
    return Modify(false, [&](Registry& reg, bool* changed) -> long {
        if (!reg.RemoveTree(path)) return kErrorFileNotFound;
        *changed = true;
        return kErrorSuccess;
    });
}

// Outputs are cleared and filled only after the key is known to exist; on an error they keep what
// they held. Names become code page text, with characters it cannot hold lost.
long RegEnumerate(RegRoot root, const std::string& subKey, std::vector<RegValueEntry>* values,
                  std::vector<std::string>* subKeys) {
    std::string path;
    if (!KeyPath(root, subKey, &path)) return kErrorFileNotFound;
    const auto registry = Load();
    const Registry& reg = *registry;
    if (!reg.Exists(path)) return kErrorFileNotFound;
    if (values) {
        values->clear();
        if (const regfile::Key* key = reg.Find(path)) {
            for (const auto& v : key->values) {
                const std::string bytes = ToCallerBytes(v);
                values->push_back({Utf8ToCodePageLossy(v.name), v.type,
                                   std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
            }
        }
    }
    if (subKeys) {
        subKeys->clear();
        for (const auto& child : reg.Children(path)) subKeys->push_back(Utf8ToCodePageLossy(child));
    }
    return kErrorSuccess;
}

}  // namespace vvc::platform

namespace vvc::platform::regfile {

void ImportIntoRegistry(std::string_view bytes, const std::string& fileName) {
    // The change is reported whatever Merge did, so the file is always rewritten. When Merge
    // throws, the exception leaves Modify before any write, so the file stays as it was.
    Modify(true, [&](Registry& reg, bool* changed) {
        Merge(reg, bytes, fileName);
        *changed = true;
        return kErrorSuccess;
    });
}

// Reads without the lock; none for a path the file cannot hold or a key that does not exist.
std::optional<std::string> ExportFromRegistry(RegRoot root, const std::string& subKey) {
    std::string path;
    if (!KeyPath(root, subKey, &path)) return std::nullopt;
    return SerializeTree(*Load(), path);
}

}  // namespace vvc::platform::regfile
