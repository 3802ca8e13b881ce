#include "ipsec/ipsec_conf.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <span>
#include <fstream>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/device_names.h"
#include "common/file_helpers.h"
#include "common/text_lines.h"
#include "ipsec/ipsec_listing.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vvc::ipsec {

namespace {

constexpr std::string_view kRight = " right=";
constexpr std::string_view kRightSubnet = " rightsubnet=";
constexpr std::string_view kRightCa = " rightca=";
constexpr std::string_view kRekey = " rekey=";
constexpr std::string_view kMac = " Mac=";
constexpr std::string_view kPresharedKey = " presharedkey=";
constexpr std::string_view kNetwork = " network=";
constexpr std::string_view kAuthMode = " authmode=";
constexpr std::string_view kPfs = " pfs=";

std::string StartLine(std::string_view name) { return std::string(kStartPrefix) + std::string(name); }

// The folder of ipsec.conf, its scratch file and their lock.
std::string IpsecFolder(const std::string& clientDir) { return clientDir + "\\ipsec"; }

std::string Key(std::string_view key, std::string_view value) { return std::string(key) + std::string(value); }

// Sets `field` to the rest of the line when the line begins with `key`.
bool TakeValue(std::string_view line, std::string_view key, std::optional<std::string>& field) {
    if (!line.starts_with(key)) return false;
    field = std::string(line.substr(key.size()));
    return true;
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }

// A line that ends a section: it holds something and starts in column 0.
bool IsTopLevelLine(std::string_view line) { return !line.empty() && !IsBlankChar(line.front()); }

struct Conf {
    bool exists = false;
    std::string bytes;
};

Conf ReadConfOnce(const std::string& clientDir) {
    Conf c;
    const std::string path = IpsecConfPath(clientDir);
    c.exists = SingleFileExists(path);  // a hidden ipsec.conf is still the one file
    if (c.exists) c.bytes = platform::ReadFileBytes(path);
    return c;
}

// A read-only ipsec.conf must stay as it is, although a rename could replace it
// (and root could append to it): find that out before anything is written. No
// write right for the owner is the read-only attribute, which binds root too.
void RequireWritable(const std::string& path) {
    const std::filesystem::path native = platform::NativePath(path);
    std::error_code ec;
    const auto perms = std::filesystem::status(native, ec).permissions();
    const bool readOnly = ec || (perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
    std::ofstream probe(native, std::ios::binary | std::ios::app);
    if (readOnly || !probe) throw FileError(path, "Cannot write the file (read-only)");
}

// Every read-modify-write of ipsec.conf holds the lock of the ipsec folder, so
// two programs saving at once never rewrite it from the same old content (one
// tunnel would be lost) nor share the one scratch file.
platform::FolderLock LockConf(const std::string& clientDir) {
    return platform::FolderLock(IpsecFolder(clientDir), IpsecConfPath(clientDir));
}

Conf ReadConf(const std::string& clientDir) {
#ifdef _WIN32
    // Windows replaces a rewritten file in two steps (ReplaceFileW moves the old one
    // aside, then the new one in), with a moment without ipsec.conf between them. A
    // file missing or unreadable where rewrites have happened (their lock file is
    // there) is looked at again under the lock, which every rewrite holds: a save
    // must not take a stored tunnel for a new one.
    const std::string lockFile = IpsecFolder(clientDir) + "\\" + std::string(platform::kFolderLockName);
    try {
        Conf c = ReadConfOnce(clientDir);
        if (c.exists || !SingleFileExists(lockFile)) return c;
    } catch (const FileError&) {
        if (!SingleFileExists(lockFile)) throw;
    }
    const platform::FolderLock lock = LockConf(clientDir);
#endif
    return ReadConfOnce(clientDir);
}

#ifndef _WIN32
// A file holding a preshared key is for its owner (and the service running as
// them) alone: group and others lose the right to read it.
constexpr mode_t kReadByOthers = S_IRGRP | S_IROTH;
#endif

// The IPsec service reads ipsec.conf under its own account: the file that replaces
// it keeps the old file's mode, and its owner and group where we may set them, less
// the others' reading when a preshared key is written. The scratch file starts
// owner-only, so a new file stays that way.
void KeepModeAndOwner(const std::string& conf, const std::string& scratch, bool writesKey) {
#ifndef _WIN32
    const std::filesystem::path from = platform::NativePath(conf), to = platform::NativePath(scratch);
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return;
    if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0) {
        // Not ours to give away; the group alone may still be ours to set.
        [[maybe_unused]] const int ignored = ::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid);
    }
    mode_t mode = st.st_mode & 07777;
    if (writesKey) mode &= ~kReadByOthers;
    if (::chmod(to.c_str(), mode) != 0) throw FileError(scratch, "Cannot set the file's rights");
#else
    (void)conf;
    (void)scratch;
    (void)writesKey;
#endif
}

