// The benchmarks: each of our figures against a peer measured in the same run on
// the same data, printed as one Markdown table.
//
//   vvc_bench [--client <varnook-client>] [--empty <empty_window>] [--work <folder>]
//
// Times are medians of several runs (wall clock); `--only apply` times apply alone. The work folder (default: the
// temporary folder) receives the data; it is removed at the end.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "client/client_settings.h"
#include "client/install_paths.h"
#include "client/sample_installation.h"
#include "client/tunnel_list.h"
#include "apply/tunnel_changes.h"
#include "apply/tunnel_document.h"
#include "archive/export_tunnels.h"
#include "archive/zip_extract.h"
#include "common/text_lines.h"
#include "gui/dialogs.h"
#include "ipsec/ipsec_conf.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern char** environ;

namespace {

const std::string kClientDir = "C:\\Program Files\\OpenVPN";
const std::string kConfigDir = kClientDir + "\\config\\";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double MedianOf(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Median of `runs` timings of `work`; `prepare` runs untimed before each.
double Median(int runs, const std::function<void()>& work, const std::function<void()>& prepare = {}) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        if (prepare) prepare();
        const auto start = Clock::now();
        work();
        t.push_back(Seconds(Clock::now() - start));
    }
    return MedianOf(std::move(t));
}

// Runs a program and waits for it; false when it did not end with 0.
bool Run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
         const std::string& cwd = {}, bool discardOutput = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> a, ev;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) ev.push_back(const_cast<char*>(s.c_str()));
    ev.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (discardOutput) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, a[0], &actions, nullptr, a.data(), ev.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MustRun(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, const std::string& cwd = {},
            bool discardOutput = false) {
    if (!Run(argv, env, cwd, discardOutput)) {
        std::cerr << "failed: " << argv[0] << "\n";
        std::exit(1);
    }
}

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A file as it lies on a disk before the work starts: written and flushed, so no
// write-back of it is still pending when ours or the peer's flush is timed.
void WriteFlushed(const fs::path& p, const std::string& bytes) {
    Write(p, bytes);
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        std::cerr << "cannot flush " << p << "\n";
        std::exit(1);
    }
    ::close(fd);
}

// Flushes the file system holding `folder` (files made or removed by a preparation).
void SyncFolder(const fs::path& folder) { MustRun({"sync", "-f", folder.string()}); }

std::string Crlf(const std::vector<std::string>& lines) { return vvc::JoinLines(lines); }

fs::path Native(const fs::path& prefix, const std::string& programPath) {
    // Only the program paths below C:\ used here.
    std::string rel = programPath.substr(3);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return prefix / "drive_c" / rel;
}

std::string TunnelText(int i) {
    return Crlf({"# Tunnel type: Client", "client", "dev tun", "proto udp", "remote 192.0.2." + std::to_string(i % 250) + " 1194",
                 "ca T" + std::to_string(i) + "_CA.pem", "cert T" + std::to_string(i) + "_Publickey.pem",
                 "key T" + std::to_string(i) + "_Privatekey.pem", "verb 3"});
}

std::string Sections(int count, int from = 0) {
    std::string out = Crlf({"# ipsec.conf", "config setup", " plutodebug=none", ""});
    for (int i = from; i < from + count; ++i) {
        vvc::ipsec::Section s;
        s.kind = i % 2 ? vvc::ipsec::TunnelKind::X509 : vvc::ipsec::TunnelKind::PresharedKey;
        s.name = "ipsec" + std::to_string(i);
        s.ipAddress = "198.51.100." + std::to_string(i % 250);
        s.remoteSubnet = "10." + std::to_string(i % 250) + ".0.0/16";
        s.caCertificate = "ca" + std::to_string(i) + ".pem";
        s.rekeying = "yes";
        s.mac = "00-11-22-33-44-55";
        s.presharedKey = "secret-" + std::to_string(i);
        s.network = vvc::ipsec::Network::Lan;
        s.authMode = vvc::ipsec::AuthMode::SHA;
        s.pfs = vvc::ipsec::Pfs::Yes;
        out += Crlf(vvc::ipsec::SectionLines(s));
    }
    return out;
}

