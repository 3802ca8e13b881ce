// The sample client installation: what laying gives, that laying again keeps the
// user's changes, and that the batch file stand-ins do what the program relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "client/sample_installation.h"
#include "common/registry_helpers.h"
#include "common/text_lines.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "ssltls/tunnel_file.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;
using vvc::RegRoot;

namespace {

const std::string kInst = "C:\\Program Files\\OpenVPN";
const std::string kConfig = kInst + "\\config\\";  // as the program holds `path`
const std::string kTemplates = kInst + "\\templates\\";
const std::string kGui = "SOFTWARE\\OpenVPN-GUI";
const std::string kAdapterClass =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
const std::vector<std::string> kPlaceholders = {"[device]", "[tunnel]", "[ip]",     "[port]",
                                                "[ca]",     "[vpn]",    "[key]",    "[static]",
                                                "[dh]",     "[remote]", "[local]"};

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Lines ended by CR LF only: a bare CR or LF would split or join lines differently
// in the program than in an editor.
bool OnlyCrLf(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) return false;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
    }
    return bytes.empty() || EndsWith(bytes, "\r\n");
}

std::string Reg(RegRoot root, const std::string& key, const std::string& name) {
    return vvc::RegString(vvc::GetRegistryValue(root, key, name));
}

bool KeyExists(RegRoot root, const std::string& key) {
    vvc::platform::RegKeyPtr k;
    return vvc::platform::RegOpenKey(root, key, vvc::platform::kKeyRead, &k) == vvc::platform::kErrorSuccess;
}

class SampleInstallation : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef VVC_TEST_REG_TOOL
        // The batch files reach the registry through the registry tool.
        if (!std::getenv("VARNOOK_REG")) setenv("VARNOOK_REG", VVC_TEST_REG_TOOL, 1);
#endif
        ASSERT_TRUE(vvc::LaySampleInstallation(prefix.root(), VVC_TEST_SAMPLE_DIR));
    }

    // Runs a laid batch file as the program does (in its own folder, argument "0").
    void Run(const std::string& programPath) {
        const vvc::platform::BatchRun run = vvc::platform::RunBatchFile(programPath, std::chrono::seconds(60));
        ASSERT_EQ(run.outcome, vvc::platform::WaitResult::Finished) << programPath;
        ASSERT_EQ(run.exitCode, 0) << programPath;
    }

    vvc::test::TempPrefix prefix;
};

TEST_F(SampleInstallation, LaysRegistryValuesFoldersAndFiles) {
    struct Value {
        RegRoot root;
        std::string key, name, expected;
    };
    const std::vector<Value> values = {
        {RegRoot::LocalMachine, kGui, "inst_dir", kInst},
        {RegRoot::LocalMachine, kGui, "config_dir", kInst + "\\config"},
        {RegRoot::LocalMachine, kGui, "template_dir", kInst + "\\templates"},
        {RegRoot::LocalMachine, kGui, "help", kInst + "\\help"},
        {RegRoot::LocalMachine, kGui, "windir", "C:\\Windows"},
        {RegRoot::Users, ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
         "Desktop", "C:\\Users\\Default\\Desktop"},
    };
    for (const auto& v : values) EXPECT_EQ(Reg(v.root, v.key, v.name), v.expected) << v.name;
    EXPECT_TRUE(KeyExists(RegRoot::LocalMachine, kAdapterClass));

    // Every folder a registry value names exists, and the program's other folders too.
    for (const std::string& folder : {kInst, kInst + "\\bin", kInst + "\\ipsec", kInst + "\\config",
                                     kInst + "\\templates", kInst + "\\help", std::string("C:\\Windows\\debug"),
                                     std::string("C:\\Users\\Default\\Desktop")})
        EXPECT_TRUE(vvc::platform::DirectoryExists(folder)) << folder;

    // Batch files are started as programs: each needs its execute bit.
    for (const std::string& file :
         {kInst + "\\bin\\addtap.bat", kInst + "\\bin\\SSLTLSserstart.bat", kInst + "\\bin\\SSLTLSserdel.bat",
          kInst + "\\bin\\startservice.bat", kInst + "\\bin\\deleteservice.bat",
          kInst + "\\ipsec\\startipsec.bat", kInst + "\\config\\showadapters.bat"}) {
        const fs::path native = prefix.native(file);
        ASSERT_TRUE(fs::is_regular_file(native)) << file;
        EXPECT_NE(fs::status(native).permissions() & fs::perms::owner_exec, fs::perms::none) << file;
    }
    EXPECT_TRUE(prefix.exists(kInst + "\\help\\Frame.html"));

    // Byte for byte: the templates keep their CR LF line ends.
    const auto templates = vvc::platform::ListNormalFiles(kInst + "\\templates\\*.ovpn");
    EXPECT_GE(templates.size(), 3u);
    for (const auto& name : templates) {
        const fs::path source = fs::path(VVC_TEST_SAMPLE_DIR) / "drive_c/Program Files/OpenVPN/templates" / name;
        EXPECT_EQ(prefix.get(kInst + "\\templates\\" + name), vvc::platform::ReadFileBytes(source.string())) << name;
    }

    // No client configuration file (the first start asks for the tunnel kinds), no
    // keepers of empty source folders, no IPsec configuration yet.
    EXPECT_FALSE(prefix.exists(kInst + "\\bin\\vnkcfg.dll"));
    EXPECT_FALSE(prefix.exists(kInst + "\\ipsec\\ipsec.conf"));
    EXPECT_TRUE(vvc::platform::ListNormalFiles("C:\\Windows\\debug\\*").empty());
    EXPECT_FALSE(fs::exists(prefix.native("C:\\Windows\\debug") / ".gitkeep"));
}