// Before a preshared key is appended to an existing ipsec.conf: takes the others'
// reading away, so the key is never readable by them, not even for a moment. Gives
// the old mode back through `restore` when the append fails.
struct KeyFileMode {
#ifndef _WIN32
    std::filesystem::path native;
    mode_t old = 0;
    bool changed = false;
#endif
    void restrict(const std::string& conf) {
#ifndef _WIN32
        native = platform::NativePath(conf);
        struct stat st;
        if (::stat(native.c_str(), &st) != 0 || !(st.st_mode & kReadByOthers)) return;
        old = st.st_mode & 07777;
        if (::chmod(native.c_str(), old & ~kReadByOthers) != 0) throw FileError(conf, "Cannot set the file's rights");
        changed = true;
#else
        (void)conf;
#endif
    }
    void restore() {
#ifndef _WIN32
        if (changed) [[maybe_unused]] const int ignored = ::chmod(native.c_str(), old);
#endif
    }
};

// The new content goes into a fresh scratch file (an old one left by an
// interrupted run is replaced whole), which then takes the place of ipsec.conf in
// one rename, so ipsec.conf is always either the old file or the new one.
void Commit(const std::string& clientDir, bool confExists, std::span<const std::string_view> pieces,
            bool writesKey = false) {
    const std::string conf = IpsecConfPath(clientDir);
    const std::string scratch = IpsecScratchPath(clientDir);
    if (confExists) RequireWritable(conf);
    platform::WriteScratchFile(scratch, pieces, /*ownerOnly=*/true);
    try {
        if (confExists) KeepModeAndOwner(conf, scratch, writesKey);
        platform::ReplaceFile(scratch, conf);
    } catch (const FileError&) {
        try {
            platform::DeleteFile(scratch);
        } catch (const FileError&) {
            // The scratch file is rewritten whole next time; the first error is the one to tell.
        }
        throw;
    }
}

void RequireKind(const Section& s) {
    if (!HasKind(s)) throw std::invalid_argument("IPsec section without a configuration type");
}

}  // namespace

// ---- files -------------------------------------------------------------------

std::string IpsecConfPath(const std::string& clientDir) { return IpsecFolder(clientDir) + "\\ipsec.conf"; }
std::string IpsecScratchPath(const std::string& clientDir) { return IpsecFolder(clientDir) + "\\ipsec.dll"; }

// ---- the record --------------------------------------------------------------

TunnelKind KindFromText(std::string_view text) {
    if (text == kX509Text) return TunnelKind::X509;
    if (text == kPresharedKeyText) return TunnelKind::PresharedKey;
    return TunnelKind::None;
}

std::string_view KindText(TunnelKind kind) {
    switch (kind) {
        case TunnelKind::X509: return kX509Text;
        case TunnelKind::PresharedKey: return kPresharedKeyText;
        case TunnelKind::None: break;
    }
    return {};
}

Network NetworkFromOptions(bool lan, bool ras, bool autoOption) {
    if (lan) return Network::Lan;
    if (ras) return Network::Ras;
    if (autoOption) return Network::Auto;
    return Network::None;
}

AuthMode AuthModeFromOptions(bool md5, bool sha) {
    if (sha) return AuthMode::SHA;
    if (md5) return AuthMode::MD5;
    return AuthMode::None;
}

Pfs PfsFromOptions(bool yes, bool no) {
    if (no) return Pfs::No;
    if (yes) return Pfs::Yes;
    return Pfs::None;
}

std::string_view NetworkText(Network n) {
    switch (n) {
        case Network::Lan: return "lan";
        case Network::Ras: return "ras";
        case Network::Auto: return "auto";
        case Network::None: break;
    }
    return {};
}

std::string_view AuthModeText(AuthMode a) {
    switch (a) {
        case AuthMode::MD5: return "MD5";
        case AuthMode::SHA: return "SHA";
        case AuthMode::None: break;
    }
    return {};
}

std::string_view PfsText(Pfs p) {
    switch (p) {
        case Pfs::Yes: return "Yes";
        case Pfs::No: return "No";
        case Pfs::None: break;
    }
    return {};
}

