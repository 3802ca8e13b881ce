#pragma once
// File details the zip library and the import share: entry names in the code page,
// file times, new files flushed to the disk, whole-file reads and password wiping.
// What differs between systems is in platform/native_files.h.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace vvc::archive::detail {

// The text without the spaces at either end (names, comments and passwords as typed).
std::string TrimSpaces(const std::string& s);

// Writes a new file (failing when it exists), owner-only on Linux, and flushes it to
// the disk before returning. Throws FileError naming `shownName`.
class NewFile {
public:
    NewFile(const std::filesystem::path& path, const std::string& shownName);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    void Write(const char* data, std::size_t size);
    // Flushes to disk (unless a later FlushFileSystem covers it) and closes.
    // The file's time of last change (as the archive keeps it); not a failure if refused.
    void SetTime(std::time_t t);
    void Commit(bool flushToDisk = true);
private:
    void* file_ = nullptr;
    std::string shown_;
};

// Flushes the file system holding `folder` to the disk (see platform::FlushFileSystem).
// Throws FileError naming `shownName` when it fails.
void FlushFileSystem(const std::filesystem::path& folder, const std::string& shownName);

// Reads a whole file by its native path; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::size_t expected = 0);

// Overwrites a string's bytes before it is released (passwords).
void Wipe(std::string& s);
void Wipe(char* data, std::size_t size);

}  // namespace vvc::archive::detail
