/*
 * Creates, updates or prunes a zip archive through libzip, working on a copy held in memory and
 * writing the file back only at the end. ZpInit, ZpSetOptions and ZpSetWorkCallback store the
 * callbacks, options and work callback in globals; ZpArchive copies them into a Run and allows one
 * run at a time. Run::Execute has Prepare check the arguments, then either DeleteEntries removes
 * entries matched by wildcards or AddFiles collects files through CollectSpec, Walk and List,
 * plans what changes, reads and compresses the data and adds it to a MemoryArchive. WriteResult is
 * the only step that touches the archive file on disk, so an error thrown as RunError before it
 * leaves the file unchanged; Execute turns each error into a return code and a printed message.
 */
#include "archive/zip_library.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <system_error>

#include "archive/archive_files.h"
#include "archive/zip_library_internal.h"
#include "platform/wildcard.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/native_files.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace vvc::archive {

using platform::HasWildcards;
using platform::WildcardMatch;
using zip_internal::Packed;
using zip_internal::PackAll;
using zip_internal::PackedSource;
using zip_internal::RunError;

namespace {

// State shared by the exported functions: filled by ZpInit, ZpSetOptions and ZpSetWorkCallback,
// copied by ZpArchive when a run starts.
ZipCallbacks g_callbacks;
ZipOptions g_options;
ZipWorkFn g_work = nullptr;
// Set while ZpArchive runs, so a second call made during a run returns kZpErrBusy.
bool g_running = false;

// Shares of the work callback's scale: reading the files, then building the archive.
constexpr std::int32_t kReadShare = kZipWorkWhole / 10;
// The build share is the remainder, so that the two shares always add up to exactly kZipWorkWhole
// even when kZipWorkWhole / 10 rounds down.
constexpr std::int32_t kBuildShare = kZipWorkWhole - kReadShare;

// Unix mode bits in the upper half of the external attributes: entries unpack
// owner-only, as they may hold keys. The low byte carries the DOS folder mark.
constexpr std::uint32_t kFileAttributes = 0100600u << 16;
// Folder entries get an owner-only Unix folder mode plus the DOS directory bit in the low byte, so
// that DOS-style readers also see a folder.
constexpr std::uint32_t kFolderAttributes = (040700u << 16) | 0x10u;
// Only the DOS volume-label attribute bit is set: the label entry has no Unix mode.
constexpr std::uint32_t kVolumeAttributes = 0x08u;

// Both separators count, since file specs may use either one.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A drive is an ASCII letter followed by ':', as in "C:"; "1:" and a lone "C" do not count.
bool HasDrive(const std::string& s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// A path counts as absolute when it has a drive or starts with a separator, so "\\keys" is
// absolute while "keys\\a.pem" is not.
bool IsAbsolute(const std::string& s) { return HasDrive(s) || (!s.empty() && IsSeparator(s[0])); }

// A program path's folder part as it is stored in entry names: "/" between folders,
// no drive, no leading separator, no "." or ".." component; ends with "/" unless empty.
std::string StoredFolder(std::string folder) {
    // For example, "C:\\tunnels\\.\\work\\" loses its drive here, then splits into "", "tunnels",
    // ".", "work" and "", which gives "tunnels/work/".
    if (HasDrive(folder)) folder.erase(0, 2);
    std::string out;
    std::size_t pos = 0;
    // Using <= also visits the empty part after a trailing separator, and for an empty folder the
    // loop runs once and returns "".
    while (pos <= folder.size()) {
        std::size_t end = pos;
        while (end < folder.size() && !IsSeparator(folder[end])) ++end;
        std::string part = folder.substr(pos, end - pos);
        if (!part.empty() && part != "." && part != "..") out += part + "/";
        pos = end + 1;
    }
    return out;
}

// Line-end conversions for text (data without a NUL byte).
void ConvertLineEnds(std::string& data, bool crlfToLf, bool lfToCrlf) {
    // Data that holds a NUL byte is treated as binary and left unchanged, and so is all data when
    // neither conversion is asked for.
    if ((!crlfToLf && !lfToCrlf) || data.find('\0') != std::string::npos) return;
    if (crlfToLf) {
        std::string out;
        out.reserve(data.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Only a CR directly followed by LF is dropped, so a lone CR stays in the data.
            if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
            out += data[i];
        }
        data.swap(out);
    }
    // When both flags are set, CRLF is first reduced to LF and then expanded again, so every line
    // ends in CRLF; for example, "a\r\nb\n" becomes "a\r\nb\r\n".
    if (lfToCrlf) {
        std::string out;
        // The extra sixteenth is only a guess at how many CRs will be added; the string still
        // grows past it when needed.
        out.reserve(data.size() + data.size() / 16);
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r')) out += '\r';
            out += data[i];
        }
        data.swap(out);
    }
}

// An archive held in memory: the existing one's bytes, or nothing for a fresh one.
class MemoryArchive {
public:
    // bytes == nullptr: a new, empty archive.
    explicit MemoryArchive(const std::string* bytes) {
        zip_error_t error;
        zip_error_init(&error);
        // With no bytes, the buffer source starts out empty and ZIP_TRUNCATE opens it as a new
        // archive; an existing one is opened with ZIP_CHECKCONS, so a damaged directory fails
        // here.
        source_ = bytes ? zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error)
                        : zip_source_buffer_create(nullptr, 0, 0, &error);
        if (!source_) {
            zip_error_fini(&error);
            throw RunError{kZpErrMemory, "out of memory"};
        }
        archive_ = zip_open_from_source(source_, bytes ? ZIP_CHECKCONS : ZIP_TRUNCATE, &error);
        if (!archive_) {
            std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            // A failed zip_open_from_source does not take ownership of the source, so it is freed
            // here before the error is thrown.
            zip_source_free(source_);
            source_ = nullptr;
            throw RunError{kZpErrArchive, why};
        }
        zip_error_fini(&error);
        // Keeping an extra reference lets the source outlive zip_close, because Close reads the
        // finished bytes back from it and the destructor frees it.
        zip_source_keep(source_);
    }
    ~MemoryArchive() {
        // zip_discard drops all unsaved changes; archive_ is null here only once Close has
        // succeeded.
        if (archive_) zip_discard(archive_);
        if (source_) zip_source_free(source_);
    }
    MemoryArchive(const MemoryArchive&) = delete;
    MemoryArchive& operator=(const MemoryArchive&) = delete;

