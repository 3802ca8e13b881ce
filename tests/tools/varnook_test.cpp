// varnook driven as a separate process, as an administrator's script runs it: each
// command's main paths and errors, its exit codes, the files it leaves on disk byte
// for byte, and that a refused or would-replace run changes nothing. The same tests
// build for Windows and run the Windows program under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/install_paths.h"
#include "common/registry_helpers.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/run_process.h"
#include "support/temp_prefix.h"

#ifdef _WIN32
#include <process.h>

#include "platform/win/win32.h"  // GetACP
#else
#include "app/sample_installation.h"
#endif

#ifdef VVC_WITH_ZIP
#include <zip.h>
#endif

namespace fs = std::filesystem;

namespace vvc::test {
namespace {

std::string Crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A template that offers the remote address and port and three of the certificate
// files, but neither end point nor DH parameters.
const std::string kTemplate = Crlf({"client", "dev [device]", "dev-node [tunnel]", "remote [ip]", "port [port]",
                                    "ca [ca]", "cert [vpn]", "key [key]"});

std::string Program() {
#ifdef _WIN32
    return BesideTestProgram("varnook.exe");
#else
    const char* tool = std::getenv("VARNOOK");
    return tool ? tool : "";
#endif
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An installation varnook works on: on Linux a temporary prefix with the sample
// installation; on Windows the registry's installation values pointed at a temporary
// folder (only on a scratch machine: the Windows test script's Wine prefix).
class Varnook : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Program().empty()) << "VARNOOK names the program";
#ifdef _WIN32
        if (!std::getenv("VVC_SCRATCH_MACHINE"))
            GTEST_SKIP() << "changes the machine's registry: runs only where VVC_SCRATCH_MACHINE is set "
                            "(the Windows test script's throwaway Wine prefix)";
        // The machine as it was before the first test, and again afterwards: the
        // installation values below must not outlive the test (later tests of the
        // run, whatever their order, take the machine's own).
        prefix_.emplace();
        static int counter = 0;
        root_ = (fs::temp_directory_path() / ("vvc-cli-" + std::to_string(_getpid()) + "-" + std::to_string(++counter)))
                    .string();
        for (const char* dir : {"", "\\OpenVPN", "\\OpenVPN\\bin", "\\OpenVPN\\config", "\\OpenVPN\\templates",
                                "\\OpenVPN\\help", "\\OpenVPN\\ipsec", "\\Desktop", "\\work"})
            platform::CreateDirectory(root_ + dir);
        const std::string key = "SOFTWARE\\OpenVPN-GUI";
        platform::RegCreateKey(RegRoot::LocalMachine, key);
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"inst_dir", root_ + "\\OpenVPN"},
                 {"config_dir", root_ + "\\OpenVPN\\config"},
                 {"template_dir", root_ + "\\OpenVPN\\templates"},
                 {"help", root_ + "\\OpenVPN\\help"},
                 {"windir", root_}})
            ASSERT_TRUE(SetRegistryValue(RegRoot::LocalMachine, key, name, RegVariant{value}));
        const std::string shell = ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
        platform::RegCreateKey(RegRoot::Users, shell);
        ASSERT_TRUE(SetRegistryValue(RegRoot::Users, shell, "Desktop", RegVariant{root_ + "\\Desktop"}));
        work_ = root_ + "\\work\\";
#else
        prefix_.emplace();
        LaySampleInstallation(prefix_->root(), SampleInstallationDir());
        work_ = (prefix_->root() / "work").string() + "/";
        fs::create_directories(work_);
