#pragma once
// The import's extraction, without the window: copies every entry of a zip archive,
// with its relative folders, into a destination folder.
//
// Safe by construction:
// - entries named with an absolute path, a drive letter, a ".." component or a name
//   Windows cannot hold are refused, and so are links: only folders and plain
//   files are created, and only inside the destination;
// - only the tunnels' own kinds of file are written (IsTunnelFile): never a program
//   or a script, so an archive cannot replace what the client runs;
// - an archive whose tunnel files pass the size limits is refused whole, before
//   anything is written, by the sizes its directory gives and by the bytes as they
//   are written;
// - an encrypted entry asks for the password (the handler masks the entry);
// - a file that exists already is replaced only when the handler agrees;
// - a damaged or foreign file gives a clear message; the sizes are checked against
//   the space left;
// - everything is extracted and checked in a staging folder inside the destination
//   first, then moved into place file by file (each file replaced atomically); when
//   anything fails, every change is undone, so nothing is ever half-imported.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vvc::archive {

inline constexpr char kFileDoesNotExist[] = "The file does not exists";

// Size limits of an import, far above any real tunnel file (a certificate or key is
// a few KB, a tunnel file with its certificates inline or the certificate list after
// thousands of saves well below one MB) and far below what fills a disk: a small
// archive can expand to any size, so these stop it before it is written.
inline constexpr std::uint64_t kMaxImportFileBytes = std::uint64_t(8) << 20;      // one file
inline constexpr std::uint64_t kMaxImportArchiveBytes = std::uint64_t(256) << 20; // all files of an archive

// True for the kinds of file a tunnel has, by the name's last component (code page,
// any case): tunnel files (.ovpn), certificates and keys (.pem, .crt, .key, the
// static key among them) and the certificate list cert.txt. Nothing else is imported.
bool IsTunnelFile(const std::string& fileName);

enum class OverwriteAnswer { Replace, Keep, Cancel };

struct ExtractHandler {
    // An encrypted entry (code page name, "/" between folders) needs a password: put
    // it into `password` (code page) and answer true, or answer false to cancel the
    // import. `wrongBefore` is true when the password given last did not open it.
    // The password is tried as given, then without the spaces at either end (the
    // export takes it trimmed).
    // Without a handler the import is cancelled.
    std::function<bool(const std::string& entry, bool wrongBefore, std::string& password)> password;
    // `file` (program path) exists already. Without a handler it is kept.
    std::function<OverwriteAnswer(const std::string& file)> overwrite;
    // When set, asked once instead of `overwrite`, with every file (program paths)
    // that exists already: one answer for all of them.
    std::function<OverwriteAnswer(const std::vector<std::string>& files)> overwriteAll;
    // Bytes extracted so far and in all, for a progress bar: told after each piece of
    // data and after each file.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Asked after each progress report: true stops the import (Cancelled, nothing changed).
    std::function<bool()> cancel;
};

enum class ExtractStatus {
    Done,                // extracted (some entries may have been refused or kept)
    SourceMissing,       // no file at the source path: kFileDoesNotExist
    NotAnArchive,        // damaged, or not a zip archive
    DestinationMissing,  // the destination folder cannot be opened
    NothingToExtract,    // no entry could be extracted
    TooLarge,            // a file or the whole passes the size limits; nothing changed
    Cancelled,           // a question was cancelled; nothing changed
    NoSpace,             // not enough space left; nothing changed
    Failed,              // reading or writing failed; nothing changed
};

struct ExtractResult {
    ExtractStatus status = ExtractStatus::Failed;
    // What to tell the user (code page): the failure, or a summary of what was done,
    // with the entries refused.
    std::string message;
    std::vector<std::string> written;  // program paths of the files written
    std::vector<std::string> kept;     // program paths of existing files left as they were
    std::vector<std::string> refused;  // "name: reason" for each entry not extracted
    bool ok() const { return status == ExtractStatus::Done; }
};

// Extracts the archive `source` into the folder `destination` (program paths, code page;
// `destination` with or without a trailing backslash). Never throws for a failed import.
ExtractResult ExtractArchive(const std::string& source, const std::string& destination, const ExtractHandler& handler);

}  // namespace vvc::archive
