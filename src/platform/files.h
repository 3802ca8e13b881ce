#pragma once
// File system services over program paths (code page). Failing operations throw
// FileError naming the file; nothing here shows anything to the user.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vvc::platform {

// Names (not paths) of the normal files matching a pattern such as "C:\dir\*" or
// "C:\dir\a?.ovpn": hidden files (on Linux: names beginning with "."), system files
// and folders are left out. In one order on every system, the one NTFS lists them in
// (see NameOrderKey). A missing folder gives an empty list.
std::vector<std::string> ListNormalFiles(const std::string& pattern);

// True when at least one normal file matches (wild cards allowed).
bool FirstNormalFileExists(const std::string& pattern);

bool DirectoryExists(const std::string& path);
void CreateDirectory(const std::string& path);  // one level, like the system's; FileError when it fails

// True when both name the same existing file, however spelt (file identity).
bool SameFile(const std::string& a, const std::string& b);

// Whole-file reads and writes, as bytes.
std::string ReadFileBytes(const std::string& path);  // FileError when missing or unreadable
// Writes a temporary file beside `path`, flushes it and renames it over `path`.
// ownerOnly: the new file is readable by its owner only (Linux; secrets).
void WriteFileAtomic(const std::string& path, const std::string& bytes, bool ownerOnly = false);
// Writes `pieces`, one after another, into a new file `path` and flushes it. An old
// file of that name is removed first (a link there is not followed). Not atomic: for
// scratch files that ReplaceFile then puts in place, so large rewrites are written
// once, from the pieces of the old content they keep.
void WriteScratchFile(const std::string& path, std::span<const std::string_view> pieces, bool ownerOnly = false);
// Appends bytes, creating the file when missing.
void AppendFileBytes(const std::string& path, const std::string& bytes, bool ownerOnly = false);

// Creates, empty, the temporary file a WriteFileAtomic of `path` works in (its name
// and marks as the write gives them) and returns its path (native on Linux): what a crash
// between the write and the rename leaves behind. For tests: no listing or wild card
// of the program may take it for one of its files.
std::string LeaveAtomicTemporary(const std::string& path);

// Rename: fails (FileError) when `to` exists, as the system does.
void RenameFile(const std::string& from, const std::string& to);
// Copy, replacing an existing destination; the copy is written atomically.
void CopyFile(const std::string& from, const std::string& to, bool ownerOnly = false);
void DeleteFile(const std::string& path);  // FileError when it fails

// Rename over an existing file in one step: `to` is always either the old file or
// the new one. A read-only `to` is refused, as WriteFileAtomic refuses it. Both must
// be on one volume. FileError names `from` when it cannot be found, else `to`.
void ReplaceFile(const std::string& from, const std::string& to);

}  // namespace vvc::platform