#endif
        Frompath = ReadFrompath();
        const OtherInstallPaths other = ReadOtherInstallPaths();
        config = other.path;
        templates = other.templates;
        platform::WriteFileAtomic(templates + "Test.ovpn", kTemplate);
    }

    void TearDown() override {
#ifdef _WIN32
        if (!root_.empty()) {
            std::error_code ec;
            fs::remove_all(fs::path(root_), ec);
        }
#endif
    }

    // Runs varnook; `inWork`: with the work folder as its current folder.
    ProcessResult run(const std::vector<std::string>& args, const std::string& input = {}, bool inWork = false) {
        ProcessResult r = RunProcess(Program(), args, input, {{"VARNOOK_PREFIX", prefixRoot()}},
                                     inWork ? platform::NativePath(work_).string() : std::string());
#ifdef _WIN32
        // A console program's lines end with CR LF there.
        for (std::string* text : {&r.out, &r.err})
            for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
#endif
        return r;
    }
    std::string prefixRoot() const {
#ifdef _WIN32
        return {};
#else
        return prefix_->root().string();
#endif
    }

    // A file of the work folder (a native path, as a script passes it).
    std::string work(const std::string& name) const { return work_ + name; }
    void putWork(const std::string& name, const std::string& bytes) const {
        platform::WriteFileAtomic(workProgramPath(name), bytes);
    }
    std::string workProgramPath(const std::string& name) const { return work_ + name; }

    std::string get(const std::string& programPath) const {
        try {
            return platform::ReadFileBytes(programPath);
        } catch (const FileError&) {
            return "<missing>";
        }
    }
    bool exists(const std::string& programPath) const { return get(programPath) != "<missing>"; }
    std::vector<std::string> configFiles() const { return platform::ListNormalFiles(config + "*"); }
    std::string conf() const { return get(Frompath + "\\ipsec\\ipsec.conf"); }

    // A secret file readable by its owner only.
    std::string secretFile(const std::string& name, const std::string& bytes) const {
        putWork(name, bytes);
#ifndef _WIN32
        fs::permissions(work(name), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
#endif
        return work(name);
    }

    // A stored tunnel Office_1 of the Test type, with its three certificate files.
    void addOffice1(const std::vector<std::string>& more = {}) {
        putWork("ca.pem", "CA certificate\r\n");
        putWork("client.pem", "public key\r\n");
        putWork("client.key.pem", "private key\r\n");
        std::vector<std::string> args = {"add-ssltls", "--type", "Test", "--name", "Office 1", "--remote-address",
                                         "192.0.2.7", "--ca", work("ca.pem"), "--public-key", work("client.pem"),
                                         "--private-key", work("client.key.pem"), "--no-adapter"};
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "added ssltls Office_1\n");
    }

    std::string Frompath, config, templates;

private:
#ifdef _WIN32
    std::string root_;
#endif
    std::optional<TempPrefix> prefix_;
    std::string work_;
};

const std::string kOffice1 = Crlf({"# Tunnel type: Test", "client", "dev tun", "dev-node Office_1", "remote 192.0.2.7",
                                   "port 1194", "ca Office_1_CA.pem", "cert Office_1_Publickey.pem",
                                   "key Office_1_Privatekey.pem"});

// ---------------------------------------------------------------- usage

TEST_F(Varnook, WrongUsageExitsWithTwoAndSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {{}, "Usage: varnook COMMAND"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"add-ssltls", "--name", "x"}, "missing option --type"},
        {{"add-ssltls", "--type", "Test", "--name", "x", "--colour", "red"}, "unrecognized option '--colour'"},
        {{"add-ssltls", "--type", "Test", "--name", "x", "--name", "y"}, "option '--name' given twice"},
        {{"add-ssltls", "--type"}, "option '--type' requires a value"},
        {{"delete", "x"}, "missing option --kind"},
        {{"delete", "x", "--kind", "pptp"}, "invalid value 'pptp' for --kind"},
        {{"delete", "--kind", "ipsec"}, "missing NAME"},
        {{"list", "extra"}, "unexpected argument 'extra'"},
        {{"add-ipsec", "--auth", "psk", "--name", "n", "--ip", "1", "--remote-subnet", "2", "--mac", "m"},
         "--mac is for --auth x509"},
        {{"add-ipsec", "--auth", "psk", "--name", "n", "--ip", "1", "--remote-subnet", "2"},
         "a psk tunnel needs --psk-file FILE or --psk-stdin"},
        {{"add-ipsec", "--auth", "x509", "--name", "n", "--ip", "1", "--remote-subnet", "2", "--psk-stdin"},
         "--psk-stdin is for --auth psk"},
#ifdef VVC_WITH_ZIP
        {{"import", "a.zip", "--replace", "--keep"}, "--replace and --keep exclude each other"},
