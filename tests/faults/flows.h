#pragma once
// The flows the fault tests break, and the snapshots they compare: every file and
// folder below drive C, with its bytes and permission bits.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vvc::faults {

inline const std::string kClientDir = "C:\\Program Files\\OpenVPN";
inline const std::string kConfigDir = kClientDir + "\\config\\";
inline const std::string kTemplateDir = kClientDir + "\\templates\\";
inline const std::string kExportPath = "C:\\Export";
inline const std::string kImportArchive = "C:\\Incoming\\varnook.zip";

struct Entry {
    bool folder = false;
    std::string bytes;
    unsigned mode = 0;                           // permission bits
    std::filesystem::file_time_type time{};      // restored, not compared
    bool operator==(const Entry& o) const { return folder == o.folder && bytes == o.bytes && mode == o.mode; }
};
// Relative path below drive C ("/" between folders) -> entry.
using Snapshot = std::map<std::string, Entry>;

Snapshot TakeSnapshot(const std::filesystem::path& driveC);
// Makes drive C exactly the snapshot (times included).
void Restore(const std::filesystem::path& driveC, const Snapshot& snapshot);
// What differs, for failure messages ("" when equal).
std::string Difference(const Snapshot& expected, const Snapshot& actual);

// A flow: `setup` lays its starting files below drive C (the prefix is current);
// `run` performs it and throws FileError when it fails. Flows that report instead of
// throwing (export, import) turn their failure message into FileError("", message).
struct Flow {
    std::string name;
    std::function<void()> setup;
    std::function<void()> run;
    // False where a kill can still leave a file missing between two steps (stated
    // with the flow); the kill test then leaves the flow out.
    bool everyFileOldOrNewWhenKilled = true;
};

std::vector<Flow> AllFlows();

}  // namespace vvc::faults