// Lays `count` tunnel files and an ipsec.conf of `count` sections into the prefix.
void LayTunnels(const fs::path& prefix, int count) {
    const fs::path config = Native(prefix, kConfigDir);
    fs::remove_all(config);
    fs::create_directories(config);
    for (int i = 0; i < count; ++i) Write(config / ("T" + std::to_string(i) + ".ovpn"), TunnelText(i));
    Write(Native(prefix, vvc::ipsec::IpsecConfPath(kClientDir)), Sections(count));
}

// The peer of the list: the least the same work needs, written plainly: read the
// folder, keep the names holding ".ovpn", read ipsec.conf and keep its start lines.
std::size_t BareList(const fs::path& prefix) {
    std::vector<std::string> list;
    DIR* d = opendir(Native(prefix, kConfigDir).c_str());
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name[0] != '.' && name.find(".ovpn") != std::string::npos) list.push_back(name.substr(0, name.find('.')));
    }
    closedir(d);
    std::ifstream in(Native(prefix, vvc::ipsec::IpsecConfPath(kClientDir)), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("conn ", 0) == 0) list.push_back(line.substr(5, line.size() - 6));
    std::sort(list.begin(), list.end());
    return list.size();
}

struct Row {
    std::string what, data;
    double ours = 0, peer = 0;
    std::string peerName, goal;
    bool met = true;
    bool factor = false;  // ours and peer are growth factors, not times
};

std::string Ms(double s) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(s < 0.01 ? 2 : 1);
    o << s * 1000 << " ms";
    return o.str();
}

std::string Fixed(double v, int digits = 2) {
    std::ostringstream o;
    o.setf(std::ios::fixed);
    o.precision(digits);
    o << v;
    return o.str();
}

// Nobody answers: apply asks nothing of tunnels without an adapter.
class NoDialogs : public vvc::gui::Dialogs {
protected:
    vvc::gui::Answer showMessage(const vvc::gui::MessageRequest& r) override { return vvc::gui::EscapeAnswer(r.buttons); }
    std::optional<std::string> showInput(const vvc::gui::InputRequest&) override { return std::nullopt; }
    std::optional<std::string> showOpenFile(const vvc::gui::OpenFileRequest&) override { return std::nullopt; }
};

