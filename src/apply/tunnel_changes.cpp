/*
 * Makes stored tunnels match wanted values, from command-line options or from a parsed tunnel
 * document, and writes only when the result differs from what is stored. ApplyDocument lists the
 * stored SSL/TLS tunnels once and notes every name the document uses. It turns each entry into an
 * SslTlsWanted or an ipsec::Section, and MakeSslTls or MakeIpsec checks it, compares the bytes it
 * would write with the stored bytes, and saves, appends, replaces or leaves it alone. Every
 * failure becomes a ChangeError, caught per tunnel, so one bad entry stops nothing else. With
 * prune, stored tunnels the document does not name are removed afterwards.
 */
#include "apply/tunnel_changes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "client/tunnel_list.h"
#include "common/file_helpers.h"
#include "common/text_lines.h"
#include "ipsec/ipsec_limits.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "ssltls/tunnel_setup.h"

namespace vvc::apply {

namespace {

// Characters, not bytes: the limits are what a person could type, and on Windows
// program text is UTF-8.
std::size_t Characters(std::string_view text) {
    // Counts UTF-8 lead bytes, skipping the continuation bytes 10xxxxxx: "é" is C3 A9, and A9 &
    // 0xC0 == 0x80, so it counts as one character.
    const std::string utf8 = platform::CodePageToUtf8(text);
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

using namespace ssltls;

// Each byte goes through unsigned char before tolower, since a negative char there is undefined;
// Choice uses this so "PSK" matches "psk".
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Any CR or LF anywhere is refused; `named` is already formatted by the caller's FieldNamer.
void RequireOneLine(const std::string& value, const std::string& named) {
    if (value.find_first_of("\r\n") != std::string::npos) throw ChangeError(named + " cannot hold a line break");
}

// Keeps a missing file (nullopt) apart from an empty one (""); a missing file never compares equal
// to any bytes.
std::optional<std::string> ReadIfThere(const std::string& file) {
    if (!SingleFileExists(file)) return std::nullopt;
    return platform::ReadFileBytes(file);
}

}  // namespace

std::string OptionName(std::string_view option) { return "--" + std::string(option); }

std::string DocumentName(std::string_view option) {
    std::string name(option);
    std::replace(name.begin(), name.end(), '-', '_');
    return "\"" + name + "\"";
}

// Unchanged reads the same with dryRun, since that case never writes anything.
std::string OutcomeWord(Outcome outcome, bool dryRun) {
    switch (outcome) {
        case Outcome::Created: return dryRun ? "would create" : "created";
        case Outcome::Changed: return dryRun ? "would change" : "changed";
        case Outcome::Unchanged: return "unchanged";
        case Outcome::Removed: return dryRun ? "would remove" : "removed";
    }
    return {};
}

// "name" and "type" are not in kSslTlsOptions, so they are matched first; a field found nowhere
// gives "".
const char* OptionOf(Field field) {
    if (field == kName) return "name";
    if (field == kTunnelType) return "type";
    for (const SslTlsOption& o : kSslTlsOptions)
        if (o.field == field) return o.option;
    return "";
}

// ---- SSL/TLS

std::optional<std::string> StoredSslTlsName(const std::string& configDir, const std::string& name) {
    // Most names are not there at all: that needs no listing of the folder.
    if (name.empty() || !TunnelExists(configDir, name)) return std::nullopt;
    // Finds the stored spelling by folding both sides: asking for "Office" when "office" is listed
    // returns "office". The candidate must also pass TunnelExists again.
    const std::string wanted = platform::FoldName(name);
    for (const std::string& stored : SslTlsTunnelNames(configDir))
        if (platform::FoldName(stored) == wanted && TunnelExists(configDir, stored)) return stored;
    return std::nullopt;
}

// Three passes: no line breaks in any of the ten fields, the typing limits where kTypingLimits is
// above zero, then the key filter for address and port.
void CheckSslTlsTyped(const TunnelFields& fields, const FieldNamer& nameOf) {
    for (const Field f : {kName, kTunnelType, kRemoteAddress, kRemotePort, kLocalEndPoint, kRemoteEndPoint, kCaSource,
                          kPublicKeySource, kPrivateKeySource, kDhSource})
        RequireOneLine(fields[f], nameOf(OptionOf(f)));
    for (const Field f : {kName, kRemoteAddress, kRemotePort, kLocalEndPoint, kRemoteEndPoint}) {
        const int limit = kTypingLimits[f];
        if (limit > 0 && Characters(fields[f]) > static_cast<std::size_t>(limit))
            throw ChangeError(nameOf(OptionOf(f)) + ": at most " + std::to_string(limit) + " characters");
    }
    // Control bytes below 0x20 are refused before KeyAccepted is asked about the byte.
    for (const Field f : {kRemoteAddress, kRemotePort})
        for (const char c : fields[f])
            if (static_cast<unsigned char>(c) < 0x20 || !KeyAccepted(static_cast<unsigned char>(c)))
                throw ChangeError(nameOf(OptionOf(f)) + ": only digits and \".\" are accepted");
}

// A FileError while loading becomes a ChangeError, so callers handle a single error type.
std::optional<TunnelFields> LoadSslTls(const Places& places, const std::string& storedName) {
    LoadResult loaded;
    try {
        loaded = LoadTunnel(places.configDir, places.templateDir, storedName, TunnelFields{});
    } catch (const FileError& e) {
        throw ChangeError(e.what());
    }
    switch (loaded.status) {
        case LoadStatus::Loaded: break;
        case LoadStatus::TunnelFileMissing: return std::nullopt;
        case LoadStatus::NoTypeLine:
            throw ChangeError("the tunnel " + storedName + " cannot be opened: its file has no tunnel type line: " +
                              TunnelFilePath(places.configDir, storedName));
        case LoadStatus::TemplateMissing:
            throw ChangeError("the tunnel " + storedName + " cannot be opened: " +
                              MissingTemplateText(places.templateDir, loaded.fields[kTunnelType]));
    }
    // With the certificate sources emptied, a later save copies nothing in and the tunnel's
    // existing set files stay.
    for (const SourceSlot& slot : kSourceSlots) loaded.fields[slot.field].clear();  // the set stays
    return loaded.fields;
}

// Every check and file read comes before any write, so a refusal leaves the tunnel untouched.
// dryRun returns the outcome right where the write would begin.
Outcome MakeSslTls(gui::Dialogs& dialogs, const Places& places, SslTlsWanted wanted, const FieldNamer& nameOf,
                   bool dryRun) {
    TunnelFields& f = wanted.fields;
    if (f[kName].empty()) throw ChangeError(nameOf("name") + ": the tunnel name is empty");
    CheckSslTlsTyped(f, nameOf);
    const std::string& type = f[kTunnelType];
    if (type.empty() || !TemplateExists(places.templateDir, type))
        throw ChangeError(nameOf("type") + ": " + MissingTemplateText(places.templateDir, type));
    std::vector<std::string> templateLines;
    try {
        templateLines = ReadTemplate(places.templateDir, type);
    } catch (const FileError& e) {
        throw ChangeError(e.what());
    }
    const TemplateFieldSet set = FieldSetOf(templateLines);
    // A field the template lacks is an error only when the user gave it; otherwise it is a
    // leftover from the earlier type and is dropped.
    for (const Field refused : FieldsNotOffered(set, f)) {
        if (!wanted.given[refused]) {
            f[refused].clear();  // left from the tunnel's earlier type
            continue;
        }
        throw ChangeError(nameOf(OptionOf(refused)) + ": the tunnel type " + type + " does not offer this field (" +
                          TemplatePath(places.templateDir, type) + ")");
    }
    // The default port is filled in only when the template has a port field and it is still empty.
    if (wanted.defaultPort && set.offers[kRemotePort] && f[kRemotePort].empty())
        f[kRemotePort] = std::string(kDefaultRemotePort);
    // The files to copy in, read now: one that cannot be read is named before anything changes.
    std::array<std::string, kFieldCount> sourceBytes;
    // Source files are read now so that an unreadable one fails before anything is written; the
    // bytes also serve the comparison below.
    for (const SourceSlot& slot : kSourceSlots) {
        if (f[slot.field].empty()) continue;
        try {
            sourceBytes[slot.field] = platform::ReadFileBytes(f[slot.field]);
        } catch (const FileError& e) {
            throw ChangeError(nameOf(OptionOf(slot.field)) + ": " + e.what());
        }
    }

    const std::optional<std::string> stored =
        wanted.storedNameKnown ? wanted.storedName : StoredSslTlsName(places.configDir, f[kName]);
    try {
        if (stored) {
            // The stored spelling replaces the typed one, so the saved files keep their current
            // names.
            f[kName] = *stored;  // the files keep the names they have
            // Builds the tunnel file that saving would write and compares it with the stored file;
            // a missing file counts as "", so any content differs.
            bool same = JoinLines(TunnelFileLines(templateLines, f)) ==
                        ReadIfThere(TunnelFilePath(places.configDir, *stored)).value_or(std::string());
            for (const SourceSlot& slot : kSourceSlots) {
                if (f[slot.field].empty()) continue;
                const std::string setFile = SetFilePath(places.configDir, *stored, slot.suffix);
                // A source equal to the existing set file is cleared so it is not copied again; a
                // missing set file (nullopt) never matches, so it still counts as a change.
                if (ReadIfThere(setFile) == sourceBytes[slot.field]) f[slot.field].clear();  // nothing to copy
                else same = false;
            }
            if (same) return Outcome::Unchanged;
            if (dryRun) return Outcome::Changed;
            const std::optional<SavePlan> plan = PlanSave(SaveRequest{places.configDir, places.templateDir, f, *stored, false});
            if (!plan) throw ChangeError(nameOf("name") + ": the tunnel name is empty");
            ExecuteSave(*plan);
            return Outcome::Changed;
        }
        if (dryRun) return Outcome::Created;
        const std::optional<SavePlan> plan = PlanSave(SaveRequest{places.configDir, places.templateDir, f, {}, true});
        if (!plan) throw ChangeError(nameOf("name") + ": the tunnel name is empty");
        // The adapter is provisioned before the files are saved, and only when the plan asks for
        // it and the entry did not give adapter "false".
        if (plan->provisionAdapter && wanted.adapter)
            ProvisionAdapter(dialogs, places.clientDir, places.configDir, plan->name, DriverWait::WaitForInstaller);
        ExecuteSave(*plan);
        return Outcome::Created;
    } catch (const ChangeError&) {
        throw;
    } catch (const std::exception& e) {
        throw ChangeError(e.what());
    }
}

// ---- IPsec

void CheckIpsecTyped(const ipsec::Section& s, const FieldNamer& nameOf) {
    // Each entry pairs a field with its option name and its typing limit; a limit of 0, as for
    // ca-certificate, means only the line-break check applies.
    const std::pair<const std::string*, std::pair<const char*, int>> fields[] = {
        {&s.name, {"name", ipsec::kNameTypingLimit}},
        {&s.ipAddress, {"ip", ipsec::kIpAddressTypingLimit}},
        {&s.remoteSubnet, {"remote-subnet", ipsec::kRemoteSubnetTypingLimit}},
        {&s.caCertificate, {"ca-certificate", 0}},
        {&s.rekeying, {"rekey", ipsec::kRekeyingTypingLimit}},
        {&s.mac, {"mac", ipsec::kMacTypingLimit}}};
    for (const auto& [value, limit] : fields) {
        RequireOneLine(*value, nameOf(limit.first));
        if (limit.second > 0 && Characters(*value) > static_cast<std::size_t>(limit.second))
            throw ChangeError(nameOf(limit.first) + ": at most " + std::to_string(limit.second) + " characters");
    }
    if (s.name.empty()) throw ChangeError(nameOf("name") + ": the tunnel name is empty");
}

// A missing ipsec.conf reads as empty, so the section is Created. A present section is compared by
// replacing it in memory and checking for identical bytes. dryRun skips only the writes.
Outcome MakeIpsec(const Places& places, const ipsec::Section& s, const FieldNamer& nameOf, bool dryRun) {
    CheckIpsecTyped(s, nameOf);
    try {
        ipsec::ValidateSection(s);
        const std::string conf = ipsec::IpsecConfPath(places.clientDir);
        const std::string bytes = ReadIfThere(conf).value_or(std::string());
        if (!ipsec::HasSectionLine(SplitLines(bytes), s.name)) {
            if (!dryRun) ipsec::AppendSection(places.clientDir, s);
            return Outcome::Created;
        }
        if (ipsec::ReplaceSectionInPlaceBytes(bytes, s) == bytes) return Outcome::Unchanged;
        if (!dryRun) ipsec::ReplaceSectionInPlace(places.clientDir, s);
        return Outcome::Changed;
    } catch (const CodePageError&) {
        // Only the key can still hold one here: name the field, never its content.
        throw ChangeError(nameOf("psk-file") + ": the preshared key holds a line break");
    } catch (const std::exception& e) {
        throw ChangeError(e.what());
    }
}

// ---- secrets and files

void Wipe(std::string& s) {
    // Writing through a volatile pointer keeps the zeroing stores from being dropped as dead
    // stores before clear().
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// With no line end, find_first_of gives npos and the whole text is the line. "abc\r\ndef" gives
// "abc", and the whole original text, later lines included, is wiped.
std::string TakeFirstLine(std::string& text) {
    const auto end = text.find_first_of("\r\n");
    std::string line = text.substr(0, end);
    Wipe(text);
    return line;
}

// Only outside Windows is the file checked: it must exist, be a regular file, and have no group or
// other bits. Mode 0640 & 077 = 040, so it is refused, while 0600 passes.
std::string ReadSecretFile(const std::string& file, const std::string& shown) {
#ifndef _WIN32
    struct stat st {};
    const std::filesystem::path native = platform::NativePath(file);
    if (::stat(native.c_str(), &st) != 0) throw ChangeError(shown + ": the file does not exist");
    if (!S_ISREG(st.st_mode)) throw ChangeError(shown + ": not a file");
    if ((st.st_mode & 077) != 0)
        throw ChangeError(shown + ": the file can be read or written by others; make it its owner's only (chmod 600)");
#endif
    std::string raw;
    try {
        raw = platform::ReadFileBytes(file);
    } catch (const FileError& e) {
        throw ChangeError(shown + ": " + e.what());
    }
    return TakeFirstLine(raw);
}

// On Windows a leading "\" or "/" or a drive colon ("C:...") counts as absolute. Folder "D:\docs"
// with "k\ca.crt" gives "D:\docs\k\ca.crt"; an empty folder leaves the name as given.
std::string FileInFolder(const std::string& folder, const std::string& given) {
#ifdef _WIN32
    const bool absolute = given.starts_with("\\") || given.starts_with("/") ||
                          (given.size() >= 2 && given[1] == ':');
    return absolute || folder.empty() ? given : folder + "\\" + given;
#else
    return given.starts_with("/") || folder.empty() ? given : folder + "/" + given;
#endif
}

// ---- apply

namespace {

// The document's values of an SSL/TLS entry as a wanted tunnel.
SslTlsWanted SslTlsFromDocument(const DeclaredTunnel& t, const std::string& folder) {
    // Option names become document keys by swapping '-' for '_' ("remote-port" becomes
    // "remote_port").
    SslTlsWanted w;
    w.fields[kName] = CleanTunnelName(t.name);
    w.fields[kTunnelType] = t.value("type");
    w.given[kName] = w.given[kTunnelType] = true;
    for (const SslTlsOption& o : kSslTlsOptions) {
        std::string key = o.option;
        std::replace(key.begin(), key.end(), '-', '_');
        if (!t.has(key)) continue;
        // Fields from kCaSource through kDhSource are file names: they must not be empty and are
        // resolved against the document's folder.
        const bool file = o.field >= kCaSource && o.field <= kDhSource;
        const std::string value = t.value(key);
        if (file && value.empty()) throw ChangeError(DocumentName(o.option) + ": the file name is empty");
        w.fields[o.field] = file ? FileInFolder(folder, value) : value;
        w.given[o.field] = true;
    }
    if (!t.has("type")) throw ChangeError("\"type\" is missing");
    // The default port applies only when remote_port is absent, not when it is given empty; the
    // adapter is on unless the value is exactly "false".
    w.defaultPort = !t.has("remote_port");
    w.adapter = t.value("adapter") != "false";
    return w;
}

// Returns the lower-cased value, so later comparisons need no case handling. The error quotes the
// value as written and lists the choices, e.g. "none of: x509, psk".
std::optional<std::string> Choice(const DeclaredTunnel& t, const char* field, std::initializer_list<const char*> choices) {
    if (!t.has(field)) return std::nullopt;
    const std::string value = Lower(t.value(field));
    for (const char* c : choices)
        if (value == c) return value;
    std::string all;
    for (const char* c : choices) all += std::string(all.empty() ? "" : ", ") + c;
    throw ChangeError(std::string("\"") + field + "\": \"" + t.value(field) + "\" is none of: " + all);
}

// The document's values of an IPsec entry as a section; the editor's defaults for
// what it leaves out. The key is read from its file last.
ipsec::Section IpsecFromDocument(const DeclaredTunnel& t, const std::string& folder) {
    ipsec::Section s;
    const std::optional<std::string> auth = Choice(t, "auth", {"x509", "psk"});
    if (!auth) throw ChangeError("\"auth\" is missing");
    for (const char* required : {"ip", "remote_subnet"})
        if (!t.has(required)) throw ChangeError(std::string("\"") + required + "\" is missing");
    // Fields that belong to the other auth kind are refused rather than ignored.
    s.kind = *auth == "x509" ? ipsec::TunnelKind::X509 : ipsec::TunnelKind::PresharedKey;
    s.name = CleanTunnelName(t.name);
    s.ipAddress = t.value("ip");
    s.remoteSubnet = t.value("remote_subnet");
    if (s.kind == ipsec::TunnelKind::X509) {
        if (t.has("psk_file")) throw ChangeError("\"psk_file\" is for \"auth\": \"psk\"");
        s.caCertificate = t.value("ca_certificate");
        s.mac = t.value("mac");
        s.rekeying = t.value("rekey");
        if (auto m = Choice(t, "authmode", {"md5", "sha"}))
            s.authMode = *m == "md5" ? ipsec::AuthMode::MD5 : ipsec::AuthMode::SHA;
    } else {
        for (const char* x509Only : {"ca_certificate", "mac", "rekey", "authmode"})
            if (t.has(x509Only)) throw ChangeError(std::string("\"") + x509Only + "\" is for \"auth\": \"x509\"");
        if (!t.has("psk_file")) throw ChangeError("a psk tunnel needs \"psk_file\"");
    }
    // Defaults when absent: network "auto" and pfs "yes".
    const std::string network = Choice(t, "network", {"lan", "ras", "auto"}).value_or("auto");
    s.network = network == "lan" ? ipsec::Network::Lan : network == "ras" ? ipsec::Network::Ras : ipsec::Network::Auto;
    s.pfs = Choice(t, "pfs", {"yes", "no"}).value_or("yes") == "yes" ? ipsec::Pfs::Yes : ipsec::Pfs::No;
    // The typed checks run before the key file is opened, so a refused entry never reads its
    // secret.
    CheckIpsecTyped(s, DocumentName);
    if (s.kind == ipsec::TunnelKind::PresharedKey) {
        const std::string file = FileInFolder(folder, t.value("psk_file"));
        s.presharedKey = ReadSecretFile(file, "\"psk_file\" " + t.value("psk_file"));
        if (s.presharedKey.empty()) throw ChangeError("\"psk_file\": the preshared key is empty (the file's first line)");
    }
    return s;
}

}  // namespace

void ApplyDocument(gui::Dialogs& dialogs, const Places& places, const TunnelDocument& document,
                   const ApplyOptions& options, const std::function<void(const ApplyLine&)>& report) {
    // SSL/TLS names are folded because they are file names; IPsec names are compared exactly.
    std::set<std::string> namedSslTls, namedIpsec;  // SSL/TLS in lower case: file names
    // The stored SSL/TLS tunnels, from one listing: many tunnels need no listing each.
    std::map<std::string, std::string> storedSslTls;  // lower case -> as stored
    // One listing of the folder serves every entry through this folded-name map.
    for (const std::string& n : SslTlsTunnelNames(places.configDir)) storedSslTls.emplace(platform::FoldName(n), n);
    for (const DeclaredTunnel& t : document.tunnels) {
        // An entry whose kind could not be read still protects its name from --prune:
        // a typo in "kind" must not remove the tunnel it means.
        const std::string cleaned = CleanTunnelName(t.name);
        // An unknown kind falls into both sets, so --prune removes neither tunnel of that name.
        if (t.kind != "ipsec") namedSslTls.insert(platform::FoldName(cleaned));
        if (t.kind != "ssltls") namedIpsec.insert(cleaned);
    }
    for (const DeclaredTunnel& t : document.tunnels) {
        ApplyLine line{t.kind, CleanTunnelName(t.name), {}, {}};
        try {
            // An entry the document parser already rejected is reported as failed with the
            // parser's text.
            if (!t.error.empty()) throw ChangeError(t.error);
            if (t.kind == "ssltls") {
                SslTlsWanted wanted = SslTlsFromDocument(t, options.documentFolder);
                wanted.storedNameKnown = true;
                // A listed name counts as stored only when its tunnel file exists; otherwise
                // storedName stays empty and the tunnel is created.
                if (auto it = storedSslTls.find(platform::FoldName(line.name)); it != storedSslTls.end()) {
                    // Listed: a file whose name holds ".ovpn"; the tunnel is its name + ".ovpn".
                    if (SingleFileExists(TunnelFilePath(places.configDir, it->second))) wanted.storedName = it->second;
                }
                // The reported name is the stored spelling when one was found.
                line.name = wanted.storedName.value_or(line.name);
                line.result = OutcomeWord(MakeSslTls(dialogs, places, wanted, DocumentName, options.dryRun),
                                          options.dryRun);
            } else {
                // Every entry with no error whose kind is not "ssltls" is taken here as IPsec.
                ipsec::Section s = IpsecFromDocument(t, options.documentFolder);
                // The destructor wipes the key on a normal return and when MakeIpsec throws.
                struct WipeKey {
                    std::string& key;
                    ~WipeKey() { Wipe(key); }
                } wipe{s.presharedKey};
                line.result = OutcomeWord(MakeIpsec(places, s, DocumentName, options.dryRun), options.dryRun);
            }
        } catch (const std::exception& e) {
            line.result = "failed";
            line.error = e.what();
        }
        // Every entry gets exactly one line, whether it succeeded or failed.
        report(line);
    }
    if (!options.prune) return;

    // Only what this program could have made is removed: names it would keep as they
    // are ("conn %default" and other hand-written blocks of ipsec.conf stay).
    auto removable = [](const std::string& n) { return !n.empty() && CleanTunnelName(n) == n; };
    std::set<std::string> done;
    for (const std::string& n : SslTlsTunnelNames(places.configDir)) {
        const std::string folded = platform::FoldName(n);
        // `done` holds folded names, so two listings that differ only in case are removed and
        // reported once.
        if (!removable(n) || namedSslTls.count(folded) || !done.insert(folded).second) continue;
        if (!TunnelExists(places.configDir, n)) continue;
        ApplyLine line{"ssltls", n, OutcomeWord(Outcome::Removed, options.dryRun), {}};
        try {
            if (!options.dryRun) DeleteTunnel(places.configDir, n);
        } catch (const std::exception& e) {
            line.result = "failed";
            line.error = e.what();
        }
        report(line);
    }
    // If ipsec.conf cannot be read, one failed line is reported and no IPsec section is removed.
    std::optional<std::vector<std::string>> ipsecNames;
    try {
        ipsecNames = ReadIpsecTunnelNames(places.clientDir);
    } catch (const std::exception& e) {
        report(ApplyLine{"ipsec", "", "failed", e.what()});
        return;
    }
    done.clear();
    // nullopt, for a file of fewer than two lines, removes nothing.
    for (const std::string& n : ipsecNames.value_or(std::vector<std::string>{})) {
        if (!removable(n) || namedIpsec.count(n) || !done.insert(n).second) continue;
        ApplyLine line{"ipsec", n, OutcomeWord(Outcome::Removed, options.dryRun), {}};
        try {
            if (!options.dryRun) ipsec::RemoveTunnelSection(places.clientDir, n);
        } catch (const std::exception& e) {
            line.result = "failed";
            line.error = e.what();
        }
        report(line);
    }
}

}  // namespace vvc::apply