    zip_t* get() const { return archive_; }

    // Writes the changes into memory. Returns false when the archive has no entry
    // left (nothing to keep); else fills `out` with the archive's bytes. `advance`
    // hears the fraction built so far and answers true to cancel.
    bool Close(std::string& out, const std::function<bool(double)>& advance) {
        // Watch holds a reference to `advance`: it must not outlive this call, and the libzip
        // callbacks only use it while zip_close runs.
        struct Watch {
            const std::function<bool(double)>& advance;
            bool stop = false;
        } watch{advance};
        if (advance) {
            zip_register_progress_callback_with_state(
                archive_, 0.002,
                [](zip_t*, double fraction, void* state) {
                    auto* w = static_cast<Watch*>(state);
                    // The first true from `advance` is remembered; the cancel callback then tells
                    // libzip to stop, and `advance` is not asked again.
                    if (!w->stop && w->advance(fraction)) w->stop = true;
                },
                nullptr, &watch);
            zip_register_cancel_callback_with_state(
                archive_, [](zip_t*, void* state) { return static_cast<Watch*>(state)->stop ? 1 : 0; }, nullptr,
                &watch);
        }
        if (zip_close(archive_) < 0) {
            // The cancellation is recognised either by the flag or by libzip's own cancelled code,
            // and it becomes kZpErrAborted rather than a write error.
            if (watch.stop || zip_error_code_zip(zip_get_error(archive_)) == ZIP_ER_CANCELLED)
                throw RunError{kZpErrAborted, "cancelled"};
            std::string why = zip_strerror(archive_);
            throw RunError{kZpErrWrite, "the archive cannot be built (" + why + ")"};
        }
        archive_ = nullptr;
        // libzip marks the source as deleted when the closed archive has no entries left;
        // WriteResult then removes the file instead of writing an empty archive.
        if (zip_source_is_deleted(source_)) return false;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(source_, &st) < 0 || zip_source_open(source_) < 0)
            throw RunError{kZpErrWrite, "the archive cannot be built"};
        out.assign(static_cast<std::size_t>(st.size), '\0');
        zip_int64_t got = zip_source_read(source_, out.data(), st.size);
        zip_source_close(source_);
        // A short read counts as a failure, so `out` is never returned partly filled.
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
            throw RunError{kZpErrWrite, "the archive cannot be built"};
        return true;
    }

private:
    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
};

// The UTF-8 spelling is the one written and located in the archive; the code-page spelling appears
// in messages and is matched against wildcards.
struct Name {
    std::string utf8;  // as stored in the archive
    std::string cp;    // for messages and matching
};

// `info` is empty when LookAtFile could not examine the file; mtime() then returns 0.
struct Candidate {
    fs::path native;
    Name name;
    std::optional<platform::NativeFileInfo> info;
    std::time_t mtime() const { return info ? info->mtime : 0; }
};

