/*
 * Small file helpers over C stdio handles. NewFile takes a handle from platform::CreateNewFile
 * with buffering turned off and throws FileError, naming the shown name, on each failure. Commit
 * flushes and closes the handle, and the destructor closes it only when Commit did not.
 * ReadWholeFile grows a string until a short read, and Wipe zeroes memory so a password leaves no
 * copy behind.
 */
#include "archive/archive_files.h"

#include <cstdio>
#include <system_error>

#include "platform/errors.h"
#include "platform/native_files.h"

namespace fs = std::filesystem;

namespace vvc::archive::detail {

// Only spaces are trimmed, not tabs. A text made only of spaces gives "".
std::string TrimSpaces(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

NewFile::NewFile(const fs::path& path, const std::string& shownName) : shown_(shownName) {
    std::string reason;
    file_ = platform::CreateNewFile(path, &reason);
    if (!file_)
        throw FileError(shownName, reason.empty() ? std::string("The file cannot be created")
                                                  : "The file cannot be created (" + reason + ")");
    // Written in large pieces already: no stream buffer in between.
    std::setvbuf(static_cast<FILE*>(file_), nullptr, _IONBF, 0);
}

// A file never committed is closed here without any check of its flush or close.
NewFile::~NewFile() {
    if (file_) std::fclose(static_cast<FILE*>(file_));
}

void NewFile::Write(const char* data, std::size_t size) {
    if (size == 0) return;
    if (std::fwrite(data, 1, size, static_cast<FILE*>(file_)) != size)
        throw FileError(shown_, "The file cannot be written (is the disk full?)");
}

void NewFile::SetTime(std::time_t t) { platform::SetStreamFileTime(static_cast<FILE*>(file_), t); }

void NewFile::Commit(bool flushToDisk) {
    FILE* f = static_cast<FILE*>(file_);
    // The file is closed even when the flush failed; `ok` keeps either failure. Clearing file_
    // stops the destructor from closing the handle a second time.
    bool ok = flushToDisk ? platform::FlushToDisk(f) : std::fflush(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    file_ = nullptr;
    if (!ok) throw FileError(shown_, "The file cannot be written (is the disk full?)");
}

void FlushFileSystem(const fs::path& folder, const std::string& shownName) {
    std::string reason;
    if (!platform::FlushFileSystem(folder, &reason))
        throw FileError(shownName, "The files cannot be written (" + reason + ")");
}

bool ReadWholeFile(const fs::path& path, std::string& out, std::size_t expected) {
    std::FILE* f = platform::OpenForReading(path);
    if (!f) return false;
    std::setvbuf(f, nullptr, _IONBF, 0);  // read straight into the string
    // With expected = 100, the buffer is 101 bytes long: a 100-byte file returns n = 100 < 101 and
    // ends after one read. With expected = 0, the buffer grows 1, 2, 4, ...
    out.resize(expected + 1);  // one more: the end is seen without a second read into a full string
    std::size_t have = 0;
    for (;;) {
        if (have == out.size()) out.resize(out.size() * 2);
        const std::size_t want = out.size() - have;
        const std::size_t n = std::fread(out.data() + have, 1, want, f);
        have += n;
        if (n < want) break;  // the end, or an error
    }
    // ferror tells a read error from the end of the file. `out` still keeps the bytes read before
    // the error.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    out.resize(have);
    return ok;
}

void Wipe(char* data, std::size_t size) {
    // Writing through volatile keeps the stores from being dropped as dead, although the memory is
    // about to be released.
    volatile char* p = data;
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void Wipe(std::string& s) {
    Wipe(s.data(), s.size());
    s.clear();
}

}  // namespace vvc::archive::detail
