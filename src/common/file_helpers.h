#pragma once
// Small file and shell operations every window calls (one implementation).
// Paths are program paths in the code page.
#include <chrono>
#include <string>

namespace vvc {

// False for "" and for a name ending in "\"; otherwise true when a normal file
// (not hidden, not system, not a folder) matches `fname`, wild cards included.
bool FileExists(const std::string& fname);

// One named file: true for a file of exactly that path whatever its attributes
// (hidden, a name beginning with ".", system, read-only); never for a wild card, a
// folder, "" or a name ending in "\". For the checks of a single file the user
// named (the import's archive) or the program owns (ipsec.conf).
bool SingleFileExists(const std::string& fname);

// "Open" a document in a normal window. Returns false when nothing was started.
bool RunBrowser(const std::string& strURL);
// Run a batch file in its own folder, without a window, with the argument "0"
// (platform::RunBatchFile), not waiting for it. Returns false when nothing was
// started (callers report that, naming the file).
bool RunBrowser1(const std::string& strURL);
// RunBrowser1, then wait (bounded) for it to end. Returns false when it could not be
// started or did not end within `limit`.
bool RunBrowser1AndWait(const std::string& strURL, std::chrono::milliseconds limit);

// Renames when the names differ (exact comparison) and `fname` exists. Throws
// FileError when `Nfname` exists already or the rename fails.
void Rename(const std::string& fname, const std::string& Nfname);

// Copies when `source` exists and is not the destination file (compared by file
// identity, however the paths are spelt), replacing the destination atomically.
// ownerOnly: the copy is readable by its owner only (key and certificate copies).
void CopyIfExists(const std::string& source, const std::string& destination, bool ownerOnly = false);

// Deletes when the file exists. Throws FileError when the delete fails.
void RemoveFile(const std::string& file);

}  // namespace vvc