#endif
    };
    const auto before = configFiles();
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.said;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_EQ(r.out, "") << c.said;
    }
    EXPECT_EQ(configFiles(), before) << "no usage error writes anything";
    EXPECT_EQ(conf(), "<missing>");
}

TEST_F(Varnook, HelpShowsTheCommandsAndEachCommandsOptions) {
    const ProcessResult all = run({"--help"});
    EXPECT_EQ(all.code, 0);
    for (const char* command : {"list", "show", "types", "add-ssltls", "add-ipsec", "delete", "export", "import",
                                "set-service", "start-ipsec"})
        EXPECT_TRUE(Contains(all.out, std::string("varnook ") + command + " ")) << command;
    const ProcessResult one = run({"add-ssltls", "--help"});
    EXPECT_EQ(one.code, 0);
    EXPECT_TRUE(Contains(one.out, "Usage: varnook add-ssltls --type TYPE --name NAME")) << one.out;
    EXPECT_TRUE(Contains(one.out, "--no-adapter"));
}

// ---------------------------------------------------------------- types, list, show

TEST_F(Varnook, TypesListsTheTemplatesOneALine) {
    const ProcessResult r = run({"types"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains("\n" + r.out, "\nTest\n")) << r.out;
    const ProcessResult json = run({"types", "--json"});
    EXPECT_TRUE(Contains(json.out, "\"Test\"")) << json.out;
}

TEST_F(Varnook, AddedTunnelsAreListedAndShownAsTheEditorLoadsThem) {
    addOffice1();
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "branch", "--ip", "198.51.100.1", "--remote-subnet",
                   "10.1.0.0/16", "--mac", "00-11", "--network", "lan", "--authmode", "sha"})
                  .code,
              0);
    ProcessResult r = run({"list"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "ssltls Office_1\nipsec branch\n");
    EXPECT_EQ(run({"list", "--kind", "ipsec"}).out, "ipsec branch\n");
    EXPECT_EQ(run({"list", "--json"}).out,
              "{\"tunnels\":[{\"kind\":\"ssltls\",\"name\":\"Office_1\"},{\"kind\":\"ipsec\",\"name\":\"branch\"}]}\n");

    r = run({"show", "Office_1", "--kind", "ssltls", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only the fields the type offers; the files as the editor shows them, in the
    // configuration folder.
    std::string escapedConfig;
    for (char c : config) escapedConfig += c == '\\' ? std::string("\\\\") : std::string(1, c);
    EXPECT_EQ(r.out, "{\"kind\":\"ssltls\",\"name\":\"Office_1\",\"type\":\"Test\",\"remote_address\":\"192.0.2.7\","
                     "\"remote_port\":\"1194\",\"ca\":\"" + escapedConfig + "Office_1_CA.pem\",\"public_key\":\"" +
                         escapedConfig + "Office_1_Publickey.pem\",\"private_key\":\"" + escapedConfig +
                         "Office_1_Privatekey.pem\"}\n");
    r = run({"show", "branch", "--kind", "ipsec"});
    EXPECT_EQ(r.out, "kind: ipsec\nname: branch\nauth: x509\nip: 198.51.100.1\nremote-subnet: 10.1.0.0/16\n"
                     "ca-certificate: \nmac: 00-11\nrekey: \nnetwork: lan\nauthmode: sha\n");

    for (const auto& args : std::vector<std::vector<std::string>>{{"show", "Nope", "--kind", "ssltls"},
                                                                  {"show", "Nope", "--kind", "ipsec"}}) {
        r = run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Contains(r.err, "Nope")) << r.err;
    }
}

// ---------------------------------------------------------------- add-ssltls

TEST_F(Varnook, AddSslTlsWritesTheTunnelAndItsCertificateSet) {
    addOffice1();
    EXPECT_EQ(get(config + "Office_1.ovpn"), kOffice1);
    EXPECT_EQ(get(config + "Office_1_CA.pem"), "CA certificate\r\n");
    EXPECT_EQ(get(config + "Office_1_Publickey.pem"), "public key\r\n");
    EXPECT_EQ(get(config + "Office_1_Privatekey.pem"), "private key\r\n");
    EXPECT_EQ(get(config + "cert.txt"), Crlf({config + "Office_1_CA.pem", config + "Office_1_Publickey.pem",
                                              config + "Office_1_Privatekey.pem"}));
#ifndef _WIN32
    const auto mode = fs::status(platform::NativePath(config + "Office_1_Privatekey.pem")).permissions();
    EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
#endif
}

#ifdef _WIN32
// A 32-bit client's installer writes its key where a 64-bit program sees it only in
// the 32-bit registry view (WOW6432Node). The key there is found, the tunnel lands in
// the folder it names, and a value written to the key goes to that view.
TEST_F(Varnook, TheClientsKeyIsFoundInThe32BitRegistryView) {
    const std::string key = "HKLM\\SOFTWARE\\OpenVPN-GUI";
    const std::string reg = "C:\\windows\\system32\\reg.exe";
    const std::string config32 = Frompath + "\\config32";
    platform::CreateDirectory(config32);
    ASSERT_EQ(platform::RegDeleteTree(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI"), platform::kErrorSuccess);
    struct Cleanup {
        std::string reg, key;
        ~Cleanup() { RunProcess(reg, {"delete", key, "/f", "/reg:32"}); }
    } cleanup{reg, key};
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"inst_dir", Frompath}, {"config_dir", config32}, {"template_dir", templates.substr(0, templates.size() - 1)}}) {
        const ProcessResult added = RunProcess(reg, {"add", key, "/v", name, "/d", value, "/f", "/reg:32"});
        ASSERT_EQ(added.code, 0) << added.err;
    }
    ASSERT_NE(RunProcess(reg, {"query", key, "/reg:64"}).code, 0) << "the key is in the 32-bit view only";

    EXPECT_EQ(ReadOtherInstallPaths().path, config32 + "\\");
    addOffice1();
    EXPECT_EQ(get(config32 + "\\Office_1.ovpn"), kOffice1);
    EXPECT_EQ(get(config + "Office_1.ovpn"), "<missing>");

    ASSERT_TRUE(SetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "probe", RegVariant{std::string("x")}));
    EXPECT_EQ(RunProcess(reg, {"query", key, "/v", "probe", "/reg:32"}).code, 0);
    EXPECT_NE(RunProcess(reg, {"query", key, "/reg:64"}).code, 0) << "no key made in the 64-bit view";
}
#endif