std::vector<std::string> SectionLines(const Section& s) {
    RequireKind(s);
    const bool x509 = s.kind == TunnelKind::X509;
    std::vector<std::string> lines;
    lines.push_back(StartLine(s.name));
    lines.push_back(" left=%any");
    if (x509) lines.push_back(Key(kMac, s.mac));
    lines.push_back(Key(kRight, s.ipAddress));
    lines.push_back(Key(kRightSubnet, s.remoteSubnet));
    if (x509) lines.push_back(Key(kRightCa, s.caCertificate));
    else lines.push_back(Key(kPresharedKey, s.presharedKey));
    lines.push_back(Key(kNetwork, NetworkText(s.network)));
    lines.push_back(" auto=start");
    if (x509) {
        lines.push_back(Key(kRekey, s.rekeying));
        lines.push_back(Key(kAuthMode, AuthModeText(s.authMode)));
    }
    lines.push_back(Key(kPfs, PfsText(s.pfs)));
    lines.push_back("");
    return lines;
}

void ValidateSection(const Section& s) {
    RequireNoDeviceName(s.name, "Configuration name");
    // Every value goes into ipsec.conf: one line, in the file's code page.
    auto require = [](std::string_view value, std::string_view what) {
        RequireSingleLine(value, what);
        RequireFitsInFiles(value, what);
    };
    require(s.name, "Configuration name");
    require(s.ipAddress, "IP address");
    require(s.remoteSubnet, "Remote subnet");
    if (s.kind == TunnelKind::X509) {
        require(s.caCertificate, "CA certificate");
        require(s.rekeying, "Re-keying");
        require(s.mac, "MAC address");
    } else if (s.kind == TunnelKind::PresharedKey) {
        require(s.presharedKey, "Preshared key");
    }
}

// ---- reading -----------------------------------------------------------------

void SectionValues::ApplyTo(Section& s) const {
    if (ipAddress) s.ipAddress = *ipAddress;
    if (remoteSubnet) s.remoteSubnet = *remoteSubnet;
    if (caCertificate) s.caCertificate = *caCertificate;
    if (rekeying) s.rekeying = *rekeying;
    if (mac) s.mac = *mac;
    if (presharedKey) s.presharedKey = *presharedKey;
    if (network) s.network = *network;
    if (authMode) s.authMode = *authMode;
    if (pfs) s.pfs = *pfs;
    if (kind) s.kind = *kind;
}

SectionValues ReadSectionLines(const std::vector<std::string>& lines, std::string_view name) {
    const std::string start = StartLine(name);
    SectionValues v;
    bool reading = false;
    for (const std::string& line : lines) {
        if (line == start) reading = v.found = true;
        // The next block (another conn, a config or ca block) ends the section, with or
        // without a PFS line: a section written with an empty " pfs=" must never take
        // the values of the tunnel after it.
        else if (reading && IsTopLevelLine(line) && !line.starts_with('#')) reading = false;
        if (!reading) continue;
        // The tests in the loader's order; a line passes at most one of them.
        if (TakeValue(line, kRight, v.ipAddress)) continue;
        if (TakeValue(line, kRightSubnet, v.remoteSubnet)) continue;
        if (TakeValue(line, kRightCa, v.caCertificate)) continue;
        if (line == " network=lan") { v.network = Network::Lan; continue; }
        if (line == " network=ras") { v.network = Network::Ras; continue; }
        if (line == " network=auto") { v.network = Network::Auto; continue; }
        if (TakeValue(line, kRekey, v.rekeying)) continue;
        if (line == " authmode=MD5") { v.authMode = AuthMode::MD5; continue; }
        if (line == " authmode=SHA") { v.authMode = AuthMode::SHA; continue; }
        if (line == " pfs=No") { v.pfs = Pfs::No; reading = false; continue; }
        if (line == " pfs=Yes") { v.pfs = Pfs::Yes; reading = false; continue; }
        if (TakeValue(line, kMac, v.mac)) { v.kind = TunnelKind::X509; continue; }
        if (TakeValue(line, kPresharedKey, v.presharedKey)) { v.kind = TunnelKind::PresharedKey; continue; }
    }
    return v;
}

bool HasSectionLine(const std::vector<std::string>& lines, std::string_view name) {
    const std::string start = StartLine(name);
    for (const std::string& line : lines)
        if (line == start) return true;
    return false;
}

std::vector<std::string> ReadConfLines(const std::string& clientDir) {
    return SplitLines(platform::FileTextToProgram(ReadConf(clientDir).bytes));
}

