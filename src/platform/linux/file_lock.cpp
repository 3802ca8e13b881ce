// The folder lock's lock file (Linux): flock(2) on a hidden file of the folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"
#include "platform/file_lock_system.h"
#include "platform/paths.h"

namespace vvc::platform::lock_detail {

long long OpenLockFile(const std::string& folder, std::string* key, bool* retry) {
    *retry = false;
    const std::string file = (NativePath(folder) / std::string(kFolderLockName)).string();
    // Everyone who may change the folder's files takes the lock: the file is made
    // writable for them as the umask allows. A lock file someone else made and we may
    // only read still locks (flock needs no write right).
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *retry = errno == EINTR;
        return kNoLockFile;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kNoLockFile;
    }
    *key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    return fd;
}

bool TryLock(long long handle) {
    for (;;) {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void CloseLockFile(long long handle) { ::close(static_cast<int>(handle)); }

}  // namespace vvc::platform::lock_detail
