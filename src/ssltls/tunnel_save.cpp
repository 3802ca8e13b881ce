// What a tunnel's save and delete change on the disk and in the registry, each
// all-or-nothing: the certificate list, the delete, the naming of a new adapter, the
// save's plan and its execution. The tunnel file's text itself is tunnel_file.cpp's.
#include "ssltls/tunnel_file.h"

#include <algorithm>
#include <filesystem>

#include "common/device_names.h"
#include "common/file_helpers.h"
#include "common/registry_helpers.h"
#include "common/text_lines.h"
#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vvc::ssltls {

namespace {

// Makes a flow over several files all-or-nothing: each file's content is kept before
// its first change, and when a later step fails every kept file is put back (a file
// that did not exist is removed again). Each single change is atomic already.
class UndoJournal {
public:
    void Keep(const std::string& file) {
        for (const Kept& k : kept_)
            if (k.file == file) return;
        Kept k{file, false, {}, true};
        std::error_code ec;
        const auto status = std::filesystem::status(platform::NativePath(file), ec);
        if (!ec && std::filesystem::is_regular_file(status)) {
            k.existed = true;
            k.bytes = platform::ReadFileBytes(file);
            using std::filesystem::perms;
            k.ownerOnly = (status.permissions() & (perms::group_all | perms::others_all)) == perms::none;
        }
        kept_.push_back(std::move(k));
    }
    // Best effort, latest change first; the caller rethrows the original error.
    void Undo() noexcept {
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
            try {
                if (it->existed) platform::WriteFileAtomic(it->file, it->bytes, it->ownerOnly);
                else if (std::filesystem::exists(platform::NativePath(it->file))) platform::DeleteFile(it->file);
            } catch (...) {
            }
        }
    }

private:
    struct Kept {
        std::string file;
        bool existed;
        std::string bytes;
        bool ownerOnly;
    };
    std::vector<Kept> kept_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Existence, certificate list, delete

bool TunnelExists(const std::string& configDir, const std::string& name) { return FileExists(TunnelFilePath(configDir, name)); }

void WriteCertList(const std::string& configDir, const std::string& name) {
    std::vector<std::string> lines;
    for (std::string_view suffix : kCopiedSuffixes) {
        std::string file = SetFilePath(configDir, name, suffix);
        if (FileExists(file)) lines.push_back(std::move(file));
    }
    AppendLines(CertListPath(configDir), lines);  // creates the list when missing, even with nothing to add
}

bool CanDelete(const std::string& configDir, const std::string& name) {
    // A wild card would match other tunnels' files, and the delete then fails on the
    // name itself: such a name is no tunnel.
    return !name.empty() && name.find_first_of("*?") == std::string::npos && FileExists(TunnelFilePath(configDir, name));
}

std::vector<std::string> DeleteFiles(const std::string& configDir, const std::string& name) {
    std::vector<std::string> files{TunnelFilePath(configDir, name)};
    for (std::string_view suffix : kCopiedSuffixes) files.push_back(SetFilePath(configDir, name, suffix));
    return files;
}

void DeleteTunnel(const std::string& configDir, const std::string& name) {
    const platform::FolderLock lock(configDir, TunnelFilePath(configDir, name));
    UndoJournal journal;
    try {
        for (const std::string& file : DeleteFiles(configDir, name)) {
            journal.Keep(file);
            RemoveFile(file);
        }
    } catch (...) {
        journal.Undo();
        throw;
    }
}

// ---------------------------------------------------------------------------
// Adapter

std::string AddTapBatchPath(const std::string& frompath) { return frompath + "\\bin\\addtap.bat"; }
std::string ShowAdaptersBatchPath(const std::string& configDir) { return configDir + "\\showadapters.bat"; }
std::string AdapterListPath(const std::string& configDir) { return configDir + std::string(kAdapterListName); }

std::optional<std::string> AdapterIdentifier(std::string_view line) {
    const std::size_t brace = line.find('{');
    if (brace == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(brace));
}

std::string AdapterConnectionKey(std::string_view identifier) {
    return std::string(kNetworkClassKey) + std::string(identifier) + "\\Connection\\";
}

bool IsNewAdapterName(std::string_view connectionName) { return connectionName.starts_with(kNewAdapterPrefix); }

AdapterNamingResult NameNewAdapter(const std::string& configDir, const std::string& name) {
    const std::string list = AdapterListPath(configDir);
    if (!FileExists(list)) return {AdapterNaming::ListMissing, {}};
    for (const std::string& line : ReadLines(list)) {
        const auto id = AdapterIdentifier(line);
        if (!id) continue;
        const std::string key = AdapterConnectionKey(*id);
        if (!IsNewAdapterName(RegString(GetRegistryValue(RegRoot::LocalMachine, key, "Name")))) continue;
        const bool written = SetRegistryValue(RegRoot::LocalMachine, key, "Name", RegVariant{name});
        return {written ? AdapterNaming::Named : AdapterNaming::WriteFailed, *id};
    }
    return {AdapterNaming::NoNewAdapter, {}};
}

// ---------------------------------------------------------------------------
// Saving

namespace {

// Fails (FileError naming the folder) when nothing can be written into `configDir`, the
// same way the tunnel file will be written. The folder took the check's file: that is
// all it must show, so a file that cannot be removed at once is not a failure; its
// name is returned ("" when it is gone) for the save to remove later.
std::string CheckWritable(const std::string& configDir) {
    const std::string probe = configDir + "~vvc-write-check.tmp";
    try {
        platform::WriteFileAtomic(probe, "");
    } catch (const FileError& e) {
        throw FileError(configDir, e.reason());
    }
    try {
        platform::DeleteFile(probe);
    } catch (const FileError&) {
        return probe;
    }
    return {};
}

void RemoveLeftoverProbe(const SavePlan& plan) {
    if (plan.leftoverProbe.empty()) return;
    try {
        platform::DeleteFile(plan.leftoverProbe);
    } catch (const FileError&) {
        // Still held: the next save's check replaces and removes it.
    }
}

}  // namespace

std::optional<SavePlan> PlanSave(const SaveRequest& r) {
    const std::string& n = r.fields[kName];
    if (n.empty()) return std::nullopt;

    // Everything that can fail is checked before the first change.
    RequireNoDeviceName(n, "Tunnel Name");
    RequireSingleLineFields(r.fields);
    SavePlan plan;
    plan.configDir = r.configDir;
    plan.name = n;
    plan.tunnelFile = TunnelFilePath(r.configDir, n);
    plan.tunnelLines = TunnelFileLines(ReadTemplate(r.templateDir, r.fields[kTunnelType]), r.fields);
    plan.leftoverProbe = CheckWritable(r.configDir);

    plan.provisionAdapter = !FileExists(plan.tunnelFile);

    // A file a source box names is the user's choice for this tunnel: never removed,
    // never moved over (however the box spells it).
    auto namedBySource = [&](const std::string& file) {
        for (const SourceSlot& slot : kSourceSlots) {
            const std::string& s = r.fields[slot.field];
            if (!s.empty() && platform::SameFile(s, file)) return true;
        }
        return false;
    };

    plan.rename = !r.newTunnel && n != r.previousName;
    std::vector<std::string> oldFiles;  // the renamed tunnel's own files
    if (plan.rename) {
        oldFiles.push_back(TunnelFilePath(r.configDir, r.previousName));
        for (std::string_view suffix : kSetSuffixes) oldFiles.push_back(SetFilePath(r.configDir, r.previousName, suffix));
    }
    // On a file system that ignores case, a rename that changes only the case finds
    // the tunnel's own files under the new name: they are not in the way.
    auto isOldFile = [&](const std::string& file) {
        for (const std::string& old : oldFiles) {
            if (old == file || platform::SameFile(old, file)) return true;
        }
        return false;
    };

    const bool nameTaken = TunnelExists(r.configDir, n) && !isOldFile(plan.tunnelFile);
    if (r.newTunnel) plan.askOverwrite = nameTaken;

    if (plan.rename) {
        const std::string& oldTunnel = oldFiles.front();
        if (!namedBySource(oldTunnel)) plan.oldTunnelFile = oldTunnel;
        bool inTheWay = false;
        for (std::string_view suffix : kSetSuffixes) {
            FilePair move{SetFilePath(r.configDir, r.previousName, suffix), SetFilePath(r.configDir, n, suffix)};
            if (namedBySource(move.second)) continue;  // keep the chosen file; the old one stays
            if (FileExists(move.first) && FileExists(move.second) && !platform::SameFile(move.first, move.second))
                inTheWay = true;
            plan.renames.push_back(std::move(move));
        }
        // Renaming onto another stored tunnel (or onto its left-over files) replaces
        // it only when the user agrees, instead of failing half-way.
        plan.askOverwrite = nameTaken || inTheWay;
    }

    if (plan.askOverwrite) {
        for (std::string_view suffix : kSetSuffixes) {
            std::string file = SetFilePath(r.configDir, n, suffix);
            if (!namedBySource(file) && !isOldFile(file)) plan.overwriteRemovals.push_back(std::move(file));
        }
    }

    for (const SourceSlot& slot : kSourceSlots) {
        const std::string& s = r.fields[slot.field];
        // A box still naming the set file (as after loading) copies nothing.
        if (s.empty() || s == r.configDir + "\\" + n + std::string(slot.suffix)) continue;
        plan.copies.push_back({s, SetFilePath(r.configDir, n, slot.suffix)});
    }
    return plan;
}

namespace {

// True when the rename of an existing set file lands on `file`.
bool RenamedOnto(const SavePlan& plan, const std::string& file) {
    return plan.rename && std::any_of(plan.renames.begin(), plan.renames.end(), [&](const FilePair& r) {
               return r.second == file && r.first != r.second && FileExists(r.first);
           });
}

}  // namespace

namespace {

// True when a step of the save before copy `index` changes or removes `file`.
bool ChangedBeforeCopy(const SavePlan& plan, const std::string& file, std::size_t index) {
    auto same = [&](const std::string& other) { return other == file || platform::SameFile(other, file); };
    if (plan.askOverwrite && std::any_of(plan.overwriteRemovals.begin(), plan.overwriteRemovals.end(), same))
        return true;
    if (plan.rename) {
        if (!plan.oldTunnelFile.empty() && same(plan.oldTunnelFile)) return true;
        for (const auto& [from, to] : plan.renames)
            if (same(from) || same(to)) return true;
    }
    for (std::size_t i = 0; i < index; ++i)
        if (same(plan.copies[i].second)) return true;
    return false;
}

}  // namespace

void ExecuteSave(const SavePlan& plan) {
    // The folder's tunnels are changed by one program at a time: the journal's
    // snapshots and the certificate list are then never another save's half.
    const platform::FolderLock lock(plan.configDir, plan.tunnelFile);
    // The plan was made before the questions and the adapter: a new tunnel whose
    // name another program took since would be overwritten without the question.
    if (plan.provisionAdapter && !plan.askOverwrite && !plan.rename && FileExists(plan.tunnelFile))
        throw FileError(plan.tunnelFile, "Another program saved a tunnel named " + plan.name + " in the meantime");
    // A source box may name another file of the set (X_CA.pem in the public key's
    // box): it is read before the first step changes it, so every set file receives
    // the bytes its box named.
    std::vector<std::optional<std::string>> snapshots(plan.copies.size());
    for (std::size_t i = 0; i < plan.copies.size(); ++i) {
        const auto& [source, destination] = plan.copies[i];
        if (!FileExists(source) || source == destination || platform::SameFile(source, destination)) continue;
        if (ChangedBeforeCopy(plan, source, i)) snapshots[i] = platform::ReadFileBytes(source);
    }
    // A step that fails puts every file back as it was: a tunnel is never left
    // half-saved or half-renamed.
    UndoJournal journal;
    try {
        if (plan.askOverwrite) {
            for (const std::string& file : plan.overwriteRemovals) {
                // A file that a copy or a rename below replaces stays until it is
                // replaced in one step, so it is never missing in between.
                const bool replaced = std::any_of(plan.copies.begin(), plan.copies.end(), [&](const FilePair& c) {
                    return c.second == file && FileExists(c.first);
                });
                if (replaced || RenamedOnto(plan, file)) continue;
                journal.Keep(file);
                RemoveFile(file);
            }
        }
        if (plan.rename) {
            if (!plan.oldTunnelFile.empty()) {
                journal.Keep(plan.oldTunnelFile);
                RemoveFile(plan.oldTunnelFile);
            }
            for (const auto& [from, to] : plan.renames) {
                journal.Keep(from);
                journal.Keep(to);
                // Onto a file the overwrite question gave up: replaced in one step.
                if (plan.askOverwrite && RenamedOnto(plan, to) && FileExists(to)) platform::ReplaceFile(from, to);
                else Rename(from, to);
            }
        }
        for (std::size_t i = 0; i < plan.copies.size(); ++i) {
            const auto& [source, destination] = plan.copies[i];
            journal.Keep(destination);
            if (snapshots[i]) platform::WriteFileAtomic(destination, *snapshots[i], /*ownerOnly=*/true);
            else CopyIfExists(source, destination, /*ownerOnly=*/true);
        }
        journal.Keep(plan.tunnelFile);
        WriteLinesAtomic(plan.tunnelFile, plan.tunnelLines);
        journal.Keep(CertListPath(plan.configDir));
        WriteCertList(plan.configDir, plan.name);
    } catch (...) {
        journal.Undo();
        RemoveLeftoverProbe(plan);
        throw;
    }
    RemoveLeftoverProbe(plan);
}

}  // namespace vvc::ssltls
