#include "archive/zip_extract.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "archive/archive_files.h"
#include "platform/wildcard.h"
#include "common/device_names.h"
#include "common/file_helpers.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/native_files.h"
#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/unicode.h"

namespace fs = std::filesystem;

namespace vvc::archive {

using platform::FoldName;
using platform::HasWildcards;
using platform::WildcardMatch;

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uint64_t kWholeArchive = 256u << 20;
constexpr char kImportCancelled[] = "The import was cancelled. Nothing was changed.";

// Unix file types in the upper half of the external attributes.
constexpr std::uint32_t kTypeMask = 0170000, kTypeFolder = 0040000, kTypeLink = 0120000;
constexpr std::uint32_t kDosFolder = 0x10, kDosVolume = 0x08;

struct Failure {
    ExtractStatus status;
    std::string message;
};

// An entry to extract.
struct Item {
    zip_uint64_t index = 0;
    std::string name;       // code page, "/" between folders, as shown
    std::string relative;   // code page, "\" between folders
    bool folder = false;
    bool encrypted = false;
    zip_uint64_t size = 0;
    std::time_t mtime = 0;
    std::string destination;  // program path
    bool absent = false;      // nothing stood at the destination when it was checked
    fs::path staged;
};

// Splits an entry name into safe components, or says why it is refused.
std::optional<std::string> CheckName(const std::string& name, std::vector<std::string>& parts) {
    if (name.empty()) return "no name";
    if (name[0] == '/' || name[0] == '\\') return "absolute path";
    if (name.size() >= 2 && name[1] == ':') return "drive letter";
    std::string component;
    auto finish = [&]() -> std::optional<std::string> {
        if (component.empty() || component == ".") return std::nullopt;
        if (component == "..") return "leads out of the destination folder (\"..\")";
        for (unsigned char c : component) {
            if (c < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos)
                return "a name Windows cannot hold";
        }
        if (component.back() == '.' || component.back() == ' ') return "a name Windows cannot hold";
        if (IsReservedDeviceName(component)) return "a device name";
        parts.push_back(component);
        return std::nullopt;
    };
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (auto why = finish()) return why;
            component.clear();
        } else {
            component += c;
        }
    }
    return finish();
}

// Maps entry paths inside the destination as platform::NativePath does (a name
// that does not exist with its exact case matches one of its folder differing only
// in case), but reads each folder once: looking each file up anew read its folder
// for every file, quadratic in a flat folder. Told of what the import creates.
class FolderIndex {
public:
    explicit FolderIndex(fs::path root) : root_(std::move(root)) {}

    // `relative`: code page, "\" between components, each one checked already.
    // *absent (when given) becomes true when the path is known not to exist.
    fs::path Map(const std::string& relative, bool* absent = nullptr) {
        if (absent) *absent = false;
#ifdef _WIN32
        // Through the code page, as every program path: narrow text given to a path
        // here would be read as the runtime's own code page, not as UTF-8. The system
        // finds names without regard to case.
        return root_ / platform::NativePath(relative);
#else
        fs::path result = root_;
        bool lookUp = true;
        std::size_t start = 0;
        while (start <= relative.size()) {
            std::size_t end = relative.find('\\', start);
            if (end == std::string::npos) end = relative.size();
            const std::string part = platform::CodePageToUtf8(relative.substr(start, end - start));
            start = end + 1;
            if (part.empty()) continue;
            if (lookUp) {
                const Folder& folder = Get(result);
                if (folder.names.count(part) == 0) {
                    auto found = folder.folded.find(platform::detail::FoldUtf8(part));
                    if (found != folder.folded.end()) {
                        result /= found->second;
                        continue;
                    }
                    // A folder read whole does not hold it; one that could not be
                    // read (searched but not listed) is asked, and a name that exists
                    // keeps the case-blind look-up going.
                    std::error_code ec;
                    lookUp = !folder.complete && fs::exists(fs::symlink_status(result / part, ec));
                }
            }
            result /= part;
        }
        if (absent) *absent = !lookUp;
        return result;
#endif
    }