bool SectionExists(const std::string& clientDir, std::string_view name) {
    return HasSectionLine(ReadConfLines(clientDir), name);
}

SectionValues ReadSection(const std::string& clientDir, std::string_view name) {
    return ReadSectionLines(ReadConfLines(clientDir), name);
}

std::string TunnelNameFromEntry(std::string_view entry, std::string_view selectedSuffix) {
    // The list added the suffix once, at the end: take exactly that off, so a name
    // that itself holds the suffix text survives.
    if (!selectedSuffix.empty() && entry.ends_with(selectedSuffix))
        entry.remove_suffix(selectedSuffix.size());
    return std::string(entry);
}

// ---- writing -----------------------------------------------------------------

namespace {

bool IsCommentLine(std::string_view line) { return line.starts_with('#'); }

// A line with text after leading blanks: the key lines of a section.
bool IsIndentedLine(std::string_view line) {
    return !line.empty() && IsBlankChar(line.front()) &&
           std::any_of(line.begin(), line.end(), [](char c) { return !IsBlankChar(c); });
}

// The removal rule: false for the lines of the sections named `name`. A section
// ends at the next line in column 0 that is neither blank nor a comment. A comment
// in column 0 ends it only when no indented line follows before that next block
// (or the end): a key line commented out by hand must not cut the section in two
// and leave its later lines to the section before it.
std::vector<bool> KeptLines(const std::vector<std::string_view>& lines, std::string_view name) {
    const std::string start = StartLine(name);
    // indentedAhead[i]: the first line from i on that is neither blank nor a comment is indented.
    std::vector<bool> indentedAhead(lines.size() + 1, false);
    for (std::size_t i = lines.size(); i-- > 0;) {
        const std::string_view line = lines[i];
        const bool passOver = IsCommentLine(line) || (!IsTopLevelLine(line) && !IsIndentedLine(line));
        indentedAhead[i] = passOver ? indentedAhead[i + 1] : IsIndentedLine(line);
    }
    std::vector<bool> kept(lines.size(), true);
    bool skipping = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (skipping && IsTopLevelLine(line) && !(IsCommentLine(line) && indentedAhead[i + 1])) skipping = false;
        if (line == start) skipping = true;
        kept[i] = !skipping;
    }
    return kept;
}

}  // namespace

std::vector<std::string> RemoveSectionLines(const std::vector<std::string>& lines, std::string_view name) {
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    const std::vector<bool> keep = KeptLines(views, name);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (keep[i]) kept.push_back(lines[i]);
    return kept;
}

namespace {

// One line of the file's bytes as SplitLines cuts it: up to a CR, which ends it
// alone or with the LF after it.
struct ByteLine {
    std::string_view text;
    bool crLf = false;
    std::size_t next = 0;  // where the line after it starts
};

ByteLine LineAt(std::string_view bytes, std::size_t start) {
    const void* found = std::memchr(bytes.data() + start, '\r', bytes.size() - start);
    if (!found) return {bytes.substr(start), false, bytes.size()};
    const std::size_t cr = static_cast<const char*>(found) - bytes.data();
    const bool crLf = cr + 1 < bytes.size() && bytes[cr + 1] == '\n';
    return {bytes.substr(start, cr - start), crLf, cr + (crLf ? 2 : 1)};
}

// The removal rule of KeptLines in one pass over the bytes, without a list of lines:
// `line(l, kept)` is called for every line in order. The look-ahead for a comment
// in a removed section walks the comments and blank lines after it once, and the
// answer holds for that whole run.
template <typename LineFn>
void WalkSectionLines(std::string_view bytes, std::string_view name, LineFn&& line, bool stopAtFirstKept = false) {
    const std::string start = StartLine(name);
    bool skipping = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        const ByteLine l = LineAt(bytes, pos);
        if (skipping && IsTopLevelLine(l.text)) {
            if (!IsCommentLine(l.text)) {
                skipping = false;
            } else {
                std::size_t ahead = l.next;
                bool indented = false;
                while (ahead < bytes.size()) {
                    const ByteLine m = LineAt(bytes, ahead);
                    if (IsCommentLine(m.text) || (!IsTopLevelLine(m.text) && !IsIndentedLine(m.text))) {
                        ahead = m.next;
                        continue;
                    }
                    indented = IsIndentedLine(m.text);
                    break;
                }
                if (indented) {
                    // A key line commented out by hand: the run up to the indented line
                    // is still the section's.
                    for (std::size_t p = pos; p < ahead;) {
                        const ByteLine d = LineAt(bytes, p);
                        line(d, false);
                        p = d.next;
                    }
                    pos = ahead;
                    continue;
                }
                skipping = false;
            }
        }
        if (l.text == start) skipping = true;
        line(l, !skipping);
        if (stopAtFirstKept && !skipping) return;
        pos = l.next;
    }
}