// Names beyond the code page. Arguments arrive as the console holds them (wide on
// Windows) and are never guessed into '?' (a tunnel "____", a path with wild cards).
// On Windows paths hold any character and the client's files stay in the system's
// ANSI code page; on Linux the program's text is Windows-1252 throughout.
std::string Utf8Of(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

TEST_F(Varnook, NamesBeyondTheCodePage) {
    const std::string cyrillic = "\u041E\u0444\u0438\u0441";  // "Office" in Russian
    const std::string japanese = "\u8868\u30BD";  // in code page 932 both have 0x5C ('\\') as their second byte
    // A certificate in a folder named in Cyrillic, and one in a folder whose name is
    // Japanese.
    std::string ca[2];
    int i = 0;
    for (const std::string& folderName : {cyrillic, japanese}) {
        const fs::path folder = platform::NativePath(work("")) / fs::path(std::u8string(folderName.begin(), folderName.end()));
        fs::create_directories(folder);
        std::ofstream(folder / "ca.pem", std::ios::binary) << "CA " << folderName << "\r\n";
        ca[i++] = Utf8Of(folder / "ca.pem");
    }
    auto add = [&](const std::string& name, const std::string& caFile) {
        ProcessResult r = RunProcessUtf8(
            Program(), {"add-ssltls", "--type", "Test", "--name", name, "--ca", caFile, "--no-adapter"}, {},
            {{"VARNOOK_PREFIX", prefixRoot()}});
        for (std::string* text : {&r.out, &r.err})
            for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
        return r;
    };
    const auto before = configFiles();
#ifndef _WIN32
    for (const auto& [name, caFile, option] : {std::tuple<std::string, std::string, std::string>{cyrillic, "x", "--name"},
                                               {"Plain", ca[0], "--ca"}}) {
        const ProcessResult r = add(name, caFile);
        EXPECT_EQ(r.code, 1) << option << ": " << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, option + ": ") && Contains(r.err, "character")) << r.err;
    }
    EXPECT_EQ(configFiles(), before) << "nothing is written";