    // `native` was created (a folder created is known to be empty).
    void Added(const fs::path& native, bool folder) {
#ifndef _WIN32
        auto parent = folders_.find(native.parent_path().native());
        if (parent != folders_.end()) Insert(parent->second, native.filename().string());
        if (folder) folders_[native.native()].complete = true;  // created: empty
#else
        (void)native;
        (void)folder;
#endif
    }

private:
    struct Folder {
        bool complete = false;  // every name of it is in `names`
        std::unordered_set<std::string> names;
        std::unordered_map<std::string, std::string> folded;  // folded -> first such name in byte order
    };

    static void Insert(Folder& f, const std::string& name) {
        if (!f.names.insert(name).second) return;
        auto [at, fresh] = f.folded.emplace(platform::detail::FoldUtf8(name), name);
        if (!fresh && name < at->second) at->second = name;
    }

    const Folder& Get(const fs::path& dir) {
        auto found = folders_.find(dir.native());
        if (found != folders_.end()) return found->second;
        Folder& f = folders_[dir.native()];
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) Insert(f, it->path().filename().string());
        f.complete = !ec;
        return f;
    }

    fs::path root_;
    std::unordered_map<fs::path::string_type, Folder> folders_;  // by native path
};

std::string MegaBytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

[[noreturn]] void TooLargeFile(const std::string& name, std::uint64_t bytes) {
    throw Failure{ExtractStatus::TooLarge, "The archive's file " + name + " is too large for a tunnel file (" +
                                               std::to_string(bytes) + " bytes; at most " +
                                               MegaBytes(kMaxImportFileBytes) + " a file). Nothing was changed."};
}

[[noreturn]] void TooLargeArchive(const std::string& name, std::uint64_t bytes) {
    throw Failure{ExtractStatus::TooLarge, "The archive's files are too large for tunnel files: with " + name +
                                               " they reach " + std::to_string(bytes) + " bytes (at most " +
                                               MegaBytes(kMaxImportArchiveBytes) + " in all). Nothing was changed."};
}

std::string JoinWith(const std::vector<std::string>& parts, char sep) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string RefusedText(const std::vector<std::string>& refused) {
    if (refused.empty()) return "";
    std::string out = "\n\nThese entries were not imported:";
    std::size_t shown = 0;
    for (const std::string& r : refused) {
        if (++shown > 20) {
            out += "\n... and " + std::to_string(refused.size() - 20) + " more";
            break;
        }
        out += "\n" + r;
    }
    return out;
}

class Extraction {
public:
    Extraction(const std::string& source, const std::string& dest, const ExtractHandler& handler)
        : source_(source), dest_(dest), handler_(handler) {
        if (!dest_.empty() && dest_.back() != '\\' && dest_.back() != '/') dest_ += '\\';
    }

    ~Extraction() {
        if (archive_) zip_discard(archive_);
        if (!staging_.empty()) {
            std::error_code ec;
            fs::remove_all(staging_, ec);
        }
        for (std::string& p : passwords_) detail::Wipe(p);
        for (std::string& p : dataFailed_) detail::Wipe(p);
        detail::Wipe(openedWith_);
    }

    ExtractResult Run() {
        try {
            Open();
            Plan();
            CheckDestinations();
            AskOverwrites();
            CheckSpace();
            Stage();
            // The files go into place under the folder's lock, as a save's do, so a
            // save or delete running beside the import never works from a half-placed set.
            const platform::FolderLock lock(dest_, destShown());
            Commit();
        } catch (const Failure& f) {
            result_.status = f.status;
            result_.message = f.message + RefusedText(result_.refused);
            result_.written.clear();
            return result_;
        } catch (const std::exception& e) {
            // Writing a staged file failed (or a handler did): the destination is untouched.
            result_.status = ExtractStatus::Failed;
            result_.message = std::string("The import failed, nothing was changed: ") + e.what() +
                              RefusedText(result_.refused);
            result_.written.clear();
            return result_;
        }
        result_.status = ExtractStatus::Done;
        result_.message = Plural(result_.written.size(), "file", "files") + " imported into " + destShown() + ".";
        if (!result_.kept.empty())
            result_.message += "\n" + (result_.kept.size() == 1 ? std::string("1 file was kept as it was.")
                                                 : std::to_string(result_.kept.size()) + " files were kept as they were.");
        result_.message += RefusedText(result_.refused);
        return result_;
    }

private:
    std::string destShown() const { return dest_.size() > 1 ? dest_.substr(0, dest_.size() - 1) : dest_; }

