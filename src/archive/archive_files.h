#pragma once
// File system details the zip library and the import need beyond the platform
// layer's program-path services: native names in the code page and in UTF-8, the
// hidden and system marks, volume labels, owner-only files and file times.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vvc::archive::detail {

// A native file name in the code page; characters it cannot hold become '?'.
std::string NativeNameToCodePage(const std::filesystem::path& name);
// A native file name in UTF-8 (Linux: the name's bytes as they are).
std::string NativeNameToUtf8(const std::filesystem::path& name);
// A native path component from UTF-8.
std::filesystem::path Utf8ToNativeName(std::string_view utf8);
// UTF-8 -> code page, characters it cannot hold becoming '?'.
std::string Utf8ToCodePageLossy(std::string_view utf8);

// Hidden or system file (Linux: a name beginning with ".").
bool IsHiddenOrSystem(const std::filesystem::path& path);

// The volume label of the drive holding `folder` (code page); none where the
// system has no labels (Linux) or the drive has none.
std::optional<std::string> VolumeLabel(const std::filesystem::path& folder);

// Readable by the owner only (Linux); nothing on Windows, where the folder's rights apply.
void RestrictToOwner(const std::filesystem::path& path, bool isFolder);

// Last write time as a time_t (0 when it cannot be read); setting it (errors ignored).
std::time_t FileTime(const std::filesystem::path& path);
void SetFileTime(const std::filesystem::path& path, std::time_t t);

// Writes a new file (failing when it exists), owner-only on Linux, and flushes it to
// the disk before returning. Throws FileError naming `shownName`.
class NewFile {
public:
    NewFile(const std::filesystem::path& path, const std::string& shownName);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    void Write(const char* data, std::size_t size);
    void Commit();  // flush to disk and close
private:
    void* file_ = nullptr;
    std::string shown_;
};

// Opens a file for reading in binary mode by its native path; null when it cannot.
std::FILE* OpenForReading(const std::filesystem::path& path);

// Reads a whole file by its native path; false when it cannot be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);

// Overwrites a string's bytes before it is released (passwords).
void Wipe(std::string& s);
void Wipe(char* data, std::size_t size);

}  // namespace vvc::archive::detail