// A document of `count` tunnels, half SSL/TLS (three certificate files each), half
// IPsec with a preshared key; its files in `folder`.
std::string FleetDocument(const fs::path& folder, int count) {
    fs::create_directories(folder);
    Write(folder / "ca.pem", "-----BEGIN CERTIFICATE-----\n" + std::string(1200, 'C') + "\n-----END CERTIFICATE-----\n");
    Write(folder / "client.pem", "-----BEGIN CERTIFICATE-----\n" + std::string(1200, 'P') + "\n-----END CERTIFICATE-----\n");
    Write(folder / "client.key", "-----BEGIN PRIVATE KEY-----\n" + std::string(1600, 'K') + "\n-----END PRIVATE KEY-----\n");
    Write(folder / "site.psk", "a preshared key\n");
    fs::permissions(folder / "site.psk", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    std::string doc = "{\"tunnels\": [\n";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0)
            doc += R"({"kind": "ssltls", "name": "Site_)" + n + R"(", "type": "Client", "remote_address": "10.)" +
                   std::to_string(i / 250) + "." + std::to_string(i % 250) +
                   R"(.1", "ca": "ca.pem", "public_key": "client.pem", "private_key": "client.key", "adapter": false})";
        else
            doc += R"({"kind": "ipsec", "name": "Branch_)" + n + R"(", "auth": "psk", "ip": "192.0.2.)" +
                   std::to_string(i % 250) + R"(", "remote_subnet": "10.)" + std::to_string(i % 250) +
                   R"(.0.0/16", "psk_file": "site.psk"})";
        doc += i + 1 < count ? ",\n" : "\n";
    }
    return doc + "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string client, empty, varnook, only;
    fs::path work = fs::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--client") client = argv[i + 1];
        else if (a == "--empty") empty = argv[i + 1];
        else if (a == "--varnook") varnook = argv[i + 1];
        else if (a == "--work") work = argv[i + 1];
        else if (a == "--only") only = argv[i + 1];  // list, removal, archive, apply, start or check (for profiling)
    }
    std::string tmpl = (work / "vvc-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path root = tmpl;
    const fs::path prefix = root / "prefix";
    fs::create_directories(prefix / "drive_c");
    setenv("VARNOOK_PREFIX", prefix.c_str(), 1);
    const std::string cwd = fs::current_path().string();
    std::vector<Row> rows;

    // ---- tunnel list -------------------------------------------------------------
    double listAt[2] = {0, 0}, bareAt[2] = {0, 0};
    int sizes[2] = {1000, 10000};
    for (int k = 0; k < 2 && (only.empty() || only == "list"); ++k) {
        const int n = sizes[k];
        std::cerr << "tunnel list, " << n << " + " << n << "\n";
        LayTunnels(prefix, n);
        std::vector<std::string> list;
        const double ours = Median(15, [&] { vvc::ListTunnels(list, vvc::kKindBoth, kConfigDir, kClientDir); });
        if (list.size() != static_cast<std::size_t>(2 * n)) {
            std::cerr << "the list holds " << list.size() << " entries\n";
            return 1;
        }
        std::size_t bare = 0;
        const double peer = Median(15, [&] { bare = BareList(prefix); });
        listAt[k] = ours;
        bareAt[k] = peer;
        Row r{"Tunnel list (ListTunnels \"Both\")", std::to_string(n) + " .ovpn + " + std::to_string(n) + " sections", ours,
              peer, "plain readdir + line scan", n == 10000 ? "<= 1.2 x" : "", true};
        if (n == 10000) r.met = ours <= 1.2 * peer;
        rows.push_back(r);
    }
    // Linear: the time grows with the data as the plain peer's does (ten times the
    // data; beyond the caches both grow somewhat more than ten times).
    if (listAt[0] > 0) {
        Row r{"Tunnel list growth", "1,000 -> 10,000 of each", listAt[1] / listAt[0], bareAt[1] / bareAt[0],
              "growth of the plain peer", "linear (as the peer)", false, true};
        r.met = r.ours <= 1.3 * r.peer;
        rows.push_back(r);
    }

    // ---- ipsec.conf section removal ---------------------------------------------
    if (only.empty() || only == "removal") {
        double removalAt[2] = {0, 0}, copyAt[2] = {0, 0};
        const int megabytes[2] = {10, 100};
        for (int k = 0; k < 2; ++k) {
            std::cerr << "ipsec.conf removal, " << megabytes[k] << " MB\n";
            fs::remove_all(Native(prefix, kConfigDir));
            int count = 0;
            std::string conf;
            const int step = megabytes[k] * 1000;
            while (conf.size() < static_cast<std::size_t>(megabytes[k]) * 1000 * 1000) conf = Sections(count += step);
            const fs::path file = Native(prefix, vvc::ipsec::IpsecConfPath(kClientDir));
            const std::string victim = "ipsec" + std::to_string(count / 2);
            const int runs = k == 0 ? 7 : 3;
            const double ours = Median(
                runs, [&] { vvc::ipsec::RemoveTunnelSection(kClientDir, victim); }, [&] { WriteFlushed(file, conf); });
            WriteFlushed(file, conf);
            const fs::path copy = root / "copy.conf";
            const double peer = Median(
                runs, [&] { MustRun({"cp", file.string(), copy.string()}); },
                [&] {
                    fs::remove(copy);
                    SyncFolder(root);
                });
            const double peerSync = Median(
                runs, [&] { MustRun({"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", file.string(), copy.string()}); },
                [&] {
                    fs::remove(copy);
                    SyncFolder(root);
                });
            // The same safe replacement done by the shell: the copy flushed, moved over the
            // old file, the folder flushed.
            const fs::path old = root / "old.conf", scratch = root / "scratch.conf";
            const double peerReplace = Median(
                runs,
                [&] {
                    MustRun({"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\" && mv \"$1\" \"$2\" && sync \"$3\"",
                             file.string(), scratch.string(), old.string(), root.string()});
                },
                [&] {
                    WriteFlushed(old, conf);
                    SyncFolder(root);
                });
            fs::remove(copy);
            fs::remove(old);
            removalAt[k] = ours;
            copyAt[k] = peerSync;
            const std::string data = Fixed(conf.size() / 1e6, 1) + " MB, " + std::to_string(count) + " sections";
            rows.push_back({"ipsec.conf section removal", data, ours, peerSync, "cp + sync of the copy", "<= 1.0 x",
                            ours <= peerSync});
            rows.push_back({"ipsec.conf section removal", "the same", ours, peerReplace,
                            "cp + sync, mv over the old file, sync of the folder", "", true});
            rows.push_back({"ipsec.conf section removal", "the same", ours, peer, "cp", "", true});
        }
        Row r{"ipsec.conf removal growth", "10 MB -> 100 MB", removalAt[1] / removalAt[0], copyAt[1] / copyAt[0],
              "growth of cp + sync", "linear (as the peer)", false, true};
        r.met = r.ours <= 1.3 * r.peer;
        rows.push_back(r);
    }

    // ---- export and import --------------------------------------------------------
    if (only.empty() || only == "archive") {
        double importAt[2] = {0, 0}, unzipAt[2] = {0, 0};
        const int fileCounts[2] = {5000, 50000};
        for (int k = 0; k < 2; ++k) {
            const int files = fileCounts[k];
            const std::string many = files == 5000 ? "5,000" : "50,000";
            std::cerr << "export, " << many << " files\n";
            const std::string tree = "C:\\Tree\\";
            const fs::path treeNative = Native(prefix, tree);
            fs::remove_all(treeNative);
            for (int i = 0; i < files; ++i) {
                const fs::path folder = treeNative / ("site" + std::to_string(i % (files / 250)));
                if (i % 2) Write(folder / ("T" + std::to_string(i) + ".ovpn"), TunnelText(i));
                else Write(folder / ("T" + std::to_string(i) + "_CA.pem"),
                           "-----BEGIN CERTIFICATE-----\n" + std::string(900, 'A' + i % 26) + "\n-----END CERTIFICATE-----\n");
            }
            SyncFolder(treeNative);
            const std::string exportPath = "C:\\Out";
            const fs::path archive = Native(prefix, exportPath) / "varnook.zip";
            const int runs = k == 0 ? 5 : 3;
            const double ours = Median(runs, [&] {
                vvc::archive::ZipBuilder zip;
                auto r = vvc::archive::ExportTunnels(zip, exportPath, tree, false, false);
                fs::current_path(cwd);
                if (!r.success) {
                    std::cerr << r.message << "\n";
                    std::exit(1);
                }
            });
            const fs::path peerZip = root / "peer.zip";
            const double peer = Median(
                runs, [&] { MustRun({"zip", "-r", "-q", "-6", peerZip.string(), "."}, {}, treeNative.string()); },
                [&] { fs::remove(peerZip); });
            fs::remove(peerZip);
            if (k == 0)
                rows.push_back({"Export (ExportTunnels)", many + " small files, " + Fixed(fs::file_size(archive) / 1e6, 1) + " MB archive",
                                ours, peer, "zip -r -q -6", "<= 0.8 x", ours <= 0.8 * peer});

            std::cerr << "import, " << many << " files\n";
            const fs::path into = Native(prefix, "C:\\Import");
            // Each run starts on an empty folder with nothing of the last run's still to
            // be written back. The last run's files are moved aside, not deleted: ext4
            // finds inodes for new files slowly among thousands deleted a moment ago
            // (for us and for unzip alike), which no real import meets.
            int aside = 0;
            auto emptyInto = [&] {
                if (fs::exists(into)) fs::rename(into, root / ("aside" + std::to_string(++aside)));
                fs::create_directories(into);
                SyncFolder(root);
            };
            const double oursIn = Median(
                runs,
                [&] {
                    auto r = vvc::archive::ExtractArchive(exportPath + "\\varnook.zip", "C:\\Import", {});
                    if (!r.ok() || r.written.size() != static_cast<std::size_t>(files)) {
                        std::cerr << r.message << "\n";
                        std::exit(1);
                    }
                },
                emptyInto);
            const double peerIn = Median(
                runs, [&] { MustRun({"unzip", "-q", archive.string(), "-d", into.string()}); }, emptyInto);
            // The same with the flush the import does before moving its files into place.
            const double peerInSync = Median(
                runs,
                [&] {
                    MustRun({"sh", "-c", "unzip -q \"$0\" -d \"$1\" && sync -f \"$1\"", archive.string(), into.string()});
                },
                emptyInto);
            fs::remove_all(into);
            for (int i = 1; i <= aside; ++i) fs::remove_all(root / ("aside" + std::to_string(i)));
            fs::remove_all(treeNative);
            importAt[k] = oursIn;
            unzipAt[k] = peerInSync;
            const std::string data = k == 0 ? "the export's archive (5,000 files)" : "50,000 files";
            rows.push_back({"Import (ExtractArchive)", data, oursIn, peerInSync, "unzip -q + sync -f of its file system",
                            "<= 1.0 x", oursIn <= peerInSync});
            rows.push_back({"Import (ExtractArchive)", "the same", oursIn, peerIn, "unzip -q", "<= 1.2 x", oursIn <= 1.2 * peerIn});
        }
        Row r{"Import growth", "5,000 -> 50,000 files", importAt[1] / importAt[0], unzipAt[1] / unzipAt[0],
              "growth of unzip + sync", "linear (as the peer)", false, true};
        r.met = r.ours <= 1.3 * r.peer;
        rows.push_back(r);
    }

    // ---- apply ----------------------------------------------------------------------
    if (only.empty() || only == "apply") {
        std::cerr << "apply, 1,000 tunnels\n";
        const fs::path applyPrefix = root / "apply";
        fs::create_directories(applyPrefix);
        vvc::LaySampleInstallation(applyPrefix, VVC_SAMPLE_SOURCE);
        setenv("VARNOOK_PREFIX", applyPrefix.c_str(), 1);
        const fs::path docFolder = root / "fleet";
        const std::string doc = FleetDocument(docFolder, 1000);
        const vvc::apply::TunnelDocument parsed = vvc::apply::ParseTunnelDocument(doc);
        const vvc::InstallPaths installed = vvc::ReadInstallPaths();
        const vvc::apply::Places places{vvc::ReadClientDir(), installed.configDir, installed.templateDir};
        vvc::apply::ApplyOptions options;
        options.documentFolder = docFolder.string();
        NoDialogs dialogs;
        int counts[2] = {0, 0};  // created, unchanged
        auto applyAll = [&] {
            vvc::apply::ApplyDocument(dialogs, places, parsed, options, [&](const vvc::apply::ApplyLine& l) {
                if (l.result == "created") ++counts[0];
                else if (l.result == "unchanged") ++counts[1];
                else {
                    std::cerr << l.name << ": " << l.result << " " << l.error << "\n";
                    std::exit(1);
                }
            });
        };
        const fs::path config = Native(applyPrefix, kConfigDir);
        const fs::path conf = Native(applyPrefix, vvc::ipsec::IpsecConfPath(kClientDir));
        std::vector<fs::path> kept;  // the sample installation's own files stay
        for (const auto& e : fs::directory_iterator(config)) kept.push_back(e.path().filename());
        auto reset = [&] {
            for (const auto& e : fs::directory_iterator(config))
                if (std::find(kept.begin(), kept.end(), e.path().filename()) == kept.end()) fs::remove(e.path());
            fs::remove(conf);
        };
        const double first = Median(3, applyAll, reset);
        const double second = Median(3, applyAll);
        if (counts[0] != 3000 || counts[1] != 3000) {
            std::cerr << "apply: " << counts[0] << " created, " << counts[1] << " unchanged\n";
            return 1;
        }
        // The peers: the same files written plainly (each whole, once), and read plainly.
        const fs::path plain = root / "plain";
        std::vector<std::pair<fs::path, std::string>> files;
        for (const auto& e : fs::directory_iterator(config))
            if (e.is_regular_file()) files.emplace_back(e.path().filename(), vvc::platform::ReadFileBytes(e.path().string()));
        files.emplace_back("ipsec.conf", vvc::platform::ReadFileBytes(conf.string()));
        const double peerWrite = Median(
            3, [&] { for (const auto& [name, bytes] : files) Write(plain / name, bytes); },
            [&] {
                fs::remove_all(plain);
                fs::create_directories(plain);
            });
        // Each file as a save writes it: whole, flushed to the disk, then renamed into place.
        const double peerFlushed = Median(
            3,
            [&] {
                for (const auto& [name, bytes] : files) {
                    const fs::path temp = plain / (name.string() + ".tmp");
                    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                        ::fsync(fd) != 0 || ::close(fd) != 0) {
                        std::cerr << "cannot write " << temp << "\n";
                        std::exit(1);
                    }
                    fs::rename(temp, plain / name);
                }
            },
            [&] {
                fs::remove_all(plain);
                fs::create_directories(plain);
            });
        std::size_t total = 0;
        const double peerRead = Median(3, [&] {
            for (const auto& [name, bytes] : files) {
                std::ifstream in(plain / name, std::ios::binary);
                total += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()).size();
            }
        });
        rows.push_back({"apply, first run (all created)", "1,000 tunnels: 500 SSL/TLS (3 certificate files each), 500 IPsec",
                        first, peerWrite, "the same files written plainly", "", true});
        rows.push_back({"apply, first run (all created)", "the same", first, peerFlushed,
                        "the same files written, flushed (fsync) and renamed each", "", true});
        rows.push_back({"apply, second run (all unchanged)", "the same document again", second, peerRead,
                        "the same files read plainly", "", true});
        setenv("VARNOOK_PREFIX", prefix.c_str(), 1);
    }

    // ---- start-up -----------------------------------------------------------------
    if (!client.empty() && !empty.empty() && (only.empty() || only == "start")) {
        std::cerr << "start-up, 1,000 tunnels\n";
        const fs::path startPrefix = root / "start";
        fs::create_directories(startPrefix);
        vvc::LaySampleInstallation(startPrefix, VVC_SAMPLE_SOURCE);
        setenv("VARNOOK_PREFIX", startPrefix.c_str(), 1);
        vvc::WriteClientSettings(vvc::ClientSettingsPath(kClientDir), vvc::ClientSettingsForm::Both);
        for (int i = 0; i < 1000; ++i) Write(Native(startPrefix, kConfigDir) / ("T" + std::to_string(i) + ".ovpn"), TunnelText(i));
        const fs::path runtime = root / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        const std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "VARNOOK_EXIT_WHEN_SHOWN=1",
                                              "VARNOOK_PREFIX=" + startPrefix.string(),
                                              "XDG_RUNTIME_DIR=" + runtime.string()};
        Run({client}, env);  // warm the caches of both
        Run({empty}, env);
        Run({empty, "--menu"}, env);
        std::vector<double> ours, peer, peerMenu;
        for (int i = 0; i < 15; ++i) {  // interleaved, so a busy moment hits all three
            ours.push_back(Median(1, [&] { MustRun({client}, env); }));
            peer.push_back(Median(1, [&] { MustRun({empty}, env); }));
            peerMenu.push_back(Median(1, [&] { MustRun({empty, "--menu"}, env); }));
        }
        rows.push_back({"Start until the main window is shown", "1,000 tunnels listed (offscreen)", MedianOf(ours),
                        MedianOf(peerMenu), "empty Qt main window with a menu bar", "<= 1.2 x",
                        MedianOf(ours) <= 1.2 * MedianOf(peerMenu)});
        rows.push_back({"Start until the main window is shown", "the same", MedianOf(ours), MedianOf(peer),
                        "empty Qt main window", "", true});
        setenv("VARNOOK_PREFIX", prefix.c_str(), 1);
    }

    // ---- varnook list -------------------------------------------------------------
    if (!varnook.empty() && (only.empty() || only == "start")) {
        std::cerr << "varnook list, 1,000 tunnels\n";
        const fs::path listPrefix = root / "list";
        fs::create_directories(listPrefix);
        vvc::LaySampleInstallation(listPrefix, VVC_SAMPLE_SOURCE);
        for (int i = 0; i < 1000; ++i) Write(Native(listPrefix, kConfigDir) / ("T" + std::to_string(i) + ".ovpn"), TunnelText(i));
        setenv("VARNOOK_PREFIX", listPrefix.c_str(), 1);  // the children's too (the first one in the environment counts)
        const std::vector<std::string> env;
        const std::string config = Native(listPrefix, kConfigDir).string();
        // Both print the 1,000 names, into /dev/null.
        Run({varnook, "list"}, env, {}, true);  // warm the caches of both
        Run({"ls", config}, env, {}, true);
        std::vector<double> ours, peer;
        for (int i = 0; i < 21; ++i) {
            ours.push_back(Median(1, [&] { MustRun({varnook, "list"}, env, {}, true); }));
            peer.push_back(Median(1, [&] { MustRun({"ls", config}, env, {}, true); }));
        }
        rows.push_back({"varnook list (a process, start to end)", "1,000 .ovpn files", MedianOf(ours), MedianOf(peer),
                        "ls of the same folder", "", true});
        setenv("VARNOOK_PREFIX", prefix.c_str(), 1);
    }

    // ---- varnook check ------------------------------------------------------------
    if (!varnook.empty() && (only.empty() || only == "check")) {
        std::cerr << "varnook check, 1,000 tunnels\n";
        const fs::path checkPrefix = root / "check";
        fs::create_directories(checkPrefix);
        vvc::LaySampleInstallation(checkPrefix, VVC_SAMPLE_SOURCE);
        const fs::path config = Native(checkPrefix, kConfigDir);
        const fs::path pki = VVC_CERTIFICATES_SOURCE;
        const std::string ca = vvc::platform::ReadFileBytes((pki / "ca.pem").string());
        const std::string certificate = vvc::platform::ReadFileBytes((pki / "client.pem").string());
        const std::string key = vvc::platform::ReadFileBytes((pki / "client.key").string());
        std::vector<fs::path> files;
        for (int i = 0; i < 1000; ++i) {
            const std::string name = "T" + std::to_string(i);
            Write(config / (name + ".ovpn"), TunnelText(i));
            for (const auto& [suffix, bytes] :
                 {std::pair{"_CA.pem", &ca}, {"_Publickey.pem", &certificate}, {"_Privatekey.pem", &key}}) {
                files.push_back(config / (name + suffix));
                Write(files.back(), *bytes);
            }
        }
        setenv("VARNOOK_PREFIX", checkPrefix.c_str(), 1);
        const std::vector<std::string> env;
        Run({varnook, "check", "--quiet"}, env, {}, true);  // warm the caches
        std::size_t total = 0;
        std::vector<double> ours, peer;
        for (int i = 0; i < 5; ++i) {
            ours.push_back(Median(1, [&] {
                if (!Run({varnook, "check", "--quiet"}, env, {}, true)) {
                    std::cerr << "varnook check found a problem in the bench's good sets\n";
                    std::exit(1);
                }
            }));
            peer.push_back(Median(1, [&] {
                for (const fs::path& f : files) total += vvc::platform::ReadFileBytes(f.string()).size();
            }));
        }
        rows.push_back({"varnook check (a process, start to end)",
                        "1,000 SSL/TLS tunnels: CA, certificate (EC P-256) and key each", MedianOf(ours), MedianOf(peer),
                        "the same 3,000 files read plainly", "", true});
        setenv("VARNOOK_PREFIX", prefix.c_str(), 1);
    }

    fs::current_path(cwd);
    fs::remove_all(root);

    std::cout << "| What | Data | Ours | Peer | Peer time | Ratio | Goal | Met |\n"
              << "|---|---|---:|---|---:|---:|---|---|\n";
    for (const Row& r : rows)
        std::cout << "| " << r.what << " | " << r.data << " | " << (r.factor ? Fixed(r.ours, 1) + " x" : Ms(r.ours))
                  << " | " << r.peerName << " | "
                  << (r.factor ? Fixed(r.peer, 1) + " x" : Ms(r.peer)) << " | " << Fixed(r.ours / r.peer) << " | " << r.goal
                  << " | "
                  << (r.goal.empty() ? "" : r.met ? "yes" : "**no**") << " |\n";
    return 0;
}