// The loader reads a tunnel back by the text before each template line's first "[":
// each placeholder must hold that "[" and end its line, and no such text may begin
// another, or a field would be read from the wrong line, for some value.
TEST_F(SampleInstallation, TemplatesReadBackAndDifferInFields) {
    std::set<std::set<std::string>> fieldSets;
    bool oneUsesAll = false;
    for (const auto& name : vvc::platform::ListNormalFiles(kTemplates + "*")) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(EndsWith(name, ".ovpn"));
        const std::string bytes = prefix.get(kTemplates + name);
        EXPECT_TRUE(OnlyCrLf(bytes));
        std::vector<std::string> prefixes;
        std::set<std::string> used;
        for (const auto& line : vvc::SplitLines(bytes)) {
            const auto bracket = line.find('[');
            if (bracket == std::string::npos) continue;
            const auto placeholder = std::find_if(kPlaceholders.begin(), kPlaceholders.end(),
                                                  [&](const std::string& p) { return EndsWith(line, p); });
            ASSERT_NE(placeholder, kPlaceholders.end()) << "no placeholder at the end of: " << line;
            EXPECT_EQ(bracket, line.size() - placeholder->size()) << line;
            EXPECT_GT(bracket, 0u) << line;
            used.insert(*placeholder);
            prefixes.push_back(line.substr(0, bracket));
        }
        for (std::size_t i = 0; i < prefixes.size(); ++i)
            for (std::size_t j = 0; j < prefixes.size(); ++j)
                if (i != j) {
                    EXPECT_NE(prefixes[j].rfind(prefixes[i], 0), 0u) << prefixes[i] << " / " << prefixes[j];
                }
        oneUsesAll = oneUsesAll || used.size() == kPlaceholders.size();
        std::set<std::string> fields;
        for (const std::string p : {"[ip]", "[port]", "[ca]", "[vpn]", "[key]", "[dh]", "[remote]", "[local]"})
            if (used.count(p)) fields.insert(p);
        fieldSets.insert(fields);
    }
    EXPECT_TRUE(oneUsesAll);
    EXPECT_GE(fieldSets.size(), 3u);
    EXPECT_TRUE(OnlyCrLf(prefix.get(kInst + "\\help\\Frame.html")));
}

