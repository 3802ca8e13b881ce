#pragma once
// cZip: packs files into a zip archive, or removes entries from one, through the zip
// library (zip_library.h). Set ZipFile, BasePath, the flags and the file specs,
// call Zip and read Success. While the library works it calls the callbacks of
// mZip, which raise this object's events (Cancel, PasswordRequest, CommentRequest,
// Progress, and Advance for a progress bar) synchronously on the caller's thread.
//
// Runs of different cZip objects must not overlap: the module state of mZip is shared.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_library.h"
#include "platform/errors.h"

namespace vvc::archive {

// Raised for a file spec number outside the list, and by Zip and Delete for a
// list too long for the library (more than 1022 file specs).
class SubscriptOutOfRange : public NumberedError {
public:
    SubscriptOutOfRange() : NumberedError(9, "Subscript out of range") {}
};

// MessageLevel values.
inline constexpr std::int32_t kZipMessagesAll = 0;      // every message of the library
inline constexpr std::int32_t kZipMessagesProblems = 1; // errors and warnings only
inline constexpr std::int32_t kZipMessagesNormal = 2;   // each file, errors and warnings

class cZip {
public:
    cZip();

    // ---- properties (getter, setter), in interface order ----
    const std::string& ZipFile() const { return zipFile_; }
    void ZipFile(const std::string& sFileName) { zipFile_ = sFileName; }
    // Field 2; the folder made current for the run when it is not blank.
    std::string BasePath() const { return options_.rootDir.value_or(std::string()); }
    void BasePath(const std::string& sBasePath) { options_.rootDir = sBasePath; }
    bool Encrypt() const { return options_.encrypt != 0; }
    void Encrypt(bool bState) { options_.encrypt = bState ? 1 : 0; }
    bool AddComment() const { return options_.comment != 0; }
    void AddComment(bool bState) { options_.comment = bState ? 1 : 0; }
    bool IncludeSystemAndHiddenFiles() const { return options_.systemAndHidden != 0; }
    void IncludeSystemAndHiddenFiles(bool bState) { options_.systemAndHidden = bState ? 1 : 0; }
    bool StoreVolumeLabel() const { return options_.volumeLabel != 0; }
    void StoreVolumeLabel(bool bState) { options_.volumeLabel = bState ? 1 : 0; }
    // Field 10 holds the inverse: 1 means no entries for folders themselves.
    bool StoreDirectories() const { return options_.noDirEntries == 0; }
    void StoreDirectories(bool bState) { options_.noDirEntries = bState ? 0 : 1; }
    // Field 17 holds the inverse: 1 means entries named by their bare file names.
    bool StoreFolderNames() const { return options_.junkFolderNames == 0; }
    void StoreFolderNames(bool bState) { options_.junkFolderNames = bState ? 0 : 1; }
    bool RecurseSubDirs() const { return options_.recurse != 0; }
    void RecurseSubDirs(bool bState) { options_.recurse = bState ? 2 : 0; }
    bool UpdateOnlyIfNewer() const { return options_.update != 0; }
    void UpdateOnlyIfNewer(bool bState) { options_.update = bState ? 1 : 0; }
    bool FreshenFiles() const { return options_.freshen != 0; }
    void FreshenFiles(bool bState) { options_.freshen = bState ? 1 : 0; }
    // 0, 1 or 2 (kZipMessages...); any other value changes nothing.
    std::int32_t MessageLevel() const;
    void MessageLevel(std::int32_t eLevel);
    bool ConvertCRLFToLF() const { return options_.crlfToLf != 0; }
    void ConvertCRLFToLF(bool bState) { options_.crlfToLf = bState ? 1 : 0; }
    bool ConvertLFToCRLF() const { return options_.lfToCrlf != 0; }
    void ConvertLFToCRLF(bool bState) { options_.lfToCrlf = bState ? 1 : 0; }

