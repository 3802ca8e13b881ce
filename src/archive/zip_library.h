#pragma once
// Our zip library, behind the four entry points the archive builder drives:
// ZpInit (callbacks), ZpSetOptions / ZpGetOptions (the options record) and
// ZpArchive (the whole operation). Implemented over libzip.
//
// What ZpArchive does, by options:
// - Files matching the file specs are added; a relative file spec is matched
//   in the base folder (field 2) when it is not blank, else in the current directory.
//   With recursion (field 30 nonzero) the file name pattern is matched in every folder
//   below as well. A file spec naming a folder takes everything in it when
//   recursing. The archive itself, hidden and system files (Linux: names beginning
//   with ".") are left out unless field 7 asks for them; links to folders are not
//   followed; only regular files are read.
// - Entries are named by their path relative to the matching folder, with "/" between
//   folders, unless field 17 junks folder names. Folders get entries of their own
//   only when field 10 is 0 (and folder names are kept).
// - Without append (18), update (22) or freshen (23), a fresh archive is built and
//   written over the old one atomically, so no stale entry survives. Append adds and
//   replaces entries in the existing archive; update adds new files and replaces
//   older entries; freshen only replaces older entries (it needs the archive).
// - Delete mode (21): entries whose names match a file spec are removed ("*"
//   crosses folders); deleting every entry removes the archive file.
// - Encryption (6): AES-256. The password is asked twice through the password
//   callback; the two answers must agree, else nothing is written.
// - Comment (26): asked through the comment callback; no answer keeps no comment.
// - Line ends (15, 16): applied to text files only (no NUL byte); 15 turns CR LF into
//   LF, 16 turns a LF not preceded by CR into CR LF.
// - Volume label (8): stored as a first entry where the system has labels (Windows).
// - Messages (13 all, 14 errors and warnings only, neither: each file and errors) go
//   to the print callback; the service callback gets every entry name as the work
//   proceeds and ends the run by answering 1. The work callback (ZpSetWorkCallback)
//   hears how far the run is, while files are read and while the archive is built,
//   and ends the run by answering 1 as well.
// Every archive written is readable by its owner only (Linux): it may hold keys.
// ZpArchive returns 0 only for success; nothing is written on failure.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vvc::archive {

// ---- Callbacks -------------------------------------------------------------------

// Message text (code page) and its length; answers 0.
using ZipPrintFn = std::int32_t (*)(const char* text, std::int32_t length);
// Buffer of kZipCommentBufferSize bytes for the comment, NUL-terminated, at most 255
// bytes. Answers 0 when a comment was written, 1 when there is none.
using ZipCommentFn = std::int32_t (*)(char* buffer);
// Buffer and its size for the password; the library passes the request number
// (1 first, 2 verification) and 0 as the last two arguments. Answers 0 when a
// password was written, 1 when there is none.
using ZipPasswordFn = std::int32_t (*)(char* buffer, std::int32_t size, std::int32_t request, std::int32_t reserved);
// Text about the work in progress (an entry name, code page) and its length.
// Answers 1 to cancel the run, 0 to go on.
using ZipServiceFn = std::int32_t (*)(const char* text, std::int32_t length);

// How far the run is, in thousandths (0 to kZipWorkWhole), while the files are read
// and the archive is built, so a window can show a progress bar and stay responsive.
// Answers 1 to cancel the run, 0 to go on. An addition beside the four callbacks
// above, registered by ZpSetWorkCallback.
using ZipWorkFn = std::int32_t (*)(std::int32_t perMille);
inline constexpr std::int32_t kZipWorkWhole = 1000;

// The record given to ZpInit: four function addresses, in this order.
struct ZipCallbacks {
    ZipPrintFn print = nullptr;
    ZipCommentFn comment = nullptr;
    ZipPasswordFn password = nullptr;
    ZipServiceFn service = nullptr;
};

inline constexpr std::int32_t kZipPasswordBufferSize = 256;
inline constexpr std::int32_t kZipCommentBufferSize = 257;  // 255 bytes, NUL, a spare byte

// ---- Options record --------------------------------------------------------------