// True when every line of `bytes` ends with CR LF: no CR without an LF after it, and
// CR LF at the end. Such a file needs no line end written anew, and is the file as
// this program writes it. Sixteen bytes at a time where the processor can.
bool EveryLineEndsWithCrLf(std::string_view bytes) {
    if (!bytes.empty() && !bytes.ends_with("\r\n")) return false;
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 17 <= n; i += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
        const int crs = _mm_movemask_epi8(_mm_cmpeq_epi8(here, cr));
        const int lfsAfter = _mm_movemask_epi8(_mm_cmpeq_epi8(after, lf));
        if (crs & ~lfsAfter) return false;
    }
#endif
    for (; i + 1 < n; ++i)
        if (p[i] == '\r' && p[i + 1] != '\n') return false;
    return true;
}

// Where the next line that is exactly `start` begins, from `from` on; npos when none.
// Only for a file whose every line ends with CR LF.
std::size_t FindStartLine(std::string_view bytes, std::string_view start, std::size_t from) {
    if (start.find('\r') != std::string_view::npos) return std::string_view::npos;  // no line holds a CR
#ifdef __GLIBC__
    // glibc's memmem is several times faster here than a generic search.
    auto search = [&](std::size_t at) {
        const void* found = ::memmem(bytes.data() + at, bytes.size() - at, start.data(), start.size());
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) : std::string_view::npos;
    };
#else
    const std::boyer_moore_horspool_searcher searcher(start.begin(), start.end());
    auto search = [&](std::size_t at) {
        const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), searcher);
        return found == bytes.end() ? std::string_view::npos : static_cast<std::size_t>(found - bytes.begin());
    };
#endif
    for (std::size_t at = from;;) {
        const std::size_t pos = search(at);
        if (pos == std::string_view::npos) return pos;
        const bool lineStart = pos == 0 || (pos >= 2 && bytes[pos - 2] == '\r' && bytes[pos - 1] == '\n');
        const bool lineEnd = bytes[pos + start.size()] == '\r';  // there is one: the file ends with CR LF
        if (lineStart && lineEnd) return pos;
        at = pos + 1;
    }
}

}  // namespace

std::vector<std::string_view> RemoveSectionPieces(std::string_view bytes, std::string_view name) {
    // A kept line that already ends with CR LF stays where it is in `bytes`, so runs
    // of such lines become one piece; other line ends are written as CR LF.
    static constexpr std::string_view kCrLf = "\r\n";
    std::vector<std::string_view> pieces;
    if (EveryLineEndsWithCrLf(bytes)) {
        // The usual file: the lines before a section and after it are kept as they
        // stand, so only the start lines are searched for, and only the removed
        // sections' lines are walked (a section ends where WalkSectionLines says).
        const std::string start = StartLine(name);
        std::size_t kept = 0;
        for (std::size_t at = FindStartLine(bytes, start, 0); at != std::string_view::npos;) {
            if (at > kept) pieces.push_back(bytes.substr(kept, at - kept));
            std::size_t end = bytes.size();
            WalkSectionLines(bytes.substr(at), name, [&](const ByteLine& l, bool lineKept) {
                if (lineKept) end = static_cast<std::size_t>(l.text.data() - bytes.data());
            }, /*stopAtFirstKept=*/true);
            kept = end;
            at = end < bytes.size() ? FindStartLine(bytes, start, end) : std::string_view::npos;
        }
        if (kept < bytes.size()) pieces.push_back(bytes.substr(kept));
        return pieces;
    }
    auto add = [&](std::string_view piece) {
        if (!pieces.empty() && pieces.back().data() + pieces.back().size() == piece.data())
            pieces.back() = std::string_view(pieces.back().data(), pieces.back().size() + piece.size());
        else
            pieces.push_back(piece);
    };
    WalkSectionLines(bytes, name, [&](const ByteLine& l, bool kept) {
        if (!kept) return;
        if (l.crLf) {
            add(std::string_view(l.text.data(), l.text.size() + kCrLf.size()));
        } else {
            add(l.text);
            pieces.push_back(kCrLf);
        }
    });
    return pieces;
}