// A tunnel written from each template by the program's own writer loads back with
// every field the template offers.
TEST_F(SampleInstallation, TunnelsOfEveryTemplateLoadBack) {
    namespace ssl = vvc::ssltls;
    const std::string tunnel = "Office_1";
    for (const auto& suffix : ssl::kCopiedSuffixes) prefix.put(ssl::SetFilePath(kConfig, tunnel, suffix), "x");
    const auto types = ssl::TunnelTypes(kTemplates);
    ASSERT_GE(types.size(), 3u);
    for (const auto& type : types) {
        SCOPED_TRACE(type);
        const auto lines = ssl::ReadTemplate(kTemplates, type);
        ssl::TunnelFields in{};
        in[ssl::kName] = tunnel;
        in[ssl::kRemoteAddress] = "192.0.2.10";
        in[ssl::kRemotePort] = "443";
        in[ssl::kLocalEndPoint] = "10.8.0.1";
        in[ssl::kRemoteEndPoint] = "10.8.0.2";
        in[ssl::kTunnelType] = type;
        vvc::WriteLinesAtomic(ssl::TunnelFilePath(kConfig, tunnel), ssl::TunnelFileLines(lines, in));

        const auto loaded = ssl::LoadTunnel(kConfig, kTemplates, tunnel, ssl::TunnelFields{});
        ASSERT_EQ(loaded.status, ssl::LoadStatus::Loaded);
        const auto offered = ssl::FieldSetOf(lines).offers;
        std::array<std::string, ssl::kFieldCount> expected{};
        expected[ssl::kName] = tunnel;
        expected[ssl::kTunnelType] = type;
        for (auto f : {ssl::kRemoteAddress, ssl::kRemotePort, ssl::kLocalEndPoint, ssl::kRemoteEndPoint})
            if (offered[f]) expected[f] = in[f];
        for (const auto& slot : ssl::kSourceSlots)
            if (offered[slot.field]) expected[slot.field] = ssl::SetFilePath(kConfig, tunnel, slot.suffix);
        EXPECT_EQ(loaded.fields, expected);
    }
}

TEST_F(SampleInstallation, LayingAgainKeepsTheUsersFilesAndValuesAndRestoresWhatWasRemoved) {
    const std::string help = kInst + "\\help\\Frame.html";
    const std::string tmpl = kInst + "\\templates\\Client.ovpn";
    const std::string config = kInst + "\\bin\\vnkcfg.dll";
    const std::string original = prefix.get(tmpl);
    prefix.put(help, "my own help\r\n");
    prefix.put(config, "Configuration Varnook Client\r\n");
    fs::remove(prefix.native(tmpl));
    ASSERT_TRUE(vvc::SetRegistryValue(RegRoot::LocalMachine, kGui, "config_dir", std::string("D:\\Tunnels")));
    ASSERT_EQ(vvc::platform::RegDeleteValue(RegRoot::LocalMachine, kGui, "windir"), vvc::platform::kErrorSuccess);

    EXPECT_TRUE(vvc::LaySampleInstallation(prefix.root(), VVC_TEST_SAMPLE_DIR));

    EXPECT_EQ(prefix.get(help), "my own help\r\n");
    EXPECT_EQ(prefix.get(config), "Configuration Varnook Client\r\n");
    EXPECT_EQ(prefix.get(tmpl), original);
    EXPECT_EQ(Reg(RegRoot::LocalMachine, kGui, "config_dir"), "D:\\Tunnels");
    EXPECT_EQ(Reg(RegRoot::LocalMachine, kGui, "windir"), "C:\\Windows");

    // Nothing missing any more: nothing laid.
    EXPECT_FALSE(vvc::LaySampleInstallation(prefix.root(), VVC_TEST_SAMPLE_DIR));
}

TEST_F(SampleInstallation, MissingSampleFilesAreReportedNamingTheFolder) {
    const fs::path nowhere = prefix.root() / "no-sample";
    try {
        vvc::LaySampleInstallation(prefix.root(), nowhere);
        FAIL() << "laid from a missing folder";
    } catch (const vvc::FileError& e) {
        EXPECT_NE(std::string(e.what()).find(nowhere.string()), std::string::npos) << e.what();
    }
}

