#pragma once
// The SSL/TLS tunnel file and its certificate set: the names of a tunnel's files,
// the template mechanism that writes a tunnel file, the rule that reads a tunnel's
// fields back, the certificate list, and every decision of the editor's save, load
// and delete that needs no window. The editor window asks the user and executes;
// the rules live here, once: the file's text in tunnel_file.cpp, what a save and a
// delete change on the disk and in the registry in tunnel_save.cpp.
//
// Strings are code page bytes; paths are program paths. `configDir` (the OpenVPN
// configuration folder) and `templateDir` (the template folder) end with "\".
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vvc::ssltls {

// ---------------------------------------------------------------------------
// Files of one tunnel

inline constexpr std::string_view kTunnelExtension = ".ovpn";
inline constexpr std::string_view kCaSuffix = "_CA.pem";
inline constexpr std::string_view kPublicKeySuffix = "_Publickey.pem";
inline constexpr std::string_view kPrivateKeySuffix = "_Privatekey.pem";
inline constexpr std::string_view kDhSuffix = "_DH1024.pem";
inline constexpr std::string_view kStaticKeySuffix = "_Static.key";
inline constexpr std::string_view kCertListName = "cert.txt";
inline constexpr std::string_view kAdapterListName = "libadap32.dll";

// The whole certificate set, in the order an overwrite removes it and a rename moves it.
inline constexpr std::array<std::string_view, 5> kSetSuffixes = {
    kCaSuffix, kStaticKeySuffix, kPublicKeySuffix, kPrivateKeySuffix, kDhSuffix};
// The four copied files, in the order of the copies, the certificate list and the
// delete (which keeps the static key).
inline constexpr std::array<std::string_view, 4> kCopiedSuffixes = {
    kCaSuffix, kPublicKeySuffix, kPrivateKeySuffix, kDhSuffix};

std::string TunnelFilePath(const std::string& configDir, const std::string& name);   // path + name + ".ovpn"
std::string SetFilePath(const std::string& configDir, const std::string& name, std::string_view suffix);
std::string CertListPath(const std::string& configDir);                              // path + "cert.txt"
std::string TemplatePath(const std::string& templateDir, const std::string& type);  // templates + type + ".ovpn"

// ---------------------------------------------------------------------------
// The ten fields of a tunnel, in the order the editor records them.

enum Field : std::size_t {
    kName,
    kRemoteAddress,
    kRemotePort,
    kLocalEndPoint,
    kRemoteEndPoint,
    kCaSource,
    kPublicKeySource,
    kPrivateKeySource,
    kDhSource,
    kTunnelType,
    kFieldCount
};
using TunnelFields = std::array<std::string, kFieldCount>;

// The remote port a new editor starts with.
inline constexpr std::string_view kDefaultRemotePort = "1194";
// Longest text the editor lets the user type into a field (0: no limit).
inline constexpr std::array<int, kFieldCount> kTypingLimits = {50, 15, 5, 15, 15, 0, 0, 0, 0, 0};

// A source field and the certificate set file it is copied to, in copy order.
struct SourceSlot {
    Field field;
    std::string_view suffix;
};
inline constexpr std::array<SourceSlot, 4> kSourceSlots = {{{kCaSource, kCaSuffix},
                                                            {kPublicKeySource, kPublicKeySuffix},
                                                            {kPrivateKeySource, kPrivateKeySuffix},
                                                            {kDhSource, kDhSuffix}}};

// True when every submitted value is empty or equal to the activated one (an
// emptied field is no change).
bool FieldsUnchanged(const TunnelFields& submitted, const TunnelFields& activated);

// Each of the 32 characters  < . ~ @ # $ - % ^ & * ( ) ` = + \ | / > ! ? ' : ; { } [ ] ,
// the double quote and the space becomes "_"; everything else stays. Shared by
// both editors.
std::string CleanTunnelName(std::string_view name);

// The typing filter of the remote address and remote port boxes: digits, ".",
// backspace (8) and code 12 pass; text put in by the program is not filtered.
bool KeyAccepted(int code);

// ---------------------------------------------------------------------------
// Templates

enum class Placeholder { Device, Tunnel, Ip, Port, Ca, Vpn, Key, Static, Dh, Remote, Local };
// The order in which the writer applies them.
inline constexpr std::array<Placeholder, 11> kPlaceholderOrder = {
    Placeholder::Device, Placeholder::Tunnel, Placeholder::Ip,     Placeholder::Port,
    Placeholder::Ca,     Placeholder::Vpn,    Placeholder::Key,    Placeholder::Static,
    Placeholder::Dh,     Placeholder::Remote, Placeholder::Local};

std::string_view PlaceholderText(Placeholder p);  // "[device]", "[tunnel]", ...
// The placeholder a line ends with (a placeholder counts only at the very end).
std::optional<Placeholder> EndingPlaceholder(std::string_view line);
// The field a placeholder carries; none for "[device]", "[tunnel]" and "[static]".
std::optional<Field> FieldOf(Placeholder p);

// Which fields a template offers: name and type always, the others when their
// placeholder ends at least one template line.
struct TemplateFieldSet {
    std::array<bool, kFieldCount> offers{};
    bool operator==(const TemplateFieldSet&) const = default;
};
TemplateFieldSet FieldSetOf(const std::vector<std::string>& templateLines);

// Tunnel types: the names of the template folder's files without their last five
// characters, in listing order. Names shorter than five characters are skipped.
std::vector<std::string> TunnelTypes(const std::string& templateDir);
// False when the type has no template file (a file of the folder not named
// type + ".ovpn", or a type naming another folder).
bool TemplateExists(const std::string& templateDir, const std::string& type);
// The template's lines. Throws FileError (naming the template) when it cannot be read.
std::vector<std::string> ReadTemplate(const std::string& templateDir, const std::string& type);

// ---------------------------------------------------------------------------
// Writing a tunnel file

inline constexpr std::string_view kTypeLinePrefix = "# Tunnel type: ";

// One template line with its placeholders applied: in table order, whenever the line
// as changed so far ends with a placeholder, that ending becomes the replacement.
// fields[kName] is the (cleaned) tunnel name.
std::string ApplyPlaceholders(std::string line, const TunnelFields& fields);

// The tunnel file's lines: the type line (fields[kTunnelType]) and every template
// line with its placeholders applied. The caller writes them whole, each ended by
// CR LF.
std::vector<std::string> TunnelFileLines(const std::vector<std::string>& templateLines,
                                         const TunnelFields& fields);

// Refuses (CodePageError naming the field) a value that would carry a line break
// into the tunnel file, the certificate list or the registry.
void RequireSingleLineFields(const TunnelFields& fields);

// ---------------------------------------------------------------------------
// Reading a tunnel file back

// The tunnel type when the line is a tunnel type line: at least 15 characters,
// beginning exactly with "# Tunnel type: ".
std::optional<std::string> TunnelTypeOf(std::string_view firstLine);

// Applies the stored lines (those after the type line) to `fields` by matching each
// against every template line: with p the length of the template line's text before
// its first "[", a stored line beginning with those p characters gives V, its rest,
// to the field of the template line's ending placeholder; later matches overwrite.
// A certificate field becomes path + V only when that file exists (and V stays in
// `configDir`); otherwise it keeps its value.
void ReadStoredLines(std::span<const std::string> storedLines, const std::vector<std::string>& templateLines,
                     const std::string& configDir, TunnelFields& fields);

enum class LoadStatus {
    Loaded,
    TunnelFileMissing,  // path + name + ".ovpn" is not there
    NoTypeLine,         // the first line is not a tunnel type line: no fields
    TemplateMissing,    // the stored type has no template: fields[kTunnelType] holds the type
};
struct LoadResult {
    LoadStatus status = LoadStatus::TunnelFileMissing;
    TunnelFields fields;
};
// Loads the stored tunnel `name` over `start` (the values the editor holds: fields
// without a matching line keep them). fields[kName] is always `name`; fields[kTunnelType]
// is the stored type once the type line is read. Throws FileError when a file that
// exists cannot be read.
LoadResult LoadTunnel(const std::string& configDir, const std::string& templateDir, const std::string& name,
                      TunnelFields start);

// The tunnel name of a tunnel list entry: when the entry's last ten characters equal
// `selectedSuffix` (" (SSL/TLS)"), the text before the suffix's first occurrence less
// its last two characters (the rest of the three blanks); otherwise the entry itself.
std::string TunnelNameFromEntry(std::string_view entry, std::string_view selectedSuffix);

// ---------------------------------------------------------------------------
// Existence, certificate list, delete

// True when FileExists reports path + name + ".ovpn".
bool TunnelExists(const std::string& configDir, const std::string& name);

// Appends the full paths of the tunnel's existing CA, public key, private key and DH
// files (in that order) to path + "cert.txt", creating it when missing. Never removes
// or de-duplicates lines.
void WriteCertList(const std::string& configDir, const std::string& name);

// The delete asks its question only for a name that is not empty, holds no wild
// card and whose tunnel file exists (the name as typed, not cleaned).
bool CanDelete(const std::string& configDir, const std::string& name);
// What a delete removes, in order: the tunnel file, then the CA, public key, private
// key and DH files. The static key and the certificate list lines stay.
std::vector<std::string> DeleteFiles(const std::string& configDir, const std::string& name);
// Removes them (a missing file is skipped). Throws FileError when a delete fails.
void DeleteTunnel(const std::string& configDir, const std::string& name);

// ---------------------------------------------------------------------------
// The virtual adapter of a new tunnel

inline constexpr std::string_view kNetworkClassKey =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
inline constexpr std::string_view kNewAdapterPrefix = "LAN-";

std::string AddTapBatchPath(const std::string& frompath);   // clientDir + "\bin\addtap.bat"
std::string ShowAdaptersBatchPath(const std::string& configDir);  // path + "\showadapters.bat"
std::string AdapterListPath(const std::string& configDir);        // path + "libadap32.dll"

// The identifier of an adapter list line: from its first "{" to its end; none for a
// line without "{".
std::optional<std::string> AdapterIdentifier(std::string_view line);
// "SYSTEM\...\{4D36E972-...}\" + identifier + "\Connection\" (value "Name", HKLM).
std::string AdapterConnectionKey(std::string_view identifier);
// True when a connection name begins exactly with "LAN-" (an adapter not named yet).
bool IsNewAdapterName(std::string_view connectionName);

enum class AdapterNaming {
    Named,         // the first listed adapter named "LAN-..." now carries the tunnel name
    NoNewAdapter,  // no listed adapter's name begins with "LAN-": nothing changed
    ListMissing,   // the adapter list file is not there
    WriteFailed,   // the adapter was found but its name could not be written
};
struct AdapterNamingResult {
    AdapterNaming outcome = AdapterNaming::NoNewAdapter;
    std::string identifier;  // the adapter found (Named, WriteFailed)
};
// Reads the adapter list path + "libadap32.dll" and gives the tunnel's name to the
// first adapter whose connection name begins with "LAN-". A connection key that
// cannot be opened or has no "Name" gives an empty name and is passed over.
AdapterNamingResult NameNewAdapter(const std::string& configDir, const std::string& name);

// ---------------------------------------------------------------------------
// Saving

// What the editor holds when the user submits (after the "Save Changes" question).
struct SaveRequest {
    std::string configDir;
    std::string templateDir;
    TunnelFields fields;       // the submitted values, fields[kName] already cleaned
    std::string previousName;  // previousName: the loaded tunnel's name, "" for a new one
    bool newTunnel = false;    // isNew
};

using FilePair = std::pair<std::string, std::string>;  // from/source, to/destination

// Everything a save will do, decided before anything is changed.
struct SavePlan {
    std::string configDir;
    std::string name;        // N, the cleaned name
    std::string tunnelFile;  // path + N + ".ovpn"
    std::vector<std::string> tunnelLines;

    // The tunnel file is missing: install an adapter and name it before writing.
    bool provisionAdapter = false;

    // Ask the overwrite question (a new tunnel whose name is taken, or a rename onto
    // another stored tunnel or onto files that are in the way). Yes removes
    // `overwriteRemovals`; No takes the declined path; Cancel keeps the editor open.
    bool askOverwrite = false;
    std::vector<std::string> overwriteRemovals;  // never a file a source box names

    // An existing tunnel saved under a new name.
    bool rename = false;
    std::string oldTunnelFile;     // removed ("" when a source box names it)
    std::vector<FilePair> renames;  // set files moved to the new name, in set order

    std::vector<FilePair> copies;  // source box -> set file, in copy order

    // The write check's file, when it could not be removed at once (another program
    // held it for a moment); the save removes it at its end.
    std::string leftoverProbe;
};

// Decides the save, and checks what can fail later before anything is changed:
// a name that names no device (DeviceNameError), values without line breaks
// (CodePageError), the template readable and the configuration folder writable
// (FileError naming the file). nullopt when the cleaned name is empty: the save
// ends without a message, the editor stays open.
std::optional<SavePlan> PlanSave(const SaveRequest& request);

// Carries out the plan after the adapter step and after the overwrite question (if
// any) was answered Yes: overwrite removals, old tunnel file removal and renames,
// copies (owner-only), the tunnel file (written whole) and the certificate list.
// Throws FileError when a step fails. Holds the configuration folder's lock
// (platform/file_lock.h) throughout, as DeleteTunnel does; a new tunnel whose name
// another program took since the plan is refused, nothing changed.
void ExecuteSave(const SavePlan& plan);

// ---------------------------------------------------------------------------
// Texts of the editor's questions

inline constexpr std::string_view kSaveChangesText = "Are you sure you want to save the changes?";
inline constexpr std::string_view kSaveChangesTitle = "Save Changes";
inline constexpr std::string_view kDriversText = "Close this when all drivers are installed";
inline constexpr std::string_view kDriversTitle = "Please wait";
inline constexpr std::string_view kOverwriteText =
    "The tunnel configuration already exists, do you want to overwrite the tunnel configuration?";
inline constexpr std::string_view kOverwriteTitle = "Warning";
inline constexpr std::string_view kDeleteTextPrefix = "Do you really want to delete tunnel: ";
inline constexpr std::string_view kDeleteTitle = "Message Title";

}  // namespace vvc::ssltls