class Run {
public:
    Run(const ZipCallbacks& callbacks, const ZipOptions& options, ZipWorkFn work)
        : cb_(callbacks), opt_(options), work_(work) {}
    ~Run() {
        // The password may still be held when a run ends by an exception, so it is wiped on every
        // path out.
        detail::Wipe(password_);
    }

    // The archive file is changed only at the end of DeleteEntries or AddFiles, so any error
    // thrown before that leaves it as it was.
    std::int32_t Execute(std::int32_t count, const char* zipFile, const ZipFileList* list) {
        try {
            Prepare(count, zipFile, list);
            if (opt_.deleteEntries) DeleteEntries();
            else AddFiles();
            return kZpOk;
        } catch (const RunError& e) {
            // A RunError keeps its own code; out of memory maps to kZpErrMemory and any other
            // standard exception maps to kZpErrWrite.
            Say(Level::Problem, "zip error: " + e.message);
            return e.code;
        } catch (const std::bad_alloc&) {
            Say(Level::Problem, "zip error: out of memory");
            return kZpErrMemory;
        } catch (const std::exception& e) {
            Say(Level::Problem, std::string("zip error: ") + e.what());
            return kZpErrWrite;
        }
    }

private:
    enum class Level { Verbose, Normal, Problem };

    void Say(Level level, const std::string& text) {
        if (!cb_.print) return;
        // A nonzero allMessages prints every level; otherwise Verbose text is dropped, and with
        // fewMessages set only Problem text is printed.
        if (opt_.allMessages == 0) {
            if (level == Level::Verbose) return;
            if (opt_.fewMessages != 0 && level != Level::Problem) return;
        }
        cb_.print(text.c_str(), static_cast<std::int32_t>(text.size()));
    }

    // The work callback, told how far the run is; true to stop.
    bool Advance(std::int32_t perMille) {
        // The value is clamped to [0, kZipWorkWhole] before the call, and only an answer of
        // exactly 1 stops the run.
        return work_ && work_(std::clamp<std::int32_t>(perMille, 0, kZipWorkWhole)) == 1;
    }

    // The service callback, told what is being worked on; true to stop.
    bool StopRequested(const std::string& text) {
        // Only an answer of 1 from the service callback stops the run; without a service callback
        // the run never stops here.
        return cb_.service && cb_.service(text.c_str(), static_cast<std::int32_t>(text.size())) == 1;
    }

    void Prepare(std::int32_t count, const char* zipFile, const ZipFileList* list) {
        // The count is checked before the list is read, so a negative or oversized count never
        // indexes it.
        if (count < 0 || count > kZipMaxFileSpecs) throw RunError{kZpErrParams, "too many file specs"};
        if (count > 0 && !list) throw RunError{kZpErrParams, "no file specs"};
        for (std::int32_t i = 0; i < count; ++i) {
            const char* spec = list->entries[static_cast<std::size_t>(i)];
            // Null and empty specs are skipped without any error.
            if (spec && *spec) specs_.emplace_back(spec);
        }
        zipFile_ = zipFile ? zipFile : "";
        // A name made only of spaces counts as no name at all.
        if (detail::TrimSpaces(zipFile_).empty()) throw RunError{kZpErrParams, "no archive name"};
        zipNative_ = fs::absolute(platform::NativePath(zipFile_));
        std::error_code ec;
        zipExists_ = fs::exists(zipNative_, ec);
        // A folder or device at the archive path is refused; a path that does not exist simply
        // means that a new archive will be created.
        if (zipExists_ && !fs::is_regular_file(zipNative_, ec))
            throw RunError{kZpErrWrite, "not a file: " + zipFile_};
        // The existing archive's identity is kept so that AddCandidate can refuse to add the
        // archive to itself.
        if (zipExists_) zipInfo_ = platform::LookAtFile(zipNative_);
        if (opt_.rootDir && !detail::TrimSpaces(*opt_.rootDir).empty()) base_ = *opt_.rootDir;
    }

    // Opens the existing archive, for the modes that keep its entries.
    void OpenExisting() {
        try {
            // The whole archive is read into existingBytes_, which must stay alive as long as
            // archive_, since the buffer source points into it.
            existingBytes_ = platform::ReadFileBytes(zipFile_);
        } catch (const FileError& e) {
            throw RunError{kZpErrArchive, e.what()};
        }
        try {
            archive_.emplace(&existingBytes_);
        } catch (const RunError& e) {
            throw RunError{kZpErrArchive, zipFile_ + " is damaged or is not a zip archive (" + e.message + ")"};
        }
    }

    // ---- delete mode ----

