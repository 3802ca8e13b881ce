#pragma once
// ZipBuilder: packs files into a zip archive, or removes entries from one, through the zip
// library (zip_library.h). Set the zip file, the base path, the flags and the file
// specs, call zip() and read succeeded(). While the library works it calls the
// callbacks of zip_run, which raise this object's events (cancelCheck,
// passwordRequest, commentRequest, progress, and advance for a progress bar)
// synchronously on the caller's thread.
//
// Runs of different ZipBuilder objects must not overlap: the module state of zip_run is shared.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_library.h"
#include "platform/errors.h"

namespace vvc::archive {

// Raised for a file spec number outside the list, and by zip() and deleteEntries() for a
// list too long for the library (more than 1022 file specs).
class SubscriptOutOfRange : public NumberedError {
public:
    SubscriptOutOfRange() : NumberedError(9, "Subscript out of range") {}
};

// MessageLevel values.
inline constexpr std::int32_t kZipMessagesAll = 0;      // every message of the library
inline constexpr std::int32_t kZipMessagesProblems = 1; // errors and warnings only
inline constexpr std::int32_t kZipMessagesNormal = 2;   // each file, errors and warnings

class ZipBuilder {
public:
    ZipBuilder();

    // ---- properties (getter, setter), in interface order ----
    const std::string& zipFile() const { return zipFile_; }
    void setZipFile(const std::string& fileName) { zipFile_ = fileName; }
    // Field 2; the folder made current for the run when it is not blank.
    std::string basePath() const { return options_.rootDir.value_or(std::string()); }
    void setBasePath(const std::string& basePath) { options_.rootDir = basePath; }
    bool encrypt() const { return options_.encrypt != 0; }
    void setEncrypt(bool on) { options_.encrypt = on ? 1 : 0; }
    bool addComment() const { return options_.comment != 0; }
    void setAddComment(bool on) { options_.comment = on ? 1 : 0; }
    bool includeSystemAndHiddenFiles() const { return options_.systemAndHidden != 0; }
    void setIncludeSystemAndHiddenFiles(bool on) { options_.systemAndHidden = on ? 1 : 0; }
    bool storeVolumeLabel() const { return options_.volumeLabel != 0; }
    void setStoreVolumeLabel(bool on) { options_.volumeLabel = on ? 1 : 0; }
    // Field 10 holds the inverse: 1 means no entries for folders themselves.
    bool storeDirectories() const { return options_.noDirEntries == 0; }
    void setStoreDirectories(bool on) { options_.noDirEntries = on ? 0 : 1; }
    // Field 17 holds the inverse: 1 means entries named by their bare file names.
    bool storeFolderNames() const { return options_.junkFolderNames == 0; }
    void setStoreFolderNames(bool on) { options_.junkFolderNames = on ? 0 : 1; }
    bool recurseSubDirs() const { return options_.recurse != 0; }
    void setRecurseSubDirs(bool on) { options_.recurse = on ? 2 : 0; }
    bool updateOnlyIfNewer() const { return options_.update != 0; }
    void setUpdateOnlyIfNewer(bool on) { options_.update = on ? 1 : 0; }
    bool freshenFiles() const { return options_.freshen != 0; }
    void setFreshenFiles(bool on) { options_.freshen = on ? 1 : 0; }
    // 0, 1 or 2 (kZipMessages...); any other value changes nothing.
    std::int32_t messageLevel() const;
    void setMessageLevel(std::int32_t level);
    bool convertCRLFToLF() const { return options_.crlfToLf != 0; }
    void setConvertCRLFToLF(bool on) { options_.crlfToLf = on ? 1 : 0; }
    bool convertLFToCRLF() const { return options_.lfToCrlf != 0; }
    void setConvertLFToCRLF(bool on) { options_.lfToCrlf = on ? 1 : 0; }

    // ---- file specs (numbered from 1) ----
    void clearFileSpecs() { specs_.clear(); }
    // A file name or wild card pattern ("*.pem"); a relative one is matched in basePath().
    void addFileSpec(const std::string& spec) { specs_.push_back(spec); }
    std::int32_t fileSpecCount() const { return static_cast<std::int32_t>(specs_.size()); }
    std::string fileSpec(std::int32_t index) const;  // throws SubscriptOutOfRange

    bool allowAppend() const { return options_.append == 1; }
    void setAllowAppend(bool on) { options_.append = on ? 1 : 0; }

    // ---- operations ----
    // Packs the matching files into zipFile(); succeeded() tells the outcome. Throws
    // SubscriptOutOfRange (more than 1022 file specs) and FileError (the base path
    // cannot be made current); succeeded() is false afterwards.
    void zip();
    // True when the last Zip succeeded (True before any Zip).
    bool succeeded() const { return result_ == 0; }
    // Removes the entries matching the file specs from zipFile(). Its outcome does
    // not change succeeded(); it is returned (0 for success) for callers that want it.
    std::int32_t deleteEntries();

    // The library's code of the last Zip (0 for success) and the options record as
    // it stands, for diagnostics and tests.
    std::int32_t resultCode() const { return result_; }
    const ZipOptions& options() const { return options_; }
    const std::vector<std::string>& fileSpecs() const { return specs_; }

    // ---- events, in declaration order; a handler left empty leaves the in/out
    // parameters as they were passed ----
    // The library's work in progress; set cancel to end the run.
    std::function<void(const std::string& message, bool& cancel)> cancelCheck;
    // The archive's password. confirm is True for every request after a password
    // was supplied in this run. An empty answer or cancel refuses.
    std::function<void(std::string& password, std::int32_t maxLength, bool confirm, bool& cancel)>
        passwordRequest;
    // The archive comment (at most its first 255 bytes are kept). An empty answer or
    // cancel means none.
    std::function<void(std::string& comment, bool& cancel)> commentRequest;
    // A message of the library (slashes turned into backslashes); count is 1.
    std::function<void(std::int32_t count, const std::string& message)> progress;
    // How far the run is, in thousandths (0 to kZipWorkWhole), for a progress bar;
    // set cancel to end the run. Raised often while files are read and the archive
    // is built, so the handler may let the window repaint.
    std::function<void(std::int32_t perMille, bool& cancel)> advance;

private:
    std::string zipFile_;
    ZipOptions options_;
    std::vector<std::string> specs_;
    std::int32_t result_ = 0;
};

// The shared run: module state and the library's callbacks.
namespace zip_run {

// The ZipBuilder whose run is in progress (still the last one after the run).
extern ZipBuilder* currentBuilder;
// Set when a request of the current run was refused or cancelled.
extern bool cancelled;
// Set once a password was supplied in the current run.
extern bool passwordGiven;

std::int32_t ZipPrintCallback(const char* text, std::int32_t length);
std::int32_t ZipCommentCallback(char* buffer);
std::int32_t ZipPasswordCallback(char* buffer, std::int32_t size, std::int32_t request, std::int32_t reserved);
std::int32_t ZipServiceCallback(const char* text, std::int32_t length);
// The library's work callback: raises Advance.
std::int32_t ZipWorkCallback(std::int32_t perMille);

// Every "/" of a message turned into "\"; the length stays.
std::string ConvertSlashes(std::string message);

}  // namespace zip_run

// Shared by zip() and deleteEntries(): resets the module state, makes the base path current when it
// is not blank, hands callbacks and options to the library (taking the record back),
// fills the file list and runs the archive call. Throws SubscriptOutOfRange when the
// list does not fit.
std::int32_t RunZipArchive(ZipBuilder& zip, ZipOptions& options, const std::vector<std::string>& specs, std::int32_t count);

}  // namespace vvc::archive
