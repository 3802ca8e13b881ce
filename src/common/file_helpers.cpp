/*
 * Wraps the platform layer's file and shell calls with the guards callers rely on. An empty name,
 * or one ending in a backslash, counts as no file. Rename, CopyIfExists and RemoveFile act only
 * when FileExists finds the source. SingleFileExists instead asks std::filesystem about one exact
 * path.
 */
#include "common/file_helpers.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace vvc {

bool FileExists(const std::string& fname) {
    if (fname.empty() || fname.back() == '\\') return false;
    return platform::FirstNormalFileExists(fname);
}

bool SingleFileExists(const std::string& fname) {
    if (fname.empty() || fname.back() == '\\') return false;
    // A "*" or "?" would be taken literally by the filesystem query, so any wild card gives false
    // here.
    if (fname.find_first_of("*?") != std::string::npos) return false;
    std::error_code ec;
    // The error_code overload makes a failed query return false instead of throwing.
    return std::filesystem::is_regular_file(platform::NativePath(fname), ec);
}

bool RunBrowser(const std::string& strURL) { return platform::ShellOpen(strURL, platform::WindowState::Normal); }

bool RunBrowser1(const std::string& strURL) {
    // With a zero wait, any outcome but NotStarted counts as started, a timeout included.
    return platform::RunBatchFile(strURL, std::chrono::milliseconds(0)).outcome != platform::WaitResult::NotStarted;
}

bool RunBrowser1AndWait(const std::string& strURL, std::chrono::milliseconds limit) {
    return platform::RunBatchFile(strURL, limit).outcome == platform::WaitResult::Finished;
}

void Rename(const std::string& fname, const std::string& Nfname) {
    // The comparison is exact, so "A.txt" to "a.txt" still goes to RenameFile.
    if (Nfname != fname && FileExists(fname)) platform::RenameFile(fname, Nfname);
}

void CopyIfExists(const std::string& source, const std::string& destination, bool ownerOnly) {
    if (!FileExists(source) || destination == source) return;
    // The same file under another spelling (case, doubled separators): nothing to copy.
    if (platform::SameFile(source, destination)) return;
    platform::CopyFile(source, destination, ownerOnly);
}

void RemoveFile(const std::string& file) {
    if (FileExists(file)) platform::DeleteFile(file);
}

}  // namespace vvc