std::string RemoveSectionBytes(std::string_view bytes, std::string_view name) {
    std::string out;
    out.reserve(bytes.size() + 2);
    for (const std::string_view piece : RemoveSectionPieces(bytes, name)) out += piece;
    return out;
}

namespace {

// Program text in ipsec.conf's own form (the file is kept byte for byte around it).
std::string InFile(const std::string& clientDir, std::string_view text) {
    try {
        return platform::ProgramToFileText(text);
    } catch (const CodePageError& e) {
        throw FileError(IpsecConfPath(clientDir), e.what());
    }
}

}  // namespace

void AppendSection(const std::string& clientDir, const Section& s) {
    ValidateSection(s);
    std::string bytes = InFile(clientDir, JoinLines(SectionLines(s)));
    const std::string path = IpsecConfPath(clientDir);
    const platform::FolderLock lock = LockConf(clientDir);
    const Conf conf = ReadConf(clientDir);
    // The caller found no section of the name; one there now was saved by another
    // program since. Appending would give the name two sections: refused, as a save
    // that found the name would have asked first.
    if (HasSectionLine(SplitLines(conf.bytes), InFile(clientDir, s.name)))
        throw FileError(path, "Another program saved a tunnel named " + s.name + " in the meantime");
    if (conf.exists) RequireWritable(path);
    // A reader ends a line at CR LF or at a CR alone; anything else at the end is
    // a last line still open.
    if (!conf.bytes.empty() && conf.bytes.back() != '\r' && !conf.bytes.ends_with("\r\n")) bytes.insert(0, "\r\n");
    KeyFileMode mode;
    if (conf.exists && s.kind == TunnelKind::PresharedKey) mode.restrict(path);
    try {
        platform::AppendFileBytes(path, bytes, /*ownerOnly=*/true);
    } catch (...) {
        mode.restore();
        throw;
    }
}

void RemoveTunnelSection(const std::string& clientDir, std::string_view name) {
    const platform::FolderLock lock = LockConf(clientDir);
    const Conf conf = ReadConf(clientDir);
    if (!conf.exists) return;
    std::string inFile;
    try {
        inFile = platform::ProgramToFileText(name);
    } catch (const CodePageError&) {
        return;  // a name the file cannot hold has no section there
    }
    Commit(clientDir, true, RemoveSectionPieces(conf.bytes, inFile));
}

namespace {

// `bytes` with the first section named `name` replaced by `section` where it stands
// (the other sections of the name go as a removal takes them); at the end when none is.
std::string PlaceSection(std::string_view bytes, std::string_view name, std::string_view section) {
    std::string out;
    out.reserve(bytes.size() + section.size());
    bool placed = false;
    WalkSectionLines(bytes, name, [&](const ByteLine& l, bool kept) {
        if (kept) {
            out += l.text;
            out += "\r\n";  // every kept line ends with CR LF
        } else if (!placed) {
            out += section;
            placed = true;
        }
    });
    if (!placed) out += section;
    return out;
}

}  // namespace

std::string ReplaceSectionInPlaceBytes(std::string_view bytes, const Section& s) {
    RequireKind(s);
    return PlaceSection(bytes, s.name, JoinLines(SectionLines(s)));
}

void ReplaceSectionInPlace(const std::string& clientDir, const Section& s) {
    ValidateSection(s);
    RequireKind(s);
    const std::string section = InFile(clientDir, JoinLines(SectionLines(s)));
    const std::string name = InFile(clientDir, s.name);
    const platform::FolderLock lock = LockConf(clientDir);
    const Conf conf = ReadConf(clientDir);
    const std::string bytes = PlaceSection(conf.bytes, name, section);
    const std::string_view piece = bytes;
    Commit(clientDir, conf.exists, std::span<const std::string_view>(&piece, 1), s.kind == TunnelKind::PresharedKey);
}

void ReplaceSection(const std::string& clientDir, const Section& s) {
    ValidateSection(s);
    const std::string section = InFile(clientDir, JoinLines(SectionLines(s)));
    const std::string name = InFile(clientDir, s.name);
    const platform::FolderLock lock = LockConf(clientDir);
    const Conf conf = ReadConf(clientDir);
    std::vector<std::string_view> pieces = RemoveSectionPieces(conf.bytes, name);
    pieces.push_back(section);
    Commit(clientDir, conf.exists, pieces, s.kind == TunnelKind::PresharedKey);
}

}  // namespace vvc::ipsec