#else
    // A certificate chosen from a folder the code page cannot name, on any code page.
    ProcessResult r = add("Plain", ca[0]);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get(config + "Plain_CA.pem"), "CA " + cyrillic + "\r\n");
    r = add("Plain2", ca[1]);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get(config + "Plain2_CA.pem"), "CA " + japanese + "\r\n");

    // A tunnel's name is in its file's contents too: it must fit the code page.
    const unsigned acp = GetACP();
    const std::string fitting = acp == 932 ? japanese : acp == 1251 ? cyrillic : std::string();
    // Thai: in none of these code pages. 20 characters, 60 bytes: within the name's
    // limit, which counts characters as the editor's box does.
    std::string foreign;
    for (int k = 0; k < 20; ++k) foreign += "\u0E01";
    if (!fitting.empty()) {
        r = add(fitting, ca[1]);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "added ssltls " + fitting + "\n");
        const std::string inFile = platform::ProgramToFileText(fitting);
        EXPECT_TRUE(Contains(get(config + fitting + ".ovpn"), "dev-node " + inFile + "\r\nremote")) << "in the code page";
        EXPECT_EQ(get(config + fitting + "_CA.pem"), "CA " + japanese + "\r\n");
        const ProcessResult list = run({"list", "--kind", "ssltls"});
        EXPECT_TRUE(Contains(list.out, "ssltls " + fitting + "\n")) << list.out;
        const auto files = configFiles();
        EXPECT_NE(std::find(files.begin(), files.end(), fitting + ".ovpn"), files.end());
    }
    const auto beforeForeign = configFiles();
    r = add(foreign, ca[0]);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(Contains(r.err, "cannot be stored")) << r.err;
    EXPECT_TRUE(Contains(r.err, foreign + ".ovpn")) << r.err;
    EXPECT_EQ(configFiles(), beforeForeign) << "a refused tunnel leaves nothing behind";
    (void)before;
#endif
}

TEST_F(Varnook, FileArgumentsAreRelativeToTheCurrentFolder) {
    putWork("ca.pem", "relative CA\r\n");
    ProcessResult r = run({"add-ssltls", "--type", "Test", "--name", "rel", "--ca", "ca.pem", "--no-adapter"}, {},
                          /*inWork=*/true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get(config + "rel_CA.pem"), "relative CA\r\n");
#ifdef VVC_WITH_ZIP
    r = run({"export", "--to", "out.zip"}, {}, /*inWork=*/true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(exists(workProgramPath("out.zip")));
    ASSERT_EQ(run({"delete", "rel", "--kind", "ssltls"}).code, 0);
    r = run({"import", "out.zip"}, {}, /*inWork=*/true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get(config + "rel_CA.pem"), "relative CA\r\n");
#endif
}

TEST_F(Varnook, AddSslTlsRefusalsNameTheOptionAndChangeNothing) {
    putWork("dh.pem", "dh\r\n");
    putWork("ca.pem", "ca\r\n");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {{"--type", "Missing", "--name", "x"}, {"--type", "Missing.ovpn"}},
        {{"--type", "Test", "--name", "x", "--dh", work("dh.pem")}, {"--dh", "does not offer", "Test"}},
        {{"--type", "Test", "--name", "x", "--local-endpoint", "10.0.0.1"}, {"--local-endpoint", "does not offer"}},
        {{"--type", "Test", "--name", "x", "--ca", work("absent.pem")}, {"--ca", "absent.pem"}},
        {{"--type", "Test", "--name", "x", "--remote-port", "11a4"}, {"--remote-port", "digits"}},
        {{"--type", "Test", "--name", "x", "--remote-address", "1234567890.123456"}, {"--remote-address", "15"}},
        {{"--type", "Test", "--name", ""}, {"--name", "empty"}},
    };
    const auto before = configFiles();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"add-ssltls", "--no-adapter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = run(args);
        EXPECT_EQ(r.code, 1) << c.args[1];
        for (const std::string& s : c.said) EXPECT_TRUE(Contains(r.err, s)) << r.err << " lacks " << s;
        EXPECT_EQ(configFiles(), before) << r.err;
    }
}

