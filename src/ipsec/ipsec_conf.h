#pragma once
// Connection sections of ipsec.conf: the one format shared by the writers and
// every reader, and the file operations on it. Qt-free; the IPsec editor (IpsecEditor)
// only moves values between its controls and these records.
//
// Strings are code page bytes. File operations take the client install directory
// `clientDir` (no trailing backslash) and throw vvc::FileError naming the file when
// it cannot be read or written; when they throw, ipsec.conf is unchanged.
//
// The editor's save, in order:
//   1. CleanTunnelName on the name box;
//   2. refuse a missing configuration type (HasKind, kTypeRequiredMessage);
//   3. ValidateSection (a value with a line break: CodePageError, nothing written);
//   4. SectionExists; when found and the user answers Yes, ReplaceSection,
//      otherwise (not found) AppendSection.
// Delete: RemoveTunnelSection. Load: TunnelNameFromEntry, then ReadSection and
// SectionValues::ApplyTo on the record that mirrors the editor's controls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipsec/ipsec_listing.h"  // IpsecConfPath

namespace vvc::ipsec {

// ---- files -------------------------------------------------------------------

// IpsecConfPath: ipsec_listing.h.
// clientDir + "\ipsec\" + "ipsec.dll": the new file is written here during a
// rewrite and then replaces ipsec.conf; exists only while a rewrite runs.
std::string IpsecScratchPath(const std::string& clientDir);

// ---- the record --------------------------------------------------------------

// The configuration type; the editor's combo box shows its text.
enum class TunnelKind { None, X509, PresharedKey };
inline constexpr std::string_view kX509Text = "X.509 authentication";
inline constexpr std::string_view kPresharedKeyText = "Preshared key";
// "X.509 authentication" / "Preshared key" (exact); anything else is None.
TunnelKind KindFromText(std::string_view text);
// The combo box text of a kind; "" for None.
std::string_view KindText(TunnelKind kind);

// Option values. None is "no option set" and is written as the bare key.
enum class Network { None, Lan, Ras, Auto };
enum class AuthMode { None, MD5, SHA };
enum class Pfs { None, Yes, No };

// The value an option group writes, from the states of its option buttons:
// LAN before RAS before Auto; SHA wins over MD5; No wins over Yes.
Network NetworkFromOptions(bool lan, bool ras, bool autoOption);
AuthMode AuthModeFromOptions(bool md5, bool sha);
Pfs PfsFromOptions(bool yes, bool no);

// Texts after "=": "lan"/"ras"/"auto", "MD5"/"SHA", "Yes"/"No"; "" for None.
std::string_view NetworkText(Network n);
std::string_view AuthModeText(AuthMode a);
std::string_view PfsText(Pfs p);

// One tunnel, as the editor holds it. Text values are written exactly as they
// stand; an empty value gives the bare key.
struct Section {
    TunnelKind kind = TunnelKind::None;
    std::string name;           // configNameEdit (already cleaned)
    std::string ipAddress;      // ipAddressEdit       " right="
    std::string remoteSubnet;   // remoteSubnetEdit    " rightsubnet="
    std::string caCertificate;  // caCertificateEdit   " rightca="        (X.509)
    std::string rekeying;       // rekeyingEdit        " rekey="          (X.509)
    std::string mac;            // macAddressEdit      " Mac="            (X.509)
    std::string presharedKey;   // presharedKeyEdit    " presharedkey="   (preshared key)
    Network network = Network::None;    // networkFrame
    AuthMode authMode = AuthMode::None; // authenticationFrame                      (X.509)
    Pfs pfs = Pfs::None;                // pfsFrame

    bool operator==(const Section&) const = default;
};

// Saving needs a configuration type: without one an overwrite would remove the
// section and write nothing. The editor checks this before anything else.
inline bool HasKind(const Section& s) { return s.kind != TunnelKind::None; }
inline constexpr std::string_view kTypeRequiredMessage =
    "Please choose a configuration type before saving the tunnel.";

// The lines of the section, in the order of its kind, the closing empty line
// included (12 for X.509, 9 for a preshared key). Throws std::invalid_argument
// for TunnelKind::None.
std::vector<std::string> SectionLines(const Section& s);

// Refuses (CodePageError, naming the field) a value that the section would write
// with a CR or LF in it: it would break the file into lines of its own. Only the
// fields of the section's kind are looked at. A name that names a device on
// Windows ("nul", "COM1") is refused too (DeviceNameError): one rule for every
// tunnel name.
void ValidateSection(const Section& s);

// ---- reading -----------------------------------------------------------------

// What the loader's scan set. A field that no line set is empty (nullopt) and the
// editor keeps what its control holds.
struct SectionValues {
    bool found = false;  // a start line of the name was seen
    std::optional<std::string> ipAddress, remoteSubnet, caCertificate, rekeying, mac, presharedKey;
    std::optional<Network> network;   // never None
    std::optional<AuthMode> authMode; // never None
    std::optional<Pfs> pfs;           // never None
    // From the last " Mac=" (X.509) or " presharedkey=" (preshared key) line read.
    std::optional<TunnelKind> kind;