    // ---- file specs (numbered from 1) ----
    void ClearFileSpecs() { specs_.clear(); }
    // A file name or wild card pattern ("*.pem"); a relative one is matched in BasePath.
    void AddFileSpec(const std::string& sSpec) { specs_.push_back(sSpec); }
    std::int32_t FileSpecCount() const { return static_cast<std::int32_t>(specs_.size()); }
    std::string FileSpec(std::int32_t nIndex) const;  // throws SubscriptOutOfRange

    bool AllowAppend() const { return options_.append == 1; }
    void AllowAppend(bool bState) { options_.append = bState ? 1 : 0; }

    // ---- operations ----
    // Packs the matching files into ZipFile; Success tells the outcome. Throws
    // SubscriptOutOfRange (more than 1022 file specs) and FileError (BasePath
    // cannot be made current); Success is False afterwards.
    void Zip();
    // True when the last Zip succeeded (True before any Zip).
    bool Success() const { return result_ == 0; }
    // Removes the entries matching the file specs from ZipFile. Its outcome does
    // not change Success; it is returned (0 for success) for callers that want it.
    std::int32_t Delete();

    // The library's code of the last Zip (0 for success) and the options record as
    // it stands, for diagnostics and tests.
    std::int32_t ResultCode() const { return result_; }
    const ZipOptions& Options() const { return options_; }
    const std::vector<std::string>& FileSpecs() const { return specs_; }

    // ---- events, in declaration order; a handler left empty leaves the in/out
    // parameters as they were passed ----
    // The library's work in progress; set bCancel to end the run.
    std::function<void(const std::string& sMsg, bool& bCancel)> Cancel;
    // The archive's password. bConfirm is True for every request after a password
    // was supplied in this run. An empty answer or bCancel refuses.
    std::function<void(std::string& sPassword, std::int32_t lMaxPasswordLength, bool bConfirm, bool& bCancel)>
        PasswordRequest;
    // The archive comment (at most its first 255 bytes are kept). An empty answer or
    // bCancel means none.
    std::function<void(std::string& sComment, bool& bCancel)> CommentRequest;
    // A message of the library (slashes turned into backslashes); lCount is 1.
    std::function<void(std::int32_t lCount, const std::string& sMsg)> Progress;
    // How far the run is, in thousandths (0 to kZipWorkWhole), for a progress bar;
    // set bCancel to end the run. Raised often while files are read and the archive
    // is built, so the handler may let the window repaint.
    std::function<void(std::int32_t lPerMille, bool& bCancel)> Advance;

private:
    std::string zipFile_;
    ZipOptions options_;
    std::vector<std::string> specs_;
    std::int32_t result_ = 0;
};

// The shared run: module state and the library's callbacks.
namespace mZip {

// The cZip whose run is in progress (still the last one after the run).
extern cZip* CurrentZip;
// Set when a request of the current run was refused or cancelled.
extern bool ZipCancelled;
// Set once a password was supplied in the current run.
extern bool PasswordAsked;

std::int32_t ZipPrintCallback(const char* text, std::int32_t length);
std::int32_t ZipCommentCallback(char* buffer);
std::int32_t ZipPasswordCallback(char* buffer, std::int32_t size, std::int32_t request, std::int32_t reserved);
std::int32_t ZipServiceCallback(const char* text, std::int32_t length);
// The library's work callback: raises Advance.
std::int32_t ZipWorkCallback(std::int32_t perMille);

// Every "/" of a message turned into "\"; the length stays.
std::string ConvertSlashes(std::string message);

}  // namespace mZip

// Shared by Zip and Delete: resets the module state, makes BasePath current when it
// is not blank, hands callbacks and options to the library (taking the record back),
// fills the file list and runs the archive call. Throws SubscriptOutOfRange when the
// list does not fit.
std::int32_t RunZipArchive(cZip& zip, ZipOptions& options, const std::vector<std::string>& specs, std::int32_t count);

}  // namespace vvc::archive