    void DeleteEntries() {
        if (!zipExists_) throw RunError{kZpErrNothing, "nothing to do: " + zipFile_ + " does not exist"};
        OpenExisting();
        std::vector<std::string> patterns;
        for (const std::string& s : specs_) {
            std::string p = s;
            std::replace(p.begin(), p.end(), '\\', '/');
            if (HasDrive(p)) p.erase(0, 2);
            while (!p.empty() && p[0] == '/') p.erase(0, 1);
            while (p.rfind("./", 0) == 0) p.erase(0, 2);
            // A spec that becomes empty, such as "\\", is dropped rather than matching nothing or
            // everything.
            if (!p.empty()) patterns.push_back(p);
        }
        zip_t* za = archive_->get();
        zip_int64_t n = zip_get_num_entries(za, 0);
        std::vector<std::pair<zip_uint64_t, std::string>> doomed;
        for (zip_int64_t i = 0; i < n; ++i) {
            const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
            if (!raw) continue;
            std::string name = platform::Utf8ToCodePageLossy(raw);
            std::string bare = name;
            if (!bare.empty() && bare.back() == '/') bare.pop_back();
            for (const std::string& p : patterns) {
                // Each name is tried with and without its trailing "/", so a pattern "keys" also
                // matches the folder entry "keys/".
                if (WildcardMatch(p, name) || WildcardMatch(p, bare)) {
                    doomed.emplace_back(static_cast<zip_uint64_t>(i), name);
                    break;
                }
            }
        }
        // Every entry is matched before any is deleted, and the comment is asked for only once
        // something will really change.
        if (doomed.empty()) throw RunError{kZpErrNothing, "nothing to do: no entry matched"};
        if (opt_.comment) AskComment();
        for (const auto& [index, name] : doomed) {
            if (StopRequested(name)) throw RunError{kZpErrAborted, "cancelled"};
            Say(Level::Normal, "deleting: " + name);
            // zip_delete only marks the entry; the indexes gathered above stay valid until Close.
            zip_delete(za, index);
        }
        ApplyComment();
        WriteResult(doomed.size());
    }

    // ---- adding files ----

