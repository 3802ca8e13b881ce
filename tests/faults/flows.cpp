/*
 * Builds the flows the fault tests break and the snapshot tools they judge them with. Each Flow
 * pairs a setup, which lays starting files below drive C (a template, certificate sources, stored
 * tunnels, an ipsec.conf, archives), with a run that calls one file-changing operation of the
 * program; AllFlows collects them under unique names. TakeSnapshot walks the flows' root folders
 * into a map from relative path to entry, Restore wipes those roots and rebuilds them from a
 * snapshot, and Difference lists where two snapshots disagree. The sweep calls setup once,
 * snapshots, and then alternates Restore and run for each injected failure.
 */
#include "faults/flows.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <zip.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "client/client_settings.h"
#include "archive/export_tunnels.h"
#include "archive/zip_extract.h"
#include "ipsec/ipsec_conf.h"
#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "ssltls/tunnel_file.h"

namespace fs = std::filesystem;

namespace vvc::faults {

namespace {

// Binary mode keeps CRLF untranslated. A file that cannot be opened gives "", the same as an empty
// file.
std::string ReadNative(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a program path, creating its folders; `mode` as given.
void Put(const std::string& programPath, const std::string& bytes, unsigned mode = 0644) {
    // Program paths are Windows style; NativePath gives the host path the streams open. Creating
    // the folders first lets setups lay files in any order.
    const fs::path p = platform::NativePath(programPath);
    fs::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so chmod below acts
    // on the finished file.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
#ifdef _WIN32
    (void)mode;  // no modes: the folder's rights apply
#else
    ::chmod(p.c_str(), mode);
#endif
}

// Every line ends in CRLF, the last one included: {"a", "", "b"} gives "a\r\n\r\nb\r\n", the same
// bytes JoinLines produces in the text line tests.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The Routed template keeps its bracketed placeholders for the save to fill. Only key.pem is
// owner-only; the other sources take the default 0644.
void LayTemplateAndSources() {
    Put(kTemplateDir + "Routed.ovpn", Crlf({"client", "dev [device]", "remote [ip]", "port [port]", "ca [ca]",
                                          "cert [vpn]", "key [key]", "dh [dh]", "tls-auth [static] 1"}));
    Put("C:\\Certs\\ca.pem", "-----CA-----\n");
    Put("C:\\Certs\\cert.pem", "-----CERT-----\n");
    Put("C:\\Certs\\key.pem", "-----KEY-----\n", 0600);
    Put("C:\\Certs\\dh.pem", "-----DH-----\n");
    Put("C:\\Certs\\ca2.pem", "-----CA 2-----\n");
}

// A stored tunnel as an earlier save left it: the tunnel file and its whole set.
void LayTunnel(const std::string& name, const std::string& address) {
    using namespace ssltls;
    // The tunnel file names its set files as the tunnel name plus a suffix. Every set file is laid
    // 0600, and since snapshots record modes, a change of mode by a flow shows up in the
    // comparison.
    Put(TunnelFilePath(kConfigDir, name), Crlf({"# Tunnel type: Routed", "client", "dev tun", "remote " + address,
                                           "port 1194", "ca " + name + "_CA.pem", "cert " + name + "_Publickey.pem",
                                           "key " + name + "_Privatekey.pem", "dh " + name + "_DH1024.pem"}));
    Put(SetFilePath(kConfigDir, name, kCaSuffix), "-----CA of " + name + "-----\n", 0600);
    Put(SetFilePath(kConfigDir, name, kPublicKeySuffix), "-----CERT of " + name + "-----\n", 0600);
    Put(SetFilePath(kConfigDir, name, kPrivateKeySuffix), "-----KEY of " + name + "-----\n", 0600);
    Put(SetFilePath(kConfigDir, name, kDhSuffix), "-----DH of " + name + "-----\n", 0600);
    Put(SetFilePath(kConfigDir, name, kStaticKeySuffix), "-----STATIC of " + name + "-----\n", 0600);
}

// This is the starting folder of every SSL/TLS flow, both export flows and the import: two stored
// tunnels, a certificate list naming only Home's CA, and Lab.ovpn in a subfolder, so that the
// snapshots also cover a nested folder.
void LayConfigFolder() {
    LayTemplateAndSources();
    LayTunnel("Office", "192.0.2.1");
    LayTunnel("Home", "192.0.2.2");
    Put(ssltls::CertListPath(kConfigDir), "C:\\Program Files\\OpenVPN\\config\\Home_CA.pem\r\n");
    Put(kConfigDir + "sub\\Lab.ovpn", Crlf({"# Tunnel type: Routed", "remote 192.0.2.9"}));
}

// Port 1194 and type Routed are shared by every save flow; the type is the same word as the
// template laid as Routed.ovpn. Callers add source paths as they need them.
ssltls::TunnelFields Fields(const std::string& name, const std::string& address) {
    ssltls::TunnelFields f;
    f[ssltls::kName] = name;
    f[ssltls::kRemoteAddress] = address;
    f[ssltls::kRemotePort] = "1194";
    f[ssltls::kTunnelType] = "Routed";
    return f;
}

// An empty plan means the setup does not produce a save. It is raised as logic_error, not
// FileError, so a clean run fails its ASSERT_NO_THROW and a failed run is reported as "not a
// FileError".
void Save(const ssltls::SaveRequest& request) {
    auto plan = ssltls::PlanSave(request);
    if (!plan) throw std::logic_error("nothing to save");
    ssltls::ExecuteSave(*plan);
}

// Only the name, address and key vary. IpsecReplace can therefore rewrite bravo's address and key
// while its other settings stay as they are.
ipsec::Section IpsecSection(const std::string& name, const std::string& address, const std::string& key) {
    ipsec::Section s;
    s.kind = ipsec::TunnelKind::PresharedKey;
    s.name = name;
    s.ipAddress = address;
    s.remoteSubnet = "10.1.0.0/16";
    s.presharedKey = key;
    s.network = ipsec::Network::Lan;
    s.pfs = ipsec::Pfs::Yes;
    return s;
}

// The three sections sit between a leading block (a comment and config setup) and a trailing "#
// end" line, so bravo has a section on each side and there is text outside any section. The file
// is laid 0600.
void LayIpsecConf() {
    std::vector<std::string> lines = {"# managed by the client", "config setup", " plutodebug=none", ""};
    for (const char* name : {"alpha", "bravo", "charlie"}) {
        auto section = ipsec::SectionLines(IpsecSection(name, "198.51.100.1", std::string("key-") + name));
        lines.insert(lines.end(), section.begin(), section.end());
    }
    lines.push_back("# end");
    Put(ipsec::IpsecConfPath(kClientDir), Crlf(lines), 0600);
}

// Builds an archive of (name, data) entries with fixed times.
void LayArchive(const std::string& programPath, const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path p = platform::NativePath(programPath);
    fs::create_directories(p.parent_path());
    int error = 0;
    const std::u8string name8 = p.u8string();  // libzip takes UTF-8 names on Windows
    // ZIP_TRUNCATE replaces any archive already at the path, so repeated setups start from the
    // same archive.
    zip_t* z = zip_open(std::string(name8.begin(), name8.end()).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open failed");
    for (const auto& [name, data] : entries) {
        // With freep 0, libzip neither copies nor frees these bytes. It reads them only at
        // zip_close below, while `entries` still holds them.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t at = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (at < 0) throw std::runtime_error("zip_file_add failed");
        // A fixed Unix time instead of the current one gives the same archive bytes on every
        // setup, which keeps snapshots of repeated runs equal.
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(at), 1700000000, 0);
    }
    // The archive is written to disk only here; until then nothing exists at the path.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
}

// The empty file name tells the sweep not to look for a file name inside the message. It still
// requires a backslash or slash in the message.
void Throw(const std::string& message) { throw FileError("", message); }

}  // namespace

namespace {

// The folders the flows touch. On Linux the whole drive C of the prefix; on Windows
// drive C is the machine's own, so only the flows' folders on it.
std::vector<fs::path> Roots([[maybe_unused]] const fs::path& driveC) {
#ifdef _WIN32
    std::vector<fs::path> roots;
    for (const std::string& folder : {kClientDir, std::string("C:\\Certs"), kExportPath, std::string("C:\\Incoming")})
        roots.push_back(platform::NativePath(folder));
    return roots;
#else
    return {driveC};
#endif
}

void Look(const fs::path& path, const fs::path& driveC, Snapshot& s) {
    // The folder lock's file is made by the first write and stays: no state of the tunnels.
    if (path.filename().string() == platform::kFolderLockName) return;
    std::error_code ec;
    Entry e;
#ifdef _WIN32
    const fs::file_status st = fs::symlink_status(path, ec);
    // A path that vanished between being listed and being looked at is left out of the snapshot.
    if (ec) return;
    e.folder = fs::is_directory(st);
    const bool link = fs::is_symlink(st);
#else
    struct stat st;
    // lstat and symlink_status look at a link itself, so a link is recorded as "<link>" and its
    // target's bytes are not read.
    if (::lstat(path.c_str(), &st) != 0) return;
    e.folder = S_ISDIR(st.st_mode);
    // The mask 07777 keeps the permission bits and the setuid, setgid and sticky bits, and drops
    // the file type. On Windows the mode stays 0.
    e.mode = st.st_mode & 07777;
    const bool link = S_ISLNK(st.st_mode);
#endif
    // The time is read only for Restore to put back; Entry's == ignores it.
    e.time = fs::last_write_time(path, ec);
    if (link) e.bytes = "<link>";
    else if (!e.folder) e.bytes = ReadNative(path);
    s[fs::relative(path, driveC).generic_string()] = std::move(e);
}

}  // namespace

Snapshot TakeSnapshot(const fs::path& driveC) {
    Snapshot s;
    std::error_code ec;
    for (const fs::path& root : Roots(driveC)) {
        // On Windows each root is recorded itself, so a root that a run creates (C:\Export in
        // ExportNewFolder) shows up as a difference. On Linux the root is drive C itself and is
        // skipped.
        if (root != driveC) Look(root, driveC, s);
        // The error_code form means a missing root ends this loop at once instead of throwing; ec
        // is cleared before the next root.
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            Look(it->path(), driveC, s);
        ec.clear();
    }
    return s;
}

void Restore(const fs::path& driveC, const Snapshot& snapshot) {
    std::error_code ec;
    for (const fs::path& root : Roots(driveC)) {
        // Restoring clears the folder first: never a whole drive.
        if (root.relative_path().empty()) throw std::logic_error("refusing to clear the drive " + root.string());
#ifndef _WIN32
        // Folders may have lost their write bit; give it back before clearing.
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
#endif
        // With the error_code form, a root that does not exist is not an error.
        fs::remove_all(root, ec);
        ec.clear();
    }
    // Drive C is created again because on Linux it is the root just removed.
    fs::create_directories(driveC);
    for (const auto& [rel, e] : snapshot) {  // a folder sorts before what it holds
        const fs::path p = driveC / rel;
        if (e.folder) {
            fs::create_directories(p);
        } else {
            fs::create_directories(p.parent_path());
            // Parent folders are created for each file, even though the folder's own entry, which
            // sorts earlier, already made them.
            std::ofstream(p, std::ios::binary | std::ios::trunc) << e.bytes;
        }
    }
    // Modes and times last, deepest first, so folders stay writable while filling.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        // Each folder's time is set after everything inside it has been written, so those writes
        // do not move it again.
        const fs::path p = driveC / it->first;
#ifndef _WIN32
        ::chmod(p.c_str(), it->second.mode);
#endif
        fs::last_write_time(p, it->second.time, ec);
    }
}

// Entries are matched by key. Only folder flag, bytes and mode count; a difference shows the mode
// in octal and the byte counts, not the content. For example, expected {a: 5 bytes} against actual
// {a: 6 bytes, b} gives "differs: a (…, 5 -> 6 bytes)" and then "extra: b".
std::string Difference(const Snapshot& expected, const Snapshot& actual) {
    std::string out;
    for (const auto& [rel, e] : expected) {
        auto it = actual.find(rel);
        if (it == actual.end()) out += "  missing: " + rel + "\n";
        else if (!(it->second == e)) {
            std::ostringstream line;
            line << "  differs: " << rel << " (mode " << std::oct << e.mode << " -> " << it->second.mode << std::dec
                 << ", " << e.bytes.size() << " -> " << it->second.bytes.size() << " bytes)\n";
            out += line.str();
        }
    }
    for (const auto& [rel, e] : actual)
        if (!expected.count(rel)) out += "  extra: " + rel + "\n";
    return out;
}

std::vector<Flow> AllFlows() {
    using namespace ssltls;
    std::vector<Flow> flows;

    flows.push_back({"SslTlsSaveNew", LayConfigFolder, [] {
                         // Branch is not among the stored tunnels; the request gives all four
                         // certificate sources from C:\Certs.
                         TunnelFields f = Fields("Branch", "203.0.113.7");
                         f[kCaSource] = "C:\\Certs\\ca.pem";
                         f[kPublicKeySource] = "C:\\Certs\\cert.pem";
                         f[kPrivateKeySource] = "C:\\Certs\\key.pem";
                         f[kDhSource] = "C:\\Certs\\dh.pem";
                         Save({kConfigDir, kTemplateDir, f, "", true});
                     }});
    flows.push_back({"SslTlsSaveChanges", LayConfigFolder, [] {
                         TunnelFields f = Fields("Office", "203.0.113.8");
                         f[kCaSource] = "C:\\Certs\\ca2.pem";
                         // The private key's source is Office's own stored key file, so the save
                         // reads from the folder it writes into.
                         f[kPrivateKeySource] = SetFilePath(kConfigDir, "Office", kPrivateKeySuffix);
                         Save({kConfigDir, kTemplateDir, f, "Office", false});
                     }});
    flows.push_back({"SslTlsOverwrite", LayConfigFolder, [] {
                         // A new tunnel saved under a stored tunnel's name, answered Yes.
                         TunnelFields f = Fields("Home", "203.0.113.9");
                         f[kCaSource] = "C:\\Certs\\ca.pem";
                         Save({kConfigDir, kTemplateDir, f, "", true});
                     }});
    flows.push_back({"SslTlsRename", LayConfigFolder, [] {
                         // Only fields are given, with no certificate sources.
                         Save({kConfigDir, kTemplateDir, Fields("Branch", "192.0.2.1"), "Office", false});
                     }});
    // Renaming onto another stored tunnel, answered Yes: the renamed set files replace
    // the other tunnel's in one step each.
    flows.push_back({"SslTlsRenameOntoAnother", LayConfigFolder,
                     [] { Save({kConfigDir, kTemplateDir, Fields("Home", "192.0.2.1"), "Office", false}); }});
    flows.push_back({"SslTlsDelete", LayConfigFolder, [] { DeleteTunnel(kConfigDir, "Office"); }});

    // bravo is the middle one of the three sections laid by LayIpsecConf.
    flows.push_back({"IpsecRemove", LayIpsecConf, [] { ipsec::RemoveTunnelSection(kClientDir, "bravo"); }});
    flows.push_back({"IpsecReplace", LayIpsecConf,
                     [] { ipsec::ReplaceSection(kClientDir, IpsecSection("bravo", "198.51.100.77", "new-key")); }});
    flows.push_back({"IpsecAppend", LayIpsecConf,
                     [] { ipsec::AppendSection(kClientDir, IpsecSection("delta", "198.51.100.4", "key-delta")); }});

    // The setup writes the SslTlsOnly form and the run writes Both, so the states before and after
    // differ, as the sweep's ASSERT_NE requires.
    flows.push_back({"ClientSettingsSave",
                     [] { Put(ClientSettingsPath(kClientDir), ClientSettingsBytes(ClientSettingsForm::SslTlsOnly)); },
                     [] { WriteClientSettings(ClientSettingsPath(kClientDir), ClientSettingsForm::Both); }});

    flows.push_back({"Export",
                     [] {
                         LayConfigFolder();
                         // An archive is already at the export path before the run.
                         // ExportNewFolder below has no C:\Export at all.
                         LayArchive(kExportPath + archive::kExportArchiveName, {{"Stale.ovpn", "stale"}});
                     },
                     [] {
                         archive::ZipBuilder zip;
                         const archive::ExportResult r = archive::ExportTunnels(zip, kExportPath, kConfigDir, false, false);
                         if (!r.success) Throw(r.message);
                     }});
    flows.push_back({"ExportNewFolder", LayConfigFolder, [] {
                         archive::ZipBuilder zip;
                         const archive::ExportResult r = archive::ExportTunnels(zip, kExportPath, kConfigDir, false, false);
                         if (!r.success) Throw(r.message);
                     }});
    flows.push_back({"Import",
                     [] {
                         LayConfigFolder();
                         // Office.ovpn and Office_CA.pem collide with the stored Office tunnel,
                         // Remote is new, and Deep.ovpn sits in nested folders inside the archive.
                         LayArchive(kImportArchive, {{"Office.ovpn", "imported office\r\n"},
                                                     {"Office_CA.pem", "imported CA\n"},
                                                     {"Remote.ovpn", "imported remote\r\n"},
                                                     {"Remote_CA.pem", "imported remote CA\n"},
                                                     {"far/away/Deep.ovpn", "imported deep\r\n"}});
                     },
                     [] {
                         archive::ExtractHandler handler;
                         // Every overwrite question is answered Replace, so the run needs no user.
                         handler.overwrite = [](const std::string&) { return archive::OverwriteAnswer::Replace; };
                         const archive::ExtractResult r = archive::ExtractArchive(kImportArchive, kConfigDir, handler);
                         if (!r.ok()) Throw(r.message);
                     }});
    return flows;
}

}  // namespace vvc::faults