TEST_F(Varnook, AnExistingTunnelIsReplacedOnlyWithReplace) {
    addOffice1();
    const std::string stored = get(config + "Office_1.ovpn");
    putWork("new-ca.pem", "new CA\r\n");
    const std::vector<std::string> again = {"add-ssltls", "--type", "Test", "--name", "Office_1", "--remote-address",
                                            "192.0.2.99", "--ca", work("new-ca.pem"), "--no-adapter"};
    ProcessResult r = run(again);
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.err, "--replace")) << r.err;
    EXPECT_EQ(get(config + "Office_1.ovpn"), stored);
    EXPECT_EQ(get(config + "Office_1_CA.pem"), "CA certificate\r\n");

    std::vector<std::string> replace = again;
    replace.push_back("--replace");
    r = run(replace);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "replaced ssltls Office_1\n");
    EXPECT_TRUE(Contains(get(config + "Office_1.ovpn"), "remote 192.0.2.99\r\n"));
    EXPECT_EQ(get(config + "Office_1_CA.pem"), "new CA\r\n");
    // The overwrite removes the old set: keys not given again do not linger.
    EXPECT_FALSE(exists(config + "Office_1_Privatekey.pem"));
}

// ---------------------------------------------------------------- add-ipsec

TEST_F(Varnook, AddIpsecTakesTheKeyFromStandardInputAndNeverShowsIt) {
    ProcessResult r = run({"add-ipsec", "--auth", "psk", "--name", "home office", "--ip", "203.0.113.5",
                           "--remote-subnet", "10.9.0.0/24", "--pfs", "yes", "--psk-stdin"},
                          "s3cret key\r\nsecond line\r\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "added ipsec home_office\n");
    EXPECT_EQ(conf(), Crlf({"conn home_office", " left=%any", " right=203.0.113.5", " rightsubnet=10.9.0.0/24",
                            " presharedkey=s3cret key", " network=", " auto=start", " pfs=Yes", ""}));
    r = run({"show", "home_office", "--kind", "ipsec", "--json"});
    EXPECT_EQ(r.out, "{\"kind\":\"ipsec\",\"name\":\"home_office\",\"auth\":\"psk\",\"ip\":\"203.0.113.5\","
                     "\"remote_subnet\":\"10.9.0.0/24\",\"pfs\":\"yes\",\"psk_set\":true}\n");
    EXPECT_FALSE(Contains(r.out + r.err, "s3cret"));

    // A second one with the same name: nothing changes without --replace.
    const std::string before = conf();
    const std::string keyFile = secretFile("psk.txt", "other key\n");
    const std::vector<std::string> again = {"add-ipsec", "--auth", "psk", "--name", "home_office", "--ip",
                                            "203.0.113.6", "--remote-subnet", "10.9.0.0/24", "--psk-file", keyFile};
    r = run(again);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(conf(), before);
    std::vector<std::string> replace = again;
    replace.push_back("--replace");
    r = run(replace);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "replaced ipsec home_office\n");
    EXPECT_EQ(conf(), Crlf({"conn home_office", " left=%any", " right=203.0.113.6", " rightsubnet=10.9.0.0/24",
                            " presharedkey=other key", " network=", " auto=start", " pfs=", ""}));
    EXPECT_FALSE(Contains(r.out + r.err, "other key"));
}

TEST_F(Varnook, SecretsThatCannotBeUsedAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        std::string bytes;
        bool fromStdin;
        std::string said;
    };
    std::vector<Case> cases = {
        {"empty.txt", "\r\nkey on the second line\r\n", false, "empty"},
        {"", "", true, "empty"},
        {"absent.txt", "", false, "absent.txt"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"add-ipsec", "--auth", "psk", "--name", "n", "--ip", "1.2.3.4",
                                         "--remote-subnet", "10.0.0.0/8"};
        if (c.fromStdin) {
            args.push_back("--psk-stdin");
        } else {
            args.push_back("--psk-file");
            args.push_back(c.name == "absent.txt" ? work(c.name) : secretFile(c.name, c.bytes));
        }
        const ProcessResult r = run(args, c.fromStdin ? c.bytes : std::string());
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_EQ(conf(), "<missing>");
    }
}