// As saving a new SSL/TLS tunnel uses them: the installer adds an adapter named
// "LAN-<n>", the lister writes one line per adapter, and the identifier taken from
// the line's first "{" leads to that adapter's connection name.
TEST_F(SampleInstallation, AdapterInstallerAndListerAgree) {
    const std::string list = kInst + "\\config\\libadap32.dll";
    prefix.put(list, "TAP-Win32 Adapter V9 {STALE}\r\n");
    Run(kInst + "\\config\\showadapters.bat");
    EXPECT_EQ(prefix.get(list), "") << "a list without adapters is empty";

    Run(kInst + "\\bin\\addtap.bat");
    Run(kInst + "\\bin\\addtap.bat");
    Run(kInst + "\\config\\showadapters.bat");

    const std::string bytes = prefix.get(list);
    EXPECT_TRUE(OnlyCrLf(bytes));
    const auto lines = vvc::SplitLines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    std::set<std::string> names;
    std::string firstId;
    for (const auto& line : lines) {
        const auto brace = line.find('{');
        ASSERT_NE(brace, std::string::npos) << line;
        const std::string id = line.substr(brace);
        EXPECT_EQ(id.size(), 38u) << id;
        EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << "upper-case identifier: " << id;
        const std::string name = Reg(RegRoot::LocalMachine, kAdapterClass + "\\" + id + "\\Connection", "Name");
        EXPECT_EQ(name.rfind("LAN-", 0), 0u) << id << " is named " << name;
        names.insert(name);
        if (firstId.empty()) firstId = id;
    }
    EXPECT_EQ(names.size(), 2u) << "each adapter gets a name of its own";

    // Saving a new tunnel names the first adapter listed; the next adapter's name is
    // still unique among the LAN- names.
    const auto named = vvc::ssltls::NameNewAdapter(kConfig, "Office_1");
    ASSERT_EQ(named.outcome, vvc::ssltls::AdapterNaming::Named);
    EXPECT_EQ(named.identifier, firstId);
    EXPECT_EQ(Reg(RegRoot::LocalMachine, kAdapterClass + "\\" + firstId + "\\Connection", "Name"), "Office_1");
    Run(kInst + "\\bin\\addtap.bat");
    Run(kInst + "\\config\\showadapters.bat");
    std::multiset<std::string> lanNames;
    const auto after = vvc::SplitLines(prefix.get(list));
    ASSERT_EQ(after.size(), 3u);
    for (const auto& line : after) {
        const std::string name =
            Reg(RegRoot::LocalMachine, kAdapterClass + "\\" + line.substr(line.find('{')) + "\\Connection", "Name");
        if (name.rfind("LAN-", 0) == 0) lanNames.insert(name);
    }
    EXPECT_EQ(lanNames.size(), 2u);
    EXPECT_EQ(std::set<std::string>(lanNames.begin(), lanNames.end()).size(), 2u);
}

TEST_F(SampleInstallation, ServiceScriptsCreateAndRemoveTheirServiceKeys) {
    struct Service {
        std::string start, remove, key;
    };
    const std::vector<Service> services = {
        {"SSLTLSserstart.bat", "SSLTLSserdel.bat", "SYSTEM\\CurrentControlSet\\Services\\SSLTLS"},
        {"startservice.bat", "deleteservice.bat", "SYSTEM\\CurrentControlSet\\Services\\VarnookIPsec"},
    };
    for (const auto& s : services) {
        SCOPED_TRACE(s.start);
        ASSERT_FALSE(KeyExists(RegRoot::LocalMachine, s.key));
        Run(kInst + "\\bin\\" + s.start);
        EXPECT_TRUE(KeyExists(RegRoot::LocalMachine, s.key));
        EXPECT_FALSE(Reg(RegRoot::LocalMachine, s.key, "DisplayName").empty());
        EXPECT_EQ(std::get<std::int32_t>(vvc::GetRegistryValue(RegRoot::LocalMachine, s.key, "Start")), 2);
        Run(kInst + "\\bin\\" + s.remove);
        EXPECT_FALSE(KeyExists(RegRoot::LocalMachine, s.key));
        Run(kInst + "\\bin\\" + s.remove);  // removing a missing service is no failure
    }
    // The program writes ImagePath into the SSL/TLS service key once it exists.
    Run(kInst + "\\bin\\SSLTLSserstart.bat");
    EXPECT_TRUE(vvc::SetRegistryValue(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\SSLTLS",
                                      "ImagePath", std::string("x")));
}

TEST_F(SampleInstallation, StartIpsecAppendsToTheLogOfTheRegisteredWindowsFolder) {
    const std::string log = "C:\\Windows\\debug\\oakley.log";
    Run(kInst + "\\ipsec\\startipsec.bat");
    prefix.put(kInst + "\\ipsec\\ipsec.conf",
               "config setup\r\n plutodebug=none\r\n\r\nconn office\r\n left=%any\r\n\r\n"
               "conn branch\r\n left=%any\r\n\r\n# conn commented\r\n");
    Run(kInst + "\\ipsec\\startipsec.bat");

    const std::string bytes = prefix.get(log);
    EXPECT_TRUE(OnlyCrLf(bytes));
    const auto lines = vvc::SplitLines(bytes);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("no ipsec.conf"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 2 tunnel"), std::string::npos) << lines[1];

    // The Windows folder is the one the registry names.
    ASSERT_TRUE(vvc::SetRegistryValue(RegRoot::LocalMachine, kGui, "windir", std::string("C:\\WINNT")));
    Run(kInst + "\\ipsec\\startipsec.bat");
    EXPECT_EQ(vvc::SplitLines(prefix.get("C:\\WINNT\\debug\\oakley.log")).size(), 1u);
    EXPECT_EQ(vvc::SplitLines(prefix.get(log)).size(), 2u);
}

}  // namespace