// The options record, field by field. Its wire layout is 128 bytes, little-endian,
// 32 fields of 4 bytes at offsets 0, 4, ..., 124 (field n at offset 4 * (n - 1)).
// Fields 1 to 3 are 32-bit pointers to NUL-terminated code page strings, null when
// never set; here they hold the strings themselves (MakeZipOptionsImage produces the
// wire image). Every other field is a 32-bit integer.
struct ZipOptions {
    std::optional<std::string> date;          //  1 (offset   0) date limit; unused
    std::optional<std::string> rootDir;       //  2 (offset   4) base folder
    std::optional<std::string> tempDir;       //  3 (offset   8) temporary folder; unused
    std::int32_t useTempDir = 0;              //  4 (offset  12) unused
    std::int32_t suffixes = 0;                //  5 (offset  16) unused
    std::int32_t encrypt = 0;                 //  6 (offset  20) 1: encrypt (AES-256)
    std::int32_t systemAndHidden = 0;         //  7 (offset  24) 1: include hidden and system files
    std::int32_t volumeLabel = 0;             //  8 (offset  28) 1: store the volume label
    std::int32_t noExtraAttributes = 0;       //  9 (offset  32) unused
    std::int32_t noDirEntries = 0;            // 10 (offset  36) 1: no entries for folders
    std::int32_t excludeBeforeDate = 0;       // 11 (offset  40) unused
    std::int32_t includeBeforeDate = 0;       // 12 (offset  44) unused
    std::int32_t allMessages = 0;             // 13 (offset  48) 1: every message
    std::int32_t fewMessages = 0;             // 14 (offset  52) 1: errors and warnings only
    std::int32_t crlfToLf = 0;                // 15 (offset  56) 1: CR LF -> LF in text files
    std::int32_t lfToCrlf = 0;                // 16 (offset  60) 1: LF -> CR LF in text files
    std::int32_t junkFolderNames = 0;         // 17 (offset  64) 1: entries named by bare file name
    std::int32_t append = 0;                  // 18 (offset  68) 1: add to the existing archive
    std::int32_t shortNames = 0;              // 19 (offset  72) unused
    std::int32_t moveFiles = 0;               // 20 (offset  76) unused (never deletes source files)
    std::int32_t deleteEntries = 0;           // 21 (offset  80) 1: delete matching entries
    std::int32_t update = 0;                  // 22 (offset  84) 1: add new, replace older entries
    std::int32_t freshen = 0;                 // 23 (offset  88) 1: replace older entries only
    std::int32_t junkSfx = 0;                 // 24 (offset  92) unused
    std::int32_t latestTime = 0;              // 25 (offset  96) unused
    std::int32_t comment = 0;                 // 26 (offset 100) 1: ask for an archive comment
    std::int32_t offsets = 0;                 // 27 (offset 104) unused
    std::int32_t noPrivileges = 0;            // 28 (offset 108) unused
    std::int32_t encryptionInfo = 0;          // 29 (offset 112) unused
    std::int32_t recurse = 0;                 // 30 (offset 116) nonzero: recurse into folders (2 as set)
    std::int32_t repair = 0;                  // 31 (offset 120) unused
    std::int32_t level = 0;                   // 32 (offset 124) 4 bytes; unused
};

// The wire image of the record. A set string field holds stringsBase plus the offset
// of its NUL-terminated bytes within `strings`; a string never set holds 0 (null).
struct ZipOptionsImage {
    std::array<std::uint8_t, 128> record{};
    std::vector<std::uint8_t> strings;
    std::uint32_t stringsBase = 0;
};
ZipOptionsImage MakeZipOptionsImage(const ZipOptions& options, std::uint32_t stringsBase = 0x00010000u);

// ---- File list -------------------------------------------------------------------

// The list given to ZpArchive: 1024 pointers to NUL-terminated code page strings.
// For N file specs, entries 0 to N-1 hold them, entry N is null, entry N+1 points
// to an empty string, the rest are null: so it holds at most 1022 file specs.
inline constexpr std::int32_t kZipFileListSize = 1024;
inline constexpr std::int32_t kZipMaxFileSpecs = kZipFileListSize - 2;
struct ZipFileList {
    std::array<const char*, kZipFileListSize> entries{};
};

// ---- Result codes ----------------------------------------------------------------

inline constexpr std::int32_t kZpOk = 0;
inline constexpr std::int32_t kZpErrArchive = 3;    // the existing archive is damaged or no zip archive
inline constexpr std::int32_t kZpErrMemory = 4;     // out of memory
inline constexpr std::int32_t kZpErrAborted = 9;    // cancelled, or the password was refused
inline constexpr std::int32_t kZpErrNothing = 12;   // nothing to do (no file matched, no archive)
inline constexpr std::int32_t kZpErrWrite = 15;     // the archive could not be written
inline constexpr std::int32_t kZpErrParams = 16;    // no archive name, too many file specs,
                                                    // passwords differ or too long, no AES support
inline constexpr std::int32_t kZpErrRead = 18;      // a file could not be read
inline constexpr std::int32_t kZpErrBusy = 19;      // another run is in progress

// ---- Entry points ----------------------------------------------------------------

// Registers the callbacks for later runs. Answers 1.
std::int32_t ZpInit(const ZipCallbacks* callbacks);
// Takes a copy of the options for later runs; the record is left as it was. Answers 1.
std::int32_t ZpSetOptions(ZipOptions* options);
// The options last set.
ZipOptions ZpGetOptions();
// Registers the work callback for later runs (null: none). Answers 1.
std::int32_t ZpSetWorkCallback(ZipWorkFn work);
// Runs the whole operation on the archive `zipFile` (a program path, code page) with
// the first `count` file specs of `list`. 0 only for success.
std::int32_t ZpArchive(std::int32_t count, const char* zipFile, const ZipFileList* list);

}  // namespace vvc::archive