#ifndef _WIN32
TEST_F(Varnook, AKeyFileOthersCanReadIsRefused) {
    const std::string keyFile = secretFile("psk.txt", "key\n");
    fs::permissions(keyFile, fs::perms::group_read, fs::perm_options::add);
    const ProcessResult r = run({"add-ipsec", "--auth", "psk", "--name", "n", "--ip", "1.2.3.4", "--remote-subnet",
                                 "10.0.0.0/8", "--psk-file", keyFile});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "--psk-file")) << r.err;
    EXPECT_TRUE(Contains(r.err, "psk.txt")) << r.err;
    EXPECT_EQ(conf(), "<missing>");
}
#endif

// ---------------------------------------------------------------- delete

TEST_F(Varnook, DeleteRemovesTheTunnelAndSaysWhenThereIsNone) {
    addOffice1();
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "a", "--ip", "1", "--remote-subnet", "2"}).code, 0);
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "b", "--ip", "3", "--remote-subnet", "4"}).code, 0);
    platform::WriteFileAtomic(config + "Office_1_Static.key", "static\r\n");

    ProcessResult r = run({"delete", "Office_1", "--kind", "ssltls"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "deleted ssltls Office_1\n");
    for (const char* gone : {"Office_1.ovpn", "Office_1_CA.pem", "Office_1_Publickey.pem", "Office_1_Privatekey.pem"})
        EXPECT_FALSE(exists(config + gone)) << gone;
    EXPECT_TRUE(exists(config + "Office_1_Static.key")) << "the editor's delete keeps the static key too";

    r = run({"delete", "a", "--kind", "ipsec"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(conf(), Crlf({"conn b", " left=%any", " Mac=", " right=3", " rightsubnet=4", " rightca=", " network=",
                            " auto=start", " rekey=", " authmode=", " pfs=", ""}));
    for (const auto& args : std::vector<std::vector<std::string>>{{"delete", "a", "--kind", "ipsec"},
                                                                  {"delete", "Office_1", "--kind", "ssltls"}}) {
        const std::string before = conf();
        r = run(args);
        EXPECT_EQ(r.code, 1) << args[1];
        EXPECT_TRUE(Contains(r.err, "there is no")) << r.err;
        EXPECT_EQ(conf(), before);
    }
    EXPECT_EQ(run({"list"}).out, "ipsec b\n");
}

// ---------------------------------------------------------------- export, import

#ifdef VVC_WITH_ZIP

TEST_F(Varnook, ExportedTunnelsImportWithTheirPassword) {
    addOffice1();
    const std::string password = secretFile("pw.txt", "  correct horse\n");
    const std::string archive = work("tunnels.zip");
    ProcessResult r = run({"export", "--to", archive, "--password-file", password, "--comment", "for branch"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Exported to: ")) << r.out;
    EXPECT_FALSE(Contains(r.out + r.err, "horse"));

    const std::string tunnel = get(config + "Office_1.ovpn");
    const std::string key = get(config + "Office_1_Privatekey.pem");
    ASSERT_EQ(run({"delete", "Office_1", "--kind", "ssltls"}).code, 0);

    // Without the password, and with a wrong one, nothing is imported.
    r = run({"import", archive});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "--password-file")) << r.err;
    r = run({"import", archive, "--password-stdin"}, "wrong\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "password does not open")) << r.err;
    EXPECT_FALSE(exists(config + "Office_1.ovpn"));

    // The export trims the spaces around the typed password, as the window does.
    r = run({"import", archive, "--password-stdin", "--json"}, "correct horse\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "\"result\":\"imported\"")) << r.out;
    EXPECT_EQ(get(config + "Office_1.ovpn"), tunnel);
    EXPECT_EQ(get(config + "Office_1_Privatekey.pem"), key);
    EXPECT_EQ(run({"list", "--kind", "ssltls"}).out, "ssltls Office_1\n");
}

TEST_F(Varnook, ImportAsksForReplaceOrKeepWhenFilesExist) {
    addOffice1();
    const std::string archive = work("plain.zip");
    ASSERT_EQ(run({"export", "--to", archive}).code, 0);
    platform::WriteFileAtomic(config + "Office_1.ovpn", "changed here\r\n");

    ProcessResult r = run({"import", archive});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.out, config + "Office_1.ovpn")) << r.out;
    EXPECT_TRUE(Contains(r.err, "--replace")) << r.err;
    EXPECT_EQ(get(config + "Office_1.ovpn"), "changed here\r\n");

    r = run({"import", archive, "--keep"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "kept " + config + "Office_1.ovpn")) << r.out;
    EXPECT_EQ(get(config + "Office_1.ovpn"), "changed here\r\n");

    r = run({"import", archive, "--replace"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get(config + "Office_1.ovpn"), kOffice1);
}

// An archive made here, entries as given (names a hostile archive may carry).
void MakeZip(const std::string& nativeFile, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* z = zip_open(nativeFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(Varnook, BadArchivesFailAndWriteNothingOutsideTheConfigurationFolder) {
    MakeZip(platform::NativePath(work("hostile.zip")).string(),
            {{"../escaped.ovpn", "x"}, {"/abs.ovpn", "x"}, {"C:/drive.ovpn", "x"}});
    putWork("notazip.zip", "this is no archive at all");
    const auto before = configFiles();
    struct Case {
        std::string file;
        std::string said;
    };
    for (const Case& c : {Case{work("hostile.zip"), "hostile.zip"}, Case{work("notazip.zip"), "notazip.zip"},
                          Case{work("absent.zip"), "absent.zip"}}) {
        const ProcessResult r = run({"import", c.file, "--replace"});
        EXPECT_EQ(r.code, 1) << c.file;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_EQ(configFiles(), before);
    }
    EXPECT_FALSE(exists(config + "..\\escaped.ovpn"));
}

#endif  // VVC_WITH_ZIP

TEST_F(Varnook, ArchiveCommandsSayWhenTheBuildHasNoArchive) {
#ifdef VVC_WITH_ZIP
    GTEST_SKIP() << "this build has the archive";
#else
    for (const char* command : {"export", "import"}) {
        const ProcessResult r = run({command});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Contains(r.err, "not available in this build")) << r.err;
    }
#endif
}

// ---------------------------------------------------------------- the client's batch files

#ifndef _WIN32
// The sample installation's batch files reach the prefix's registry through varnook-reg.
TEST_F(Varnook, ANewTunnelGetsTheInstalledAdapterNamedAfterIt) {
    putWork("ca.pem", "CA\r\n");
    const ProcessResult r =
        run({"add-ssltls", "--type", "Test", "--name", "Branch 7", "--remote-address", "192.0.2.1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "every batch file ran";
    const std::string classKey =
        "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
    std::vector<std::string> ids;
    ASSERT_EQ(platform::RegEnumerate(RegRoot::LocalMachine, classKey, nullptr, &ids), platform::kErrorSuccess);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, classKey + "\\" + ids[0] + "\\Connection", "Name"),
              RegVariant(std::string("Branch_7")));
    // --no-adapter on a second tunnel installs none.
    ASSERT_EQ(run({"add-ssltls", "--type", "Test", "--name", "b8", "--no-adapter"}).code, 0);
    ids.clear();
    platform::RegEnumerate(RegRoot::LocalMachine, classKey, nullptr, &ids);
    EXPECT_EQ(ids.size(), 1u);
}

TEST_F(Varnook, SetServiceAndStartIpsecRunTheClientsBatchFiles) {
    addOffice1();
    ProcessResult r = run({"set-service", "Office_1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\SSLTLS", "ImagePath"),
              RegVariant("\"" + Frompath + "\\bin\\openvpn-gui.exe\" --connect Office_1.ovpn"));
    r = run({"set-service", "Nope"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "Nope")) << r.err;

    r = run({"start-ipsec"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "IPsec Started\n");
    platform::DeleteFile(Frompath + "\\ipsec\\startipsec.bat");
    r = run({"start-ipsec"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "startipsec.bat")) << r.err;
}
#endif

}  // namespace
}  // namespace vvc::test