    // Copies every value that was set into `s`, leaving the others as they are.
    void ApplyTo(Section& s) const;

    bool operator==(const SectionValues&) const = default;
};

// The loader's scan over the file's lines: a line equal to "conn " + name switches
// reading on; a " pfs=Yes" / " pfs=No" line switches it off, and so does the next
// block (a line in column 0 that is neither blank nor a comment), so a section
// without a PFS line never reads the next tunnel's values; a later start line of the
// same name switches it on again, so a later section is read over an earlier one.
SectionValues ReadSectionLines(const std::vector<std::string>& lines, std::string_view name);

// True when some line equals "conn " + name exactly.
bool HasSectionLine(const std::vector<std::string>& lines, std::string_view name);

// ipsec.conf as lines; a missing file gives none. FileError when it cannot be read.
std::vector<std::string> ReadConfLines(const std::string& clientDir);

// Section search (save) and section reading (load) on ipsec.conf.
bool SectionExists(const std::string& clientDir, std::string_view name);
SectionValues ReadSection(const std::string& clientDir, std::string_view name);

// The name of the tunnel behind a main window list entry: the entry without its
// trailing `selectedSuffix` ("   (IPsec)") when it ends with it, else the whole entry.
std::string TunnelNameFromEntry(std::string_view entry, std::string_view selectedSuffix);

// ---- writing -----------------------------------------------------------------

// The lines kept when the sections named `name` are removed. A section runs from
// its start line ("conn " + name exactly) up to, not including, the next line that
// starts in column 0 and is neither blank nor a comment (another conn, a config or
// ca block), or to the end. Comments in column 0 with no indented line after them
// before that block (or the end) stand before the next block and stay with it;
// the others belong to the section. Every other line is kept, in order.
std::vector<std::string> RemoveSectionLines(const std::vector<std::string>& lines, std::string_view name);
// The same on the file's bytes: JoinLines(RemoveSectionLines(SplitLines(bytes), name)),
// without a string per line.
std::string RemoveSectionBytes(std::string_view bytes, std::string_view name);
// The same as pieces to be written one after another: slices of `bytes` (runs of kept
// lines that end with CR LF) and CR LF where a kept line ended otherwise. The
// rewrites of ipsec.conf write these without joining them.
std::vector<std::string_view> RemoveSectionPieces(std::string_view bytes, std::string_view name);

// The writes below hold the lock of the ipsec folder (platform/file_lock.h) from
// their read of ipsec.conf to their write, so programs saving at once take turns;
// one that cannot have it within a few seconds throws FileError naming ipsec.conf.
// A write that puts a preshared key into the file takes the reading away from group
// and others (Linux); otherwise the file's mode is kept.

// Appends the section at the end of ipsec.conf, creating the file (owner-only on
// Linux: it holds preshared keys) when missing. An unterminated last line is ended
// with CR LF first, so the new start line is never joined to it. Validates first.
// A section of the name already there (saved by another program since the caller
// looked) is refused with a FileError, nothing written.
void AppendSection(const std::string& clientDir, const Section& s);

// Rewrites ipsec.conf without the sections named `name` (every kept line ends
// with CR LF): the kept lines go into a fresh scratch file, which then replaces
// ipsec.conf in one step. A missing ipsec.conf is left missing. When no section
// matches, the file is still rewritten with every line kept.
void RemoveTunnelSection(const std::string& clientDir, std::string_view name);

// Overwrite: the sections named s.name are removed where they stood and the new
// section is put at the end, in one replacement of ipsec.conf. The result is the
// same as RemoveTunnelSection followed by AppendSection. Validates first; throws
// std::invalid_argument without a kind.
void ReplaceSection(const std::string& clientDir, const Section& s);

// Changes a tunnel where it stands: the new section takes the place of the first
// section named s.name (the others of the name go, as a removal takes them); when
// there is none, it is put at the end. The rest of the file is kept, every line
// ending with CR LF. The bytes version is the rule; the file version replaces
// ipsec.conf in one step, as the other rewrites do. Validates first; throws
// std::invalid_argument without a kind.
std::string ReplaceSectionInPlaceBytes(std::string_view bytes, const Section& s);
void ReplaceSectionInPlace(const std::string& clientDir, const Section& s);

}  // namespace vvc::ipsec