    void AddFiles() {
        // Append, update and freshen keep the existing entries; without any of them the archive is
        // built anew and replaces the old file.
        const bool keep = opt_.append || opt_.update || opt_.freshen;
        if (keep && zipExists_) {
            OpenExisting();
        } else if (opt_.freshen) {
            // Freshen only replaces existing entries, so it has nothing to work on without an
            // archive; update and append then start a new one.
            throw RunError{kZpErrNothing, "nothing to freshen: " + zipFile_ + " does not exist"};
        } else {
            archive_.emplace(nullptr);
        }
        for (const std::string& spec : specs_) CollectSpec(spec);
        if (candidates_.empty() && folders_.empty()) throw RunError{kZpErrNothing, "nothing to do: no file matched"};

        // What changes: in update and freshen mode only files newer than their entries.
        zip_t* za = archive_->get();
        struct Planned {
            const Candidate* file;
            zip_int64_t existing;
        };
        std::vector<Planned> planned;
        for (const Candidate& c : candidates_) {
            // A name is looked up only in an archive that was opened; a new archive has no
            // entries.
            zip_int64_t existing = keep && zipExists_ ? zip_name_locate(za, c.name.utf8.c_str(), 0) : -1;
            if ((opt_.update || opt_.freshen) && existing >= 0) {
                zip_stat_t st;
                zip_stat_init(&st);
                if (zip_stat_index(za, static_cast<zip_uint64_t>(existing), 0, &st) == 0 &&
                    (st.valid & ZIP_STAT_MTIME) && c.mtime() - st.mtime < 2) {
                    Say(Level::Verbose, "up to date: " + c.name.cp);
                    continue;
                }
            }
            // Freshen adds no new names: a file with no entry is left out.
            if (opt_.freshen && existing < 0) continue;
            planned.push_back({&c, existing});
        }
        std::vector<const Name*> newFolders;
        for (const Name& f : folders_) {
            if (keep && zipExists_ && zip_name_locate(za, f.utf8.c_str(), 0) >= 0) continue;
            if (opt_.freshen) continue;
            newFolders.push_back(&f);
        }
        // With nothing to do, the run returns without writing, so the file on disk is not rebuilt.
        if (planned.empty() && newFolders.empty() && !volume_ && !opt_.comment) {
            Say(Level::Normal, "zip: nothing to change in " + zipFile_);
            return;
        }

        // The password is asked for only when there are files to encrypt; folder entries carry no
        // data.
        if (opt_.encrypt && !planned.empty()) AskPassword();
        if (opt_.comment) AskComment();

        if (volume_) {
            std::string label = platform::CodePageToUtf8(*volume_);
            zip_source_t* s = zip_source_buffer(za, nullptr, 0, 0);
            // The label is stored as an empty entry whose name is the label; ZIP_FL_OVERWRITE
            // replaces an entry of the same name.
            zip_int64_t index = s ? zip_file_add(za, label.c_str(), s, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE) : -1;
            if (index < 0) {
                if (s) zip_source_free(s);
                throw RunError{kZpErrWrite, "the volume label cannot be stored"};
            }
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_DOS, kVolumeAttributes);
        }
        // Folders first, in the order found, so each comes before its files.
        for (const Name* f : newFolders) {
            if (StopRequested(f->cp)) throw RunError{kZpErrAborted, "cancelled"};
            Say(Level::Normal, "  adding: " + f->cp);
            zip_int64_t index = zip_dir_add(za, f->utf8.c_str(), ZIP_FL_ENC_GUESS);
            if (index < 0) throw RunError{kZpErrWrite, "cannot add " + f->cp + " (" + zip_strerror(za) + ")"};
            zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, kFolderAttributes);
        }
        if (Advance(0)) throw RunError{kZpErrAborted, "cancelled"};
        std::size_t read = 0;
        for (const Planned& p : planned) {
            const Candidate& c = *p.file;
            if (StopRequested(c.name.cp)) throw RunError{kZpErrAborted, "cancelled"};
            // data_ is a deque so that the strings already added keep their addresses while more
            // are added; the buffer sources below point into them until Close.
            std::string& data = data_.emplace_back();
            if (!detail::ReadWholeFile(c.native, data, c.info ? static_cast<std::size_t>(c.info->size) : 0))
                throw RunError{kZpErrRead, "cannot read " + platform::NativeNameToCodePage(c.native)};
            // The read share grows with each file read; for example, after 3 of 6 files it reports
            // half of kReadShare.
            if (Advance(static_cast<std::int32_t>(kReadShare * ++read / planned.size())))
                throw RunError{kZpErrAborted, "cancelled"};
            // The conversion runs before PackAll, so the compressed data and the stored size are
            // those of the converted text.
            ConvertLineEnds(data, opt_.crlfToLf != 0, opt_.lfToCrlf != 0);
        }
        // packed_[k] belongs to planned[k] and data_[k]; the loop below relies on the three
        // staying in the same order.
        PackAll(data_, packed_);
        for (std::size_t k = 0; k < planned.size(); ++k) {
            const Planned& p = planned[k];
            const Candidate& c = *p.file;
            Packed& packed = packed_[k];
            Say(Level::Normal, (p.existing >= 0 ? (opt_.freshen ? "freshening: " : "updating: ") : "  adding: ") + c.name.cp);
            const bool ahead = packed.ready;
            // The error is initialised before a source over this Packed can be created.
            zip_error_init(&packed.error);
            zip_source_t* s = ahead ? zip_source_function(za, PackedSource, &packed)
                                    : zip_source_buffer(za, data_[k].data(), data_[k].size(), 0);
            zip_int64_t index = -1;
            if (s) {
                if (p.existing >= 0) {
                    // zip_file_replace keeps the entry's index, so the attributes below are set on
                    // the existing entry.
                    index = zip_file_replace(za, static_cast<zip_uint64_t>(p.existing), s, 0) == 0 ? p.existing : -1;
                } else {
                    index = zip_file_add(za, c.name.utf8.c_str(), s, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
                }
            }
            if (index < 0) {
                // The source is freed here only because adding it failed; on success the archive
                // owns it.
                if (s) zip_source_free(s);
                throw RunError{kZpErrWrite, "cannot add " + c.name.cp + " (" + zip_strerror(za) + ")"};
            }
            const auto i = static_cast<zip_uint64_t>(index);
            // Data compressed ahead is written as it is; the rest libzip compresses.
            zip_set_file_compression(za, i, !ahead ? ZIP_CM_DEFLATE : packed.stored ? ZIP_CM_STORE : ZIP_CM_DEFAULT, 0);
            zip_file_set_mtime(za, i, c.mtime(), 0);
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kFileAttributes);
            // Each file is encrypted with AES-256 using the UTF-8 password set by AskPassword; a
            // failure aborts the whole run.
            if (opt_.encrypt && zip_file_set_encryption(za, i, ZIP_EM_AES_256, password_.c_str()) < 0)
                throw RunError{kZpErrParams, "cannot encrypt " + c.name.cp + " (" + zip_strerror(za) + ")"};
            // Swapping with an empty string releases the raw copy's memory, which clear() alone
            // would not.
            if (ahead) std::string().swap(data_[k]);  // the compressed copy is what is written
        }
        ApplyComment();
        WriteResult(planned.size() + newFolders.size());
    }

    void CollectSpec(const std::string& spec) {
        std::size_t sep = spec.find_last_of("\\/");
        std::string folder, pattern;
        if (sep != std::string::npos) {
            // For example, "keys\\*.pem" gives the folder "keys\\" and the pattern "*.pem", and
            // "C:a.pem" gives "C:" and "a.pem".
            folder = spec.substr(0, sep + 1);
            pattern = spec.substr(sep + 1);
        } else if (HasDrive(spec)) {
            folder = spec.substr(0, 2);
            pattern = spec.substr(2);
        } else {
            pattern = spec;
        }
        std::string searchFolder = folder;
        if (!IsAbsolute(spec) && !base_.empty())
            searchFolder = base_ + (IsSeparator(base_.back()) ? "" : "\\") + folder;
        Name prefix;
        prefix.cp = StoredFolder(folder);
        prefix.utf8 = platform::CodePageToUtf8(prefix.cp);

        const std::size_t before = candidates_.size() + folders_.size();
        std::error_code ec;
        fs::path nativeFolder = NativeOf(searchFolder);
        // A spec that ends in a separator, or names an existing folder without wildcards, means
        // the whole folder: it gets a folder entry, and with recursion everything inside it is
        // walked.
        if (pattern.empty() || (!HasWildcards(pattern) && fs::is_directory(NativeOf(searchFolder + pattern), ec))) {
            // The file spec names a folder: with recursion, everything in it.
            fs::path named = pattern.empty() ? nativeFolder : NativeOf(searchFolder + pattern);
            if (!pattern.empty()) {
                prefix.cp += pattern + "/";
                prefix.utf8 += platform::CodePageToUtf8(pattern) + "/";
            }
            if (!prefix.cp.empty()) AddFolder(prefix);
            // namedFolder is true here, so every subfolder found also gets a folder entry; with a
            // pattern only the folders on the way to matched files get one.
            if (opt_.recurse) Walk(named, "*", prefix, true);
        } else {
            Walk(nativeFolder, pattern, prefix, false);
        }
        // A spec that adds nothing only prints a warning; the run goes on with the other specs.
        if (candidates_.size() + folders_.size() == before) Say(Level::Problem, "zip warning: name not matched: " + spec);

        // Only the first spec's folder is asked for a volume label.
        if (opt_.volumeLabel && !volume_) volume_ = platform::VolumeLabel(nativeFolder);
    }

    fs::path NativeOf(const std::string& programPath) const {
        std::error_code ec;
        // An empty folder part means the current folder.
        if (programPath.empty()) return fs::current_path(ec);
        return fs::absolute(platform::NativePath(programPath), ec);
    }

    struct ListedItem {
        fs::path path;
        std::string cp, utf8, key;
        bool isFile;
    };
    struct Listing {
        std::vector<ListedItem> items;  // files and folders, in the order of file listings
        std::vector<std::string> hidden;  // skipped, for the verbose report
    };

    // A folder's entries, read once per run: several file specs ("*.pem", "*.ovpn")
    // walk the same tree, and reading it again for each gave nothing new.
    const Listing& List(const fs::path& folder) {
        // Listings are cached per folder for the whole run; files added to a folder after its
        // first listing are not seen.
        if (auto found = listings_.find(folder); found != listings_.end()) return found->second;
        // The new listing is filled in place; std::map keeps the reference valid while other
        // folders are listed later.
        Listing& listing = listings_[folder];
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (!opt_.systemAndHidden && platform::IsHiddenOrSystem(p)) {
                listing.hidden.push_back(platform::NativeNameToCodePage(p.filename()));
                continue;
            }
            // The entry's type comes with the listing; only links are looked at.
            std::error_code sec;
            bool isFile = false, isFolder = false;
            if (it->is_symlink(sec)) {
                // A link counts as a file only when it points at a regular file; a link to a
                // folder is neither a file nor a folder, so it is never walked.
                isFile = fs::is_regular_file(it->status(sec));  // links to folders are not followed
            } else {
                isFile = it->is_regular_file(sec);
                isFolder = !isFile && it->is_directory(sec);
            }
            if (!isFile && !isFolder) continue;
            ListedItem item{p, platform::NativeNameToCodePage(p.filename()), platform::NativeNameToUtf8(p.filename()), "", isFile};
            item.key = platform::NameOrderKey(item.cp);
            listing.items.push_back(std::move(item));
        }
        // Sorting by the order key, with the code-page name to break ties, makes the entry order
        // the same on every run.
        std::sort(listing.items.begin(), listing.items.end(),
                  [](const ListedItem& a, const ListedItem& b) {
                      return a.key != b.key ? a.key < b.key : a.cp < b.cp;
                  });
        return listing;
    }

    void Walk(const fs::path& folder, const std::string& pattern, const Name& prefix, bool namedFolder) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) return;
        const Listing& listing = List(folder);
        for (const std::string& name : listing.hidden) Say(Level::Verbose, "skipping hidden file: " + name);
        const std::vector<ListedItem>& items = listing.items;
        for (const ListedItem& item : items) {
            // The pattern is applied at every level of the walk, so "*.pem" with recursion matches
            // .pem files in all subfolders.
            if (!item.isFile || !WildcardMatch(pattern, item.cp)) continue;
            Name name;
            // Without folder names only the bare file name is stored, so files of the same name in
            // two folders clash in AddCandidate.
            if (opt_.junkFolderNames) {
                name = {item.utf8, item.cp};
            } else {
                name = {prefix.utf8 + item.utf8, prefix.cp + item.cp};
                // The folders on the way to a matched file get entries of their own, but only
                // those that hold a match.
                AddParentFolders(prefix);
            }
            AddCandidate(item.path, name);
        }
        // Subfolders are walked after the folder's own files, so a folder's files come before
        // those of its subfolders.
        if (!opt_.recurse) return;
        for (const ListedItem& item : items) {
            if (item.isFile) continue;
            Name sub{prefix.utf8 + item.utf8 + "/", prefix.cp + item.cp + "/"};
            if (namedFolder) AddFolder(sub);
            Walk(item.path, pattern, sub, namedFolder);
        }
    }

    // Folders get entries of their own only when asked for and names keep folders.
    void AddFolder(const Name& folder) {
        // An empty name is the archive's root, which never gets an entry.
        if (opt_.noDirEntries || opt_.junkFolderNames || folder.utf8.empty()) return;
        // A linear search keeps folders_ in the order found, which AddFiles relies on to add each
        // folder before its files.
        if (std::find_if(folders_.begin(), folders_.end(), [&](const Name& n) { return n.utf8 == folder.utf8; }) !=
            folders_.end())
            return;
        folders_.push_back(folder);
    }

    // Every folder on the way to an entry (both spellings have the same separators).
    void AddParentFolders(const Name& prefix) {
        if (opt_.noDirEntries || opt_.junkFolderNames) return;
        std::size_t a = 0, b = 0;
        while ((a = prefix.utf8.find('/', a)) != std::string::npos &&
               (b = prefix.cp.find('/', b)) != std::string::npos) {
            // For example, the prefix "a/b/" adds "a/" and then "a/b/".
            AddFolder({prefix.utf8.substr(0, ++a), prefix.cp.substr(0, ++b)});
        }
    }

    void AddCandidate(const fs::path& native, const Name& name) {
        // One look at the file tells what it is and when it changed.
        std::optional<platform::NativeFileInfo> info = platform::LookAtFile(native);
        // The archive itself is skipped even when a spec matches it, since it is being rewritten.
        if (zipInfo_ && info && info->SameFileAs(*zipInfo_)) return;  // never the archive itself
        auto found = byName_.find(name.utf8);
        if (found != byName_.end()) {
            const Candidate& other = candidates_[found->second];
            // The same file found twice, by path or by identity, is ignored; two different files
            // under one name stop the run.
            if (other.native == native || (info && other.info && info->SameFileAs(*other.info))) return;
            throw RunError{kZpErrParams, "cannot repeat names in zip file: " + name.cp};
        }
        byName_[name.utf8] = candidates_.size();
        candidates_.push_back({native, name, info});
    }

    std::string AskOnePassword(std::int32_t request) {
        if (!cb_.password) throw RunError{kZpErrAborted, "no password given"};
        std::string buffer(static_cast<std::size_t>(kZipPasswordBufferSize), '\0');
        // Any nonzero answer, and an empty password, both count as cancelling.
        std::int32_t answer = cb_.password(buffer.data(), kZipPasswordBufferSize, request, 0);
        std::size_t length = strnlen(buffer.data(), buffer.size());
        std::string password = buffer.substr(0, length);
        detail::Wipe(buffer);
        if (answer != 0 || password.empty()) {
            detail::Wipe(password);
            throw RunError{kZpErrAborted, "no password given"};
        }
        // A password that fills the whole buffer without a NUL may have been cut off, so it is
        // refused instead of being used.
        if (length == static_cast<std::size_t>(kZipPasswordBufferSize)) {
            detail::Wipe(password);
            throw RunError{kZpErrParams, "the password is too long (at most 255 characters)"};
        }
        return password;
    }

    void AskPassword() {
        // AES support is checked before the user is asked anything.
        if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
            throw RunError{kZpErrParams, "AES encryption is not available"};
        std::string first = AskOnePassword(1);
        std::string second;
        try {
            // The first password is wiped even when the second request fails or is cancelled.
            second = AskOnePassword(2);
        } catch (...) {
            detail::Wipe(first);
            throw;
        }
        const bool same = first == second;
        detail::Wipe(second);
        if (!same) {
            detail::Wipe(first);
            throw RunError{kZpErrParams, "password verification failed: the two passwords differ"};
        }
        // AES tools read passwords as UTF-8.
        password_ = platform::CodePageToUtf8(first);
        detail::Wipe(first);
    }

    void AskComment() {
        // Without a comment callback the comment is left unchanged.
        if (!cb_.comment) return;
        std::string buffer(static_cast<std::size_t>(kZipCommentBufferSize), '\0');
        if (cb_.comment(buffer.data()) != 0) {
            Say(Level::Verbose, "zip: no comment");
            return;
        }
        // The comment is cut to at most 255 bytes in the code page, before its conversion to
        // UTF-8.
        std::size_t length = std::min<std::size_t>(strnlen(buffer.data(), buffer.size()), 255);
        comment_ = buffer.substr(0, length);
    }

    void ApplyComment() {
        // An empty comment leaves the archive's existing comment as it was.
        if (!comment_ || comment_->empty()) return;
        std::string text = platform::CodePageToUtf8(*comment_);
        if (zip_set_archive_comment(archive_->get(), text.c_str(), static_cast<zip_uint16_t>(text.size())) < 0)
            throw RunError{kZpErrWrite, std::string("the comment cannot be stored (") + zip_strerror(archive_->get()) + ")"};
    }

    void WriteResult(std::size_t changes) {
        std::string bytes;
        // Building reports continue the scale after reading: half built reports kReadShare plus
        // half of kBuildShare.
        bool keep = archive_->Close(bytes, [this](double fraction) {
            return Advance(kReadShare + static_cast<std::int32_t>(fraction * kBuildShare));
        });
        try {
            if (keep) {
                // The file is replaced atomically and made owner-only, so a failed write leaves
                // the old archive in place.
                platform::WriteFileAtomic(zipFile_, bytes, /*ownerOnly=*/true);
                Say(Level::Verbose, "zip: " + std::to_string(changes) + " entries changed in " + zipFile_);
            } else {
                // An archive with no entries left is removed rather than written empty.
                platform::DeleteFile(zipFile_);
                Say(Level::Normal, "zip: no entry left, " + zipFile_ + " removed");
            }
        } catch (const FileError& e) {
            throw RunError{kZpErrWrite, e.what()};
        }
        (void)Advance(kZipWorkWhole);  // written: too late to cancel
    }

    // Copies made when the run starts, so later calls to ZpInit or ZpSetOptions do not affect a
    // run in progress.
    const ZipCallbacks cb_;
    const ZipOptions opt_;
    const ZipWorkFn work_;
    std::vector<std::string> specs_;
    std::string zipFile_;
    fs::path zipNative_;
    // Set by Prepare: whether a file already existed at the archive path before the run.
    bool zipExists_ = false;
    std::optional<platform::NativeFileInfo> zipInfo_;
    std::string base_;
    std::string existingBytes_;
    std::optional<MemoryArchive> archive_;
    std::vector<Candidate> candidates_;
    // Maps each stored UTF-8 name to its index in candidates_, for the duplicate check in
    // AddCandidate.
    std::map<std::string, std::size_t> byName_;
    std::vector<Name> folders_;
    // The cache behind List, keyed by the native folder path.
    std::map<fs::path, Listing> listings_;
    std::optional<std::string> volume_;
    std::deque<std::string> data_;  // file contents, alive until the archive is written
    std::vector<Packed> packed_;    // the same compressed, alive as long
    std::string password_;
    std::optional<std::string> comment_;
};

}  // namespace

std::int32_t ZpInit(const ZipCallbacks* callbacks) {
    // A null pointer resets every callback to its default, which turns that callback off.
    g_callbacks = callbacks ? *callbacks : ZipCallbacks{};
    return 1;
}

std::int32_t ZpSetOptions(ZipOptions* options) {
    // A null pointer resets the options to their defaults.
    g_options = options ? *options : ZipOptions{};
    return 1;
}

ZipOptions ZpGetOptions() { return g_options; }

std::int32_t ZpSetWorkCallback(ZipWorkFn work) {
    g_work = work;
    return 1;
}

std::int32_t ZpArchive(std::int32_t count, const char* zipFile, const ZipFileList* list) {
    // The flag is not atomic; it guards against a call made from inside a callback during a run.
    if (g_running) return kZpErrBusy;
    g_running = true;
    // Reset clears the flag on every way out of this function, including an exception from Run.
    struct Reset {
        ~Reset() { g_running = false; }
    } reset;
    Run run(g_callbacks, g_options, g_work);
    return run.Execute(count, zipFile, list);
}

}  // namespace vvc::archive
