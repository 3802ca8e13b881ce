#include "archive/zip_builder.h"

#include <algorithm>
#include <cstring>

#include "archive/archive_files.h"
#include "platform/files.h"

namespace vvc::archive {

namespace {

// A text of the library, as the print and service callbacks take it: cut at the
// first NUL. Lengths below 2 or above 1023 are dropped (false).
bool TakeText(const char* text, std::int32_t length, std::string& out) {
    if (length < 2 || length > 1023 || !text) return false;
    out.assign(text, static_cast<std::size_t>(length));
    std::size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return true;
}

}  // namespace

cZip::cZip() {
    StoreDirectories(false);
    StoreFolderNames(false);
    RecurseSubDirs(false);
}

std::int32_t cZip::MessageLevel() const {
    if (options_.allMessages != 0) return kZipMessagesAll;
    if (options_.fewMessages != 0) return kZipMessagesProblems;
    return kZipMessagesNormal;
}

void cZip::MessageLevel(std::int32_t eLevel) {
    switch (eLevel) {
        case kZipMessagesAll: options_.allMessages = 1; options_.fewMessages = 0; break;
        case kZipMessagesProblems: options_.allMessages = 0; options_.fewMessages = 1; break;
        case kZipMessagesNormal: options_.allMessages = 0; options_.fewMessages = 0; break;
        default: break;
    }
}

std::string cZip::FileSpec(std::int32_t nIndex) const {
    if (nIndex < 1 || nIndex > FileSpecCount()) throw SubscriptOutOfRange();
    return specs_[static_cast<std::size_t>(nIndex - 1)];
}

void cZip::Zip() {
    result_ = 0;
    try {
        result_ = RunZipArchive(*this, options_, specs_, FileSpecCount());
    } catch (...) {
        // A run that could not start is no success.
        result_ = kZpErrParams;
        throw;
    }
}

std::int32_t cZip::Delete() {
    options_.deleteEntries = 1;
    struct Reset {
        ZipOptions& o;
        ~Reset() { o.deleteEntries = 0; }
    } reset{options_};
    return RunZipArchive(*this, options_, specs_, FileSpecCount());
}

namespace mZip {

cZip* CurrentZip = nullptr;
bool ZipCancelled = false;
bool PasswordAsked = false;

std::string ConvertSlashes(std::string message) {
    std::replace(message.begin(), message.end(), '/', '\\');
    return message;
}

std::int32_t ZipPrintCallback(const char* text, std::int32_t length) {
    std::string message;
    if (!TakeText(text, length, message)) return 0;
    message = ConvertSlashes(std::move(message));
    if (CurrentZip && CurrentZip->Progress) {
        try {
            CurrentZip->Progress(1, message);
        } catch (...) {
        }
    }
    return 0;
}

std::int32_t ZipServiceCallback(const char* text, std::int32_t length) {
    std::string message;
    if (!TakeText(text, length, message)) return 0;
    bool bCancel = false;
    if (CurrentZip && CurrentZip->Cancel) {
        try {
            CurrentZip->Cancel(message, bCancel);
        } catch (...) {
        }
    }
    if (bCancel) {
        ZipCancelled = true;
        return 1;
    }
    return 0;
}

std::int32_t ZipWorkCallback(std::int32_t perMille) {
    bool bCancel = false;
    if (CurrentZip && CurrentZip->Advance) {
        try {
            CurrentZip->Advance(perMille, bCancel);
        } catch (...) {
        }
    }
    if (bCancel) {
        ZipCancelled = true;
        return 1;
    }
    return 0;
}

std::int32_t ZipCommentCallback(char* buffer) {
    if (ZipCancelled) return 1;
    std::string sComment;
    bool bCancel = false;
    if (CurrentZip && CurrentZip->CommentRequest) {
        try {
            CurrentZip->CommentRequest(sComment, bCancel);
        } catch (...) {
        }
    }
    sComment = detail::TrimSpaces(sComment);
    if (sComment.empty() || bCancel) {
        ZipCancelled = true;
        return 1;
    }
    const std::size_t n = std::min<std::size_t>(sComment.size(), 255);
    if (buffer) {
        std::memcpy(buffer, sComment.data(), n);
        buffer[n] = '\0';
    }
    return 0;
}

std::int32_t ZipPasswordCallback(char* buffer, std::int32_t size, std::int32_t, std::int32_t) {
    if (ZipCancelled) return 1;
    std::string sPassword;
    bool bCancel = false;
    if (CurrentZip && CurrentZip->PasswordRequest) {
        try {
            CurrentZip->PasswordRequest(sPassword, size, PasswordAsked, bCancel);
        } catch (...) {
        }
    }
    sPassword = detail::TrimSpaces(sPassword);
    if (sPassword.empty() || bCancel) {
        ZipCancelled = true;
        return 1;
    }
    if (buffer) {
        for (std::int32_t i = 0; i < size && i <= 255; ++i) {
            const auto at = static_cast<std::size_t>(i);
            buffer[i] = at < sPassword.size() ? sPassword[at] : '\0';
        }
    }
    std::fill(sPassword.begin(), sPassword.end(), '\0');
    PasswordAsked = true;
    return 0;
}

}  // namespace mZip

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool HasDrive(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// A path as it was found while the base folder was the current one: a relative name
// lies in the base folder, a name from the root ("\x.zip") on the base folder's drive.
// A path with a drive, and a native path ("/..." on Linux), stays as it is.
std::string ResolvedFrom(const std::string& base, const std::string& path) {
    if (path.empty() || HasDrive(path)) return path;
    if (IsSeparator(path[0])) {
#ifdef _WIN32
        if (path.size() > 1 && IsSeparator(path[1])) return path;  // a share: \\server\...
        return HasDrive(base) ? base.substr(0, 2) + path : path;
#else
        return path;  // a native path, or the root of drive C in the prefix
#endif
    }
    return base + (IsSeparator(base.back()) ? "" : "\\") + path;
}

}  // namespace

std::int32_t RunZipArchive(cZip& zip, ZipOptions& options, const std::vector<std::string>& specs, std::int32_t count) {
    mZip::ZipCancelled = false;
    mZip::PasswordAsked = false;
    mZip::CurrentZip = &zip;

    // The file specs are found from the base folder; the program's current folder is
    // never changed (a folder held as current cannot be removed while we run).
    const std::string base = options.rootDir.value_or(std::string());
    const bool hasBase = !detail::TrimSpaces(base).empty();
    if (hasBase && !platform::DirectoryExists(base)) throw FileError(base, "The folder does not exist");
    const std::string archive = hasBase ? ResolvedFrom(base, zip.ZipFile()) : zip.ZipFile();

    ZipCallbacks callbacks{mZip::ZipPrintCallback, mZip::ZipCommentCallback, mZip::ZipPasswordCallback,
                           mZip::ZipServiceCallback};
    ZpInit(&callbacks);
    ZpSetWorkCallback(mZip::ZipWorkCallback);

    ZipOptions record = options;
    ZpSetOptions(&record);
    options = record;

    // Entry `count` stays null and entry count + 1 points to an empty string.
    if (count < 0 || count + 1 > kZipFileListSize - 1) throw SubscriptOutOfRange();
    static const char kEmpty[] = "";
    ZipFileList list;
    for (std::int32_t k = 0; k < count; ++k)
        list.entries[static_cast<std::size_t>(k)] = specs[static_cast<std::size_t>(k)].c_str();
    list.entries[static_cast<std::size_t>(count) + 1] = kEmpty;

    return ZpArchive(count, archive.c_str(), &list);
}

}  // namespace vvc::archive