    void Open() {
        if (!SingleFileExists(source_)) throw Failure{ExtractStatus::SourceMissing, kFileDoesNotExist};
        std::error_code ec;
        destNative_ = fs::absolute(platform::NativePath(dest_), ec);
        if (dest_.empty() || !fs::is_directory(destNative_, ec))
            throw Failure{ExtractStatus::DestinationMissing, "The folder cannot be opened: " + destShown()};
        index_.emplace(destNative_);

        // An archive of common size is read once, whole: libzip then finds each entry
        // without going back to the file. A larger one is read from the file as needed.
        const fs::path sourceNative = platform::NativePath(source_);
        const std::optional<platform::NativeFileInfo> info = platform::LookAtFile(sourceNative);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* src = nullptr;
        if (info && info->size <= kWholeArchive) {
            if (!detail::ReadWholeFile(sourceNative, archiveBytes_, static_cast<std::size_t>(info->size)))
                throw Failure{ExtractStatus::Failed, "The file cannot be read: " + source_};
            src = zip_source_buffer_create(archiveBytes_.data(), archiveBytes_.size(), 0, &error);
        } else {
            std::FILE* f = platform::OpenForReading(sourceNative);
            if (!f) throw Failure{ExtractStatus::Failed, "The file cannot be read: " + source_};
            src = zip_source_filep_create(f, 0, -1 /* to the end */, &error);
            if (!src) std::fclose(f);
        }
        if (!src) {
            zip_error_fini(&error);
            throw Failure{ExtractStatus::Failed, "The file cannot be read: " + source_};
        }
        archive_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!archive_) {
            const int code = zip_error_code_zip(&error);
            std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            zip_source_free(src);
            if (code == ZIP_ER_READ || code == ZIP_ER_OPEN || code == ZIP_ER_SEEK || code == ZIP_ER_MEMORY)
                throw Failure{ExtractStatus::Failed, "The file cannot be read: " + source_ + " (" + why + ")"};
            throw Failure{ExtractStatus::NotAnArchive,
                          "The file is not a zip archive, or it is damaged: " + source_ + " (" + why + ")"};
        }
        zip_error_fini(&error);
    }

    void Refuse(const std::string& name, const std::string& why) { result_.refused.push_back(name + ": " + why); }

    void Plan() {
        const zip_int64_t n = zip_get_num_entries(archive_, 0);
        // Folded path -> folder? Catches duplicates and a file standing where a folder
        // goes, which the case-blind file system would merge.
        std::map<std::string, bool> seen;
        for (zip_int64_t i = 0; i < n; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(archive_, index, 0, &st) < 0 || !(st.valid & ZIP_STAT_NAME)) {
                throw Failure{ExtractStatus::NotAnArchive, "The archive is damaged: " + source_};
            }
            const std::string shown = platform::Utf8ToCodePageLossy(st.name);
            auto name = platform::Utf8ToCodePage(st.name);
            if (!name) {
                Refuse(shown, "the name has characters the system code page cannot hold");
                continue;
            }
            bool folder = !name->empty() && (name->back() == '/' || name->back() == '\\');
            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            if (zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) == 0) {
                const std::uint32_t type = (attributes >> 16) & kTypeMask;
                if (opsys == ZIP_OPSYS_UNIX && type != 0) {
                    if (type == kTypeLink) {
                        Refuse(shown, "a link (not created)");
                        continue;
                    }
                    // Any other type (a pipe streamed into the archive, say) is
                    // written as a plain file of the data it holds.
                    if (type == kTypeFolder) folder = true;
                } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT) {
                    if (attributes & kDosVolume) {
                        Refuse(shown, "a volume label");
                        continue;
                    }
                    if (attributes & kDosFolder) folder = true;
                }
            }
            std::vector<std::string> parts;
            if (auto why = CheckName(*name, parts)) {
                Refuse(shown, *why);
                continue;
            }
            if (parts.empty()) continue;  // the destination folder itself
            if (!folder && !IsTunnelFile(parts.back())) {
                Refuse(shown, "not a tunnel file");
                continue;
            }
            if (!folder) {
                if (st.encryption_method != ZIP_EM_NONE && !zip_encryption_method_supported(st.encryption_method, 0)) {
                    Refuse(shown, "encrypted with a method this program cannot read");
                    continue;
                }
                if (!zip_compression_method_supported(st.comp_method, 0)) {
                    Refuse(shown, "compressed with a method this program cannot read");
                    continue;
                }
            }
            // Every folder on the way must be a folder, and the entry must be new (the
            // file system finds names without regard to case, so compare them folded).
            std::string key;
            std::optional<std::string> clash;
            for (std::size_t k = 0; k < parts.size(); ++k) {
                key += (k ? "/" : "") + FoldName(parts[k]);
                auto found = seen.find(key);
                if (found == seen.end()) continue;
                if (k + 1 < parts.size() && !found->second) clash = "a file of the archive stands where its folder goes";
                if (k + 1 == parts.size() && !(folder && found->second)) clash = "the same name comes twice";
            }
            if (clash) {
                Refuse(shown, *clash);
                continue;
            }
            key.clear();
            for (std::size_t k = 0; k < parts.size(); ++k) {
                key += (k ? "/" : "") + FoldName(parts[k]);
                seen[key] = folder || k + 1 < parts.size();
            }
            Item item;
            item.index = index;
            item.name = JoinWith(parts, '/') + (folder ? "/" : "");
            item.relative = JoinWith(parts, '\\');
            item.folder = folder;
            item.encrypted = !folder && st.encryption_method != ZIP_EM_NONE;
            item.size = folder || !(st.valid & ZIP_STAT_SIZE) ? 0 : st.size;
            item.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
            item.destination = dest_ + item.relative;
            items_.push_back(std::move(item));
        }
        // By the directory's sizes, before any question is asked or anything written;
        // the bytes themselves are counted again as they are written.
        std::uint64_t total = 0;
        for (const Item& item : items_) {
            if (item.size > kMaxImportFileBytes) TooLargeFile(item.name, item.size);
            total += item.size;
            if (total > kMaxImportArchiveBytes) TooLargeArchive(item.name, total);
        }
    }

    // Refuses the entries that an existing file or folder of the destination blocks,
    // or whose way leads through a link.
    void CheckDestinations() {
        std::vector<Item> usable;
        std::unordered_map<fs::path::string_type, const char*> folderVerdicts;  // folder on the way -> why it blocks, or null
        for (Item& item : items_) {
            bool absent = false;
            fs::path native = index_->Map(item.relative, &absent);
            std::error_code ec;
            std::optional<std::string> why;
            const std::size_t depth = static_cast<std::size_t>(std::count(item.relative.begin(), item.relative.end(), '\\'));
            fs::path up = native;
            for (std::size_t k = 0; k < depth && !why; ++k) {
                up = up.parent_path();
                auto [verdict, fresh] = folderVerdicts.try_emplace(up.native(), nullptr);
                if (fresh) {
                    fs::file_status s = fs::symlink_status(up, ec);
                    if (fs::is_symlink(s)) verdict->second = "its folder is a link in the destination";
                    else if (fs::exists(s) && !fs::is_directory(s)) verdict->second = "a file stands where its folder goes";
                }
                if (verdict->second) why = verdict->second;
            }
            if (!why && !absent) {
                fs::file_status s = fs::symlink_status(native, ec);
                if (fs::exists(s)) {
                    const bool isFolder = fs::is_directory(s);
                    if (item.folder && !isFolder) why = "a file of that name exists";
                    else if (!item.folder && isFolder) why = "a folder of that name exists";
                    else if (!item.folder) existing_.push_back(usable.size());
                }
            }
            if (why) {
                Refuse(item.name, *why);
                continue;
            }
            item.absent = absent;
            usable.push_back(std::move(item));
        }
        items_.swap(usable);
        if (std::none_of(items_.begin(), items_.end(), [](const Item& i) { return !i.folder; }))
            throw Failure{ExtractStatus::NothingToExtract, "The archive holds no file to import: " + source_};
    }

    void AskOverwrites() {
        std::vector<bool> drop(items_.size(), false);
        std::optional<OverwriteAnswer> forAll;
        if (handler_.overwriteAll && !existing_.empty()) {
            std::vector<std::string> files;
            for (std::size_t at : existing_) files.push_back(items_[at].destination);
            forAll = handler_.overwriteAll(files);
        }
        for (std::size_t at : existing_) {
            const OverwriteAnswer answer = forAll                ? *forAll
                                           : handler_.overwrite ? handler_.overwrite(items_[at].destination)
                                                                : OverwriteAnswer::Keep;
            if (answer == OverwriteAnswer::Cancel) throw Failure{ExtractStatus::Cancelled, kImportCancelled};
            if (answer == OverwriteAnswer::Keep) {
                drop[at] = true;
                result_.kept.push_back(items_[at].destination);
            }
        }
        std::vector<Item> remaining;
        for (std::size_t k = 0; k < items_.size(); ++k)
            if (!drop[k]) remaining.push_back(std::move(items_[k]));
        items_.swap(remaining);
    }

    void CheckSpace() {
        for (const Item& i : items_) total_ += i.size;
        std::error_code ec;
        fs::space_info space = fs::space(destNative_, ec);
        if (!ec && total_ > space.available)
            throw Failure{ExtractStatus::NoSpace, "There is not enough space in " + destShown() + ": the archive needs " +
                                                      std::to_string(total_) + " bytes, " +
                                                      std::to_string(space.available) + " are free."};
    }

    void MakeStaging() {
        std::random_device rd;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[40];
            std::snprintf(name, sizeof name, ".vvc-import-%08x", static_cast<unsigned>(rd()));
            fs::path candidate = destNative_ / name;
            std::error_code ec;
            platform::fault::Point(platform::fault::Op::Write, dest_);
            if (fs::create_directory(candidate, ec)) {
                staging_ = candidate;
                index_->Added(staging_, true);
                platform::RestrictToOwner(staging_, true);
                return;
            }
        }
        throw Failure{ExtractStatus::Failed, "The import failed: no working folder can be created in " + destShown() +
                                                 ". Nothing was changed."};
    }

    void Stage() {
        if (items_.empty()) return;
        MakeStaging();
        std::size_t counter = 0;
        for (Item& item : items_) {
            if (item.folder) continue;
            item.staged = staging_ / ("f" + std::to_string(++counter));
            for (std::string& p : dataFailed_) detail::Wipe(p);
            dataFailed_.clear();
            while (!StageOne(item)) {
                std::error_code ec;
                fs::remove(item.staged, ec);  // the wrong password's attempt; again from the start
            }
            Report();
        }
        // Everything staged reaches the disk before anything is moved into place:
        // one flush for all files where the system can, instead of one per file.
        if (platform::kFlushFileSystemWorks) detail::FlushFileSystem(staging_, destShown());
    }

    // Tells the handler how far the import is; stops it when the handler asks to.
    void Report() {
        if (handler_.progress) handler_.progress(done_, total_);
        if (handler_.cancel && handler_.cancel()) throw Failure{ExtractStatus::Cancelled, kImportCancelled};
    }

    zip_file_t* OpenEntry(const Item& item) {
        if (!item.encrypted) {
            zip_file_t* f = zip_fopen_index(archive_, item.index, 0);
            if (!f) Damaged(item, zip_strerror(archive_));
            return f;
        }
        bool wrongBefore = !dataFailed_.empty(), asked = false;
        for (;;) {
            for (const std::string& pw : passwords_) {
                zip_file_t* f = zip_fopen_index_encrypted(archive_, item.index, 0, pw.c_str());
                if (!f) {
                    if (zip_error_code_zip(zip_get_error(archive_)) != ZIP_ER_WRONGPASSWD)
                        Damaged(item, zip_strerror(archive_));
                    zip_error_clear(archive_);
                    continue;
                }
                if (std::find(dataFailed_.begin(), dataFailed_.end(), pw) != dataFailed_.end()) {
                    zip_fclose(f);
                    // Given again after its data came out wrong: the data is damaged.
                    if (asked) Damaged(item, dataError_);
                    continue;
                }
                openedWith_ = pw;
                return f;
            }
            if (!passwords_.empty()) wrongBefore = true;
            AskPassword(item, wrongBefore);
            asked = true;
        }
    }

    void AskPassword(const Item& item, bool wrongBefore) {
        std::string typed;
        if (!handler_.password || !handler_.password(item.name, wrongBefore, typed) || typed.empty()) {
            detail::Wipe(typed);
            throw Failure{ExtractStatus::Cancelled, "The import was cancelled: " + item.name +
                                                        " needs a password. Nothing was changed."};
        }
        for (std::string& p : passwords_) detail::Wipe(p);
        passwords_.clear();
        // As typed, then without the spaces at either end (the export trims them);
        // each as UTF-8 (AES tools) and as code page bytes (older tools).
        std::string trimmed = detail::TrimSpaces(typed);
        for (const std::string* form : {&typed, &trimmed}) {
            if (form->empty()) continue;
            std::string utf8 = platform::CodePageToUtf8(*form);
            for (const std::string* candidate : {static_cast<const std::string*>(&utf8), form})
                if (std::find(passwords_.begin(), passwords_.end(), *candidate) == passwords_.end())
                    passwords_.push_back(*candidate);
            detail::Wipe(utf8);
        }
        detail::Wipe(trimmed);
        detail::Wipe(typed);
    }

    [[noreturn]] void Damaged(const Item& item, const std::string& why) {
        throw Failure{ExtractStatus::NotAnArchive, "The archive is damaged: " + source_ + " (" + item.name + ": " + why +
                                                       "). Nothing was changed."};
    }

    // Extracts one entry into the staging folder. False when its password proved
    // wrong only while reading (the quick check let it pass): the next one is tried.
    bool StageOne(Item& item) {
        zip_file_t* f = OpenEntry(item);
        struct Closer {
            zip_file_t*& f;
            ~Closer() {
                if (f) zip_fclose(f);
            }
        } closer{f};
        platform::fault::Point(platform::fault::Op::Write, item.destination);
        detail::NewFile out(item.staged, item.destination);
        std::vector<char>& buffer = buffer_;
        buffer.resize(kChunk);
        zip_uint64_t got = 0;
        const std::uint64_t before = done_, stagedBefore = staged_;
        // Data that does not come out right. Encrypted, that is most likely a wrong
        // password which passed the quick check (the old zip encryption checks one
        // byte: one wrong password in 256 passes): the next password is tried, and
        // the same one given again means damaged data.
        auto badData = [&](const std::string& why) {
            if (!item.encrypted) Damaged(item, why);
            done_ = before;
            staged_ = stagedBefore;
            dataFailed_.push_back(openedWith_);
            dataError_ = why;
            return false;
        };
        for (;;) {
            const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
            if (n < 0) return badData(zip_file_strerror(f));
            if (n == 0) break;
            got += static_cast<zip_uint64_t>(n);
            staged_ += static_cast<std::uint64_t>(n);
            // The bytes themselves are held to the limits, whatever the directory said.
            if (got > kMaxImportFileBytes) TooLargeFile(item.name, got);
            if (staged_ > kMaxImportArchiveBytes) TooLargeArchive(item.name, staged_);
            if (got > item.size) return badData("more data than its size says");
            out.Write(buffer.data(), static_cast<std::size_t>(n));
            done_ += static_cast<std::uint64_t>(n);
            Report();
        }
        if (got != item.size) return badData("less data than its size says");
        out.SetTime(item.mtime);
        out.Commit(/*flushToDisk=*/!platform::kFlushFileSystemWorks);  // created owner-only
        return true;
    }

    // Moves the staged files into place; on any failure every change is undone.
    void Commit() {
        struct Placed {
            fs::path destination;
            fs::path backup;  // empty when nothing was replaced
        };
        std::vector<fs::path> createdFolders;
        std::vector<Placed> placed;
        std::size_t backups = 0;
        std::set<std::string> ensured;  // folders known to be there (relative, as in the archive)
        auto ensureFolder = [&](const std::string& relative) {
            if (!ensured.insert(relative).second) return;
            const std::string programPath = dest_ + relative;
            fs::path native = index_->Map(relative);
            std::error_code ec;
            if (fs::is_directory(fs::symlink_status(native, ec))) return;
            platform::fault::Point(platform::fault::Op::Write, programPath);
            if (!fs::create_directory(native, ec) || ec)
                throw FileError(programPath, "Cannot create the folder (" + (ec ? ec.message() : std::string("a file of that name exists")) + ")");
            platform::RestrictToOwner(native, true);
            createdFolders.push_back(native);
            index_->Added(native, true);
        };
        try {
            for (const Item& item : items_) {
                // Folders on the way, one level at a time, so each is found without
                // regard to case as it is created.
                std::size_t at = 0;
                while ((at = item.relative.find('\\', at)) != std::string::npos) ensureFolder(item.relative.substr(0, at++));
                if (item.folder) {
                    ensureFolder(item.relative);
                    continue;
                }
                fs::path native = index_->Map(item.relative);
                std::error_code ec;
                Placed p{native, {}};
                if (item.absent) {
                    // Nothing stood there: the rename must not replace what may have
                    // come meanwhile (that is then handled as an existing file, as is
                    // a file system without such a rename).
                    platform::fault::Point(platform::fault::Op::Rename, item.destination);
                    platform::RenameNoReplace(item.staged, native, ec);
                    if (!ec) {
                        placed.push_back(p);
                        index_->Added(native, false);
                        result_.written.push_back(item.destination);
                        continue;
                    }
                    if (ec != std::errc::file_exists && ec != std::errc::operation_not_permitted &&
                        ec != std::errc::operation_not_supported)
                        throw FileError(item.destination, "Cannot write the file (" + ec.message() + ")");
                }
                if (fs::exists(fs::symlink_status(native, ec))) {
                    // The old file stays in place under a second name (or as a copy),
                    // so the rename below replaces it in one step: it is never missing.
                    p.backup = staging_ / ("b" + std::to_string(++backups));
                    platform::fault::Point(platform::fault::Op::Copy, item.destination);
                    fs::create_hard_link(native, p.backup, ec);
                    if (ec) fs::copy_file(native, p.backup, ec);
                    if (ec) throw FileError(item.destination, "Cannot replace the file (" + ec.message() + ")");
                }
                platform::fault::Point(platform::fault::Op::Rename, item.destination);
                if (std::string reason; !platform::ReplaceNativeFile(item.staged, native, &reason))
                    throw FileError(item.destination, "Cannot write the file (" + reason + ")");
                placed.push_back(p);
                index_->Added(native, false);
                result_.written.push_back(item.destination);
            }
        } catch (const std::exception& e) {
            std::error_code ec;
            for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
                std::string reason;
                if (!it->backup.empty()) platform::ReplaceNativeFile(it->backup, it->destination, &reason);  // over the new file
                else fs::remove(it->destination, ec);
            }
            for (auto it = createdFolders.rbegin(); it != createdFolders.rend(); ++it) fs::remove(*it, ec);
            throw Failure{ExtractStatus::Failed, std::string("The import failed, nothing was changed: ") + e.what()};
        }
    }

    const std::string source_;
    std::string dest_;
    const ExtractHandler& handler_;
    fs::path destNative_;
    std::optional<FolderIndex> index_;
    std::string archiveBytes_;  // the archive, when read whole; libzip reads from it
    std::vector<char> buffer_;  // one entry's data on its way out, reused
    zip_t* archive_ = nullptr;
    std::vector<Item> items_;
    std::vector<std::size_t> existing_;  // items whose destination file exists
    fs::path staging_;
    std::vector<std::string> passwords_;  // to try, in this order
    std::string openedWith_;               // the password that opened the entry being read
    std::vector<std::string> dataFailed_;  // passwords that opened it but whose data came out wrong
    std::string dataError_;                // what was wrong with that data
    std::uint64_t total_ = 0, done_ = 0;
    std::uint64_t staged_ = 0;  // bytes written into the staging folder
    ExtractResult result_;
};

}  // namespace

bool IsTunnelFile(const std::string& fileName) {
    const std::string name = FoldName(fileName);
    if (name == "cert.txt") return true;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    static const std::string_view kExtensions[] = {".ovpn", ".pem", ".crt", ".key"};
    const std::string_view extension = std::string_view(name).substr(dot);
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

ExtractResult ExtractArchive(const std::string& source, const std::string& destination, const ExtractHandler& handler) {
    Extraction extraction(source, destination, handler);
    return extraction.Run();
}

}  // namespace vvc::archive
