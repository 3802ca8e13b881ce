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

ZipBuilder::ZipBuilder() {
    setStoreDirectories(false);
    setStoreFolderNames(false);
    setRecurseSubDirs(false);
}

std::int32_t ZipBuilder::messageLevel() const {
    if (options_.allMessages != 0) return kZipMessagesAll;
    if (options_.fewMessages != 0) return kZipMessagesProblems;
    return kZipMessagesNormal;
}

void ZipBuilder::setMessageLevel(std::int32_t level) {
    switch (level) {
        case kZipMessagesAll: options_.allMessages = 1; options_.fewMessages = 0; break;
        case kZipMessagesProblems: options_.allMessages = 0; options_.fewMessages = 1; break;
        case kZipMessagesNormal: options_.allMessages = 0; options_.fewMessages = 0; break;
        default: break;
    }
}

std::string ZipBuilder::fileSpec(std::int32_t index) const {
    if (index < 1 || index > fileSpecCount()) throw SubscriptOutOfRange();
    return specs_[static_cast<std::size_t>(index - 1)];
}

void ZipBuilder::zip() {
    result_ = 0;
    try {
        result_ = RunZipArchive(*this, options_, specs_, fileSpecCount());
    } catch (...) {
        // A run that could not start is no success.
        result_ = kZpErrParams;
        throw;
    }
}

std::int32_t ZipBuilder::deleteEntries() {
    options_.deleteEntries = 1;
    struct Reset {
        ZipOptions& o;
        ~Reset() { o.deleteEntries = 0; }
    } reset{options_};
    return RunZipArchive(*this, options_, specs_, fileSpecCount());
}

namespace zip_run {

ZipBuilder* currentBuilder = nullptr;
bool cancelled = false;
bool passwordGiven = false;

std::string ConvertSlashes(std::string message) {
    std::replace(message.begin(), message.end(), '/', '\\');
    return message;
}

std::int32_t ZipPrintCallback(const char* text, std::int32_t length) {
    std::string message;
    if (!TakeText(text, length, message)) return 0;
    message = ConvertSlashes(std::move(message));
    if (currentBuilder && currentBuilder->progress) {
        try {
            currentBuilder->progress(1, message);
        } catch (...) {
        }
    }
    return 0;
}

std::int32_t ZipServiceCallback(const char* text, std::int32_t length) {
    std::string message;
    if (!TakeText(text, length, message)) return 0;
    bool cancel = false;
    if (currentBuilder && currentBuilder->cancelCheck) {
        try {
            currentBuilder->cancelCheck(message, cancel);
        } catch (...) {
        }
    }
    if (cancel) {
        cancelled = true;
        return 1;
    }
    return 0;
}

std::int32_t ZipWorkCallback(std::int32_t perMille) {
    bool cancel = false;
    if (currentBuilder && currentBuilder->advance) {
        try {
            currentBuilder->advance(perMille, cancel);
        } catch (...) {
        }
    }
    if (cancel) {
        cancelled = true;
        return 1;
    }
    return 0;
}

std::int32_t ZipCommentCallback(char* buffer) {
    if (cancelled) return 1;
    std::string comment;
    bool cancel = false;
    if (currentBuilder && currentBuilder->commentRequest) {
        try {
            currentBuilder->commentRequest(comment, cancel);
        } catch (...) {
        }
    }
    comment = detail::TrimSpaces(comment);
    if (comment.empty() || cancel) {
        cancelled = true;
        return 1;
    }
    const std::size_t n = std::min<std::size_t>(comment.size(), 255);
    if (buffer) {
        std::memcpy(buffer, comment.data(), n);
        buffer[n] = '\0';
    }
    return 0;
}

std::int32_t ZipPasswordCallback(char* buffer, std::int32_t size, std::int32_t, std::int32_t) {
    if (cancelled) return 1;
    std::string password;
    bool cancel = false;
    if (currentBuilder && currentBuilder->passwordRequest) {
        try {
            currentBuilder->passwordRequest(password, size, passwordGiven, cancel);
        } catch (...) {
        }
    }
    password = detail::TrimSpaces(password);
    if (password.empty() || cancel) {
        cancelled = true;
        return 1;
    }
    if (buffer) {
        for (std::int32_t i = 0; i < size && i <= 255; ++i) {
            const auto at = static_cast<std::size_t>(i);
            buffer[i] = at < password.size() ? password[at] : '\0';
        }
    }
    std::fill(password.begin(), password.end(), '\0');
    passwordGiven = true;
    return 0;
}

}  // namespace zip_run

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

std::int32_t RunZipArchive(ZipBuilder& zip, ZipOptions& options, const std::vector<std::string>& specs, std::int32_t count) {
    zip_run::cancelled = false;
    zip_run::passwordGiven = false;
    zip_run::currentBuilder = &zip;

    // The file specs are found from the base folder; the program's current folder is
    // never changed (a folder held as current cannot be removed while we run).
    const std::string base = options.rootDir.value_or(std::string());
    const bool hasBase = !detail::TrimSpaces(base).empty();
    if (hasBase && !platform::DirectoryExists(base)) throw FileError(base, "The folder does not exist");
    const std::string archive = hasBase ? ResolvedFrom(base, zip.zipFile()) : zip.zipFile();

    ZipCallbacks callbacks{zip_run::ZipPrintCallback, zip_run::ZipCommentCallback, zip_run::ZipPasswordCallback,
                           zip_run::ZipServiceCallback};
    ZpInit(&callbacks);
    ZpSetWorkCallback(zip_run::ZipWorkCallback);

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
