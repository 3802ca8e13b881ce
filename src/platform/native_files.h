#pragma once
// Files by native path (std::filesystem::path), for the code that walks native
// folders and names files as the system spells them (the zip library, the import):
// native names in the code page and in UTF-8, the hidden and system marks, volume
// labels, owner-only files and new files flushed to the disk. Program paths go
// through paths.h and files.h instead.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vvc::platform {

// A native file name in the code page; characters it cannot hold become '?'.
std::string NativeNameToCodePage(const std::filesystem::path& name);
// A native file name in UTF-8 (Linux: the name's bytes as they are).
std::string NativeNameToUtf8(const std::filesystem::path& name);
// A native path component from UTF-8.
std::filesystem::path Utf8ToNativeName(std::string_view utf8);

// Hidden or system file (Linux: a name beginning with ".").
bool IsHiddenOrSystem(const std::filesystem::path& path);

// The volume label of the drive holding `folder` (code page); none where the
// system has no labels (Linux) or the drive has none.
std::optional<std::string> VolumeLabel(const std::filesystem::path& folder);

// Readable by the owner only (Linux; errors ignored); nothing on Windows, where the
// folder's rights apply.
void RestrictToOwner(const std::filesystem::path& path, bool isFolder);

// Creates a new file for writing in binary mode, failing when it exists; readable by
// its owner only on Linux. Null when it cannot; *reason then holds the system's
// reason when it gave one ("" otherwise).
std::FILE* CreateNewFile(const std::filesystem::path& path, std::string* reason);

// Flushes a stream to the disk (the system's buffers too); false when it fails.
// The stream stays open.
bool FlushToDisk(std::FILE* file);

// True where FlushFileSystem flushes everything written so far in one call (Linux):
// many new files are then written without a flush each and flushed together.
extern const bool kFlushFileSystemWorks;
// Flushes the file system holding `folder` to the disk; false when it fails, with
// *reason the system's reason. Does nothing where kFlushFileSystemWorks is false.
bool FlushFileSystem(const std::filesystem::path& folder, std::string* reason);

// What one look at a file tells (links followed): its identity (two paths with equal
// identities name one file), its time of last change and its size.
struct NativeFileInfo {
    std::uint64_t volume = 0, index = 0;
    std::time_t mtime = 0;
    std::uint64_t size = 0;
    bool SameFileAs(const NativeFileInfo& o) const { return volume == o.volume && index == o.index; }
};
std::optional<NativeFileInfo> LookAtFile(const std::filesystem::path& path);

// Sets the time of last change of an open stream's file (flushed first); false when
// the system refuses.
bool SetStreamFileTime(std::FILE* file, std::time_t t);

// Renames, failing with std::errc::file_exists when `to` exists (as the system sees
// it, at the moment of the rename). Both on one volume. A file system that has
// neither a no-replace rename nor links (FAT) gives the system's refusal of the link.
void RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

// Puts `from` in the place of `to` in one step, whether `to` exists or not (both on
// one volume): `to` is always either the old file or the new one. On Windows an
// existing `to` keeps its permissions and attributes, and a refusal that passes (a
// virus scanner holding the file) is waited out for about two seconds. False when it
// fails, with *reason the system's text; both files are then as they were.
bool ReplaceNativeFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string* reason);

// Opens a file for reading in binary mode; null when it cannot.
std::FILE* OpenForReading(const std::filesystem::path& path);

}  // namespace vvc::platform
