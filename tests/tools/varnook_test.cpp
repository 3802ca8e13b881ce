// varnook driven as a separate process, as an administrator's script runs it: each
// command's main paths and errors, its exit codes, the files it leaves on disk byte
// for byte, and that a refused or would-replace run changes nothing. The same tests
// build for Windows and run the Windows program under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client/install_paths.h"
#include "common/registry_helpers.h"
#include "common/text_lines.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "ssltls/certificate_fixtures.h"
#include "support/run_process.h"
#include "support/temp_prefix.h"

#ifdef _WIN32
#include <process.h>

#include "platform/win/win32.h"  // GetACP
#else
#include "client/sample_installation.h"
#endif

#ifdef VVC_WITH_ZIP
#include <zip.h>
#endif

namespace fs = std::filesystem;

namespace vvc::test {
namespace {

// Each line gets CR LF after it, the last one included, so {"a", "b"} gives "a\r\nb\r\n" and an
// empty list gives an empty string. The expected file contents below are built with it, because
// the client's files end their lines with CR LF.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A template that offers the remote address and port and three of the certificate
// files, but neither end point nor DH parameters.
const std::string kTemplate = Crlf({"client", "dev [device]", "dev-node [tunnel]", "remote [ip]", "port [port]",
                                    "ca [ca]", "cert [vpn]", "key [key]"});

// On Windows the program is the one next to the test binary; elsewhere it comes from the VARNOOK
// environment variable. An unset variable yields an empty name, which SetUp refuses with an
// assertion before any test runs.
std::string Program() {
#ifdef _WIN32
    return BesideTestProgram("varnook.exe");
#else
    const char* tool = std::getenv("VARNOOK");
    return tool ? tool : "";
#endif
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Only backslashes are doubled, so C:\a becomes C:\\a; quotes and other characters pass through
// unchanged. That is enough for the Windows paths that appear inside the JSON error text compared
// below.
std::string JsonEscaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// An installation varnook works on: on Linux a temporary prefix with the sample
// installation; on Windows the registry's installation values pointed at a temporary
// folder (only on a scratch machine: the Windows test script's Wine prefix).
class Varnook : public ::testing::Test {
protected:
    // Builds a fresh installation for each test, then reads its paths through the same helpers
    // varnook uses, and finally writes the Test template. The installation has to exist before
    // ReadClientDir and ReadInstallPaths run, and the template goes in only once the template
    // folder is known.
    void SetUp() override {
        ASSERT_FALSE(Program().empty()) << "VARNOOK names the program";
#ifdef _WIN32
        // The Windows branch changes machine-wide registry values, so it runs only where
        // VVC_SCRATCH_MACHINE is set; without it the test is skipped before anything is written.
        if (!std::getenv("VVC_SCRATCH_MACHINE"))
            GTEST_SKIP() << "changes the machine's registry: runs only where VVC_SCRATCH_MACHINE is set "
                            "(the Windows test script's throwaway Wine prefix)";
        // The machine as it was before the first test, and again afterwards: the
        // installation values below must not outlive the test (later tests of the
        // run, whatever their order, take the machine's own).
        prefix_.emplace();
        // The process id together with a per-process counter gives each test its own folder, both
        // across the tests of one run and across runs going on at the same time.
        static int counter = 0;
        root_ = (fs::temp_directory_path() / ("vvc-cli-" + std::to_string(_getpid()) + "-" + std::to_string(++counter)))
                    .string();
        // The empty entry comes first so that the root is created before the folders inside it.
        // Each later entry is listed after its parent, so every parent exists by the time its
        // child is made.
        for (const char* dir : {"", "\\OpenVPN", "\\OpenVPN\\bin", "\\OpenVPN\\config", "\\OpenVPN\\templates",
                                "\\OpenVPN\\help", "\\OpenVPN\\ipsec", "\\Desktop", "\\work"})
            platform::CreateDirectory(root_ + dir);
        // These values point the client's installation, configuration, template and help folders,
        // and windir, into the temporary root. varnook then finds the installation there, as it
        // would find a real one.
        const std::string key = "SOFTWARE\\OpenVPN-GUI";
        platform::RegCreateKey(RegRoot::LocalMachine, key);
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"inst_dir", root_ + "\\OpenVPN"},
                 {"config_dir", root_ + "\\OpenVPN\\config"},
                 {"template_dir", root_ + "\\OpenVPN\\templates"},
                 {"help", root_ + "\\OpenVPN\\help"},
                 {"windir", root_}})
            ASSERT_TRUE(SetRegistryValue(RegRoot::LocalMachine, key, name, RegVariant{value}));
        // The default user's Desktop shell folder is sent into the root as well, so nothing
        // varnook places on a desktop lands on the machine's own.
        const std::string shell = ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
        platform::RegCreateKey(RegRoot::Users, shell);
        ASSERT_TRUE(SetRegistryValue(RegRoot::Users, shell, "Desktop", RegVariant{root_ + "\\Desktop"}));
        // work_ ends with a separator, so work(name) and workProgramPath(name) are plain
        // concatenations.
        work_ = root_ + "\\work\\";
#else
        // On Linux the sample installation is laid into the temporary prefix, and the work folder
        // is created inside that prefix.
        prefix_.emplace();
        LaySampleInstallation(prefix_->root(), SampleInstallationDir());
        work_ = (prefix_->root() / "work").string() + "/";
        fs::create_directories(work_);
#endif
        // Both the configuration folder and the template folder end with a separator, which lets
        // later code write config + "Office_1.ovpn". The Windows 32-bit view test shows this:
        // configDir is the registry value plus "\\".
        clientDir = ReadClientDir();
        const InstallPaths other = ReadInstallPaths();
        config = other.configDir;
        templates = other.templateDir;
        // Every test gets a tunnel type named Test, taken from kTemplate.
        platform::WriteFileAtomic(templates + "Test.ovpn", kTemplate);
    }

    // Removal uses the error_code overload, so a folder that cannot be removed does not throw out
    // of TearDown. root_ stays empty when SetUp skipped, and then nothing is removed.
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
        // varnook is told which prefix to work on through VARNOOK_PREFIX; on Windows that value is
        // empty and the registry values set in SetUp decide instead. With inWork the work folder
        // is passed as the current folder, which is what relative file arguments resolve against.
        ProcessResult r = RunProcess(Program(), args, input, {{"VARNOOK_PREFIX", prefixRoot()}},
                                     inWork ? platform::NativePath(work_).string() : std::string());
#ifdef _WIN32
        // A console program's lines end with CR LF there.
        for (std::string* text : {&r.out, &r.err})
            for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
#endif
        // On Windows the output has already had each CR LF turned into LF here, so the expected
        // text is the same on both systems.
        return r;
    }
    // On Windows there is no prefix, so the value is empty; on Linux it is the root of the
    // TempPrefix made in SetUp.
    std::string prefixRoot() const {
#ifdef _WIN32
        return {};
#else
        return prefix_->root().string();
#endif
    }

    // A file of the work folder (a native path, as a script passes it).
    std::string work(const std::string& name) const { return work_ + name; }
    // Writes to the work folder through the program's own file layer, the same one used to read
    // files back in get.
    void putWork(const std::string& name, const std::string& bytes) const {
        platform::WriteFileAtomic(workProgramPath(name), bytes);
    }
    std::string workProgramPath(const std::string& name) const { return work_ + name; }

    // Returns the file's bytes. When the read throws FileError it returns the marker "<missing>",
    // which exists and the many EXPECT_EQ(..., "<missing>") checks compare against.
    std::string get(const std::string& programPath) const {
        try {
            return platform::ReadFileBytes(programPath);
        } catch (const FileError&) {
            return "<missing>";
        }
    }
    bool exists(const std::string& programPath) const { return get(programPath) != "<missing>"; }
    // Gives the names of the ordinary files in the configuration folder, without the folder
    // itself; state() puts config in front of each one. Tests compare this list before and after a
    // refused command.
    std::vector<std::string> configFiles() const { return platform::ListNormalFiles(config + "*"); }
    // This is the client's IPsec configuration, which holds every ipsec tunnel as one "conn NAME"
    // section. It reads as "<missing>" until a command writes it.
    std::string conf() const { return get(clientDir + "\\ipsec\\ipsec.conf"); }

    // A secret file readable by its owner only.
    std::string secretFile(const std::string& name, const std::string& bytes) const {
        // On POSIX the mode is replaced with owner read and write only. varnook refuses a key file
        // that others can read, as AKeyFileOthersCanReadIsRefused checks, so every secret used in
        // these tests must be made this way.
        putWork(name, bytes);
#ifndef _WIN32
        fs::permissions(work(name), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
#endif
        return work(name);
    }

    // A stored tunnel Office_1 of the Test type, with its three certificate files.
    void addOffice1(const std::vector<std::string>& more = {}) {
        // These contents are not PEM, so show reports not_pem for all three files. That is what
        // AddedTunnelsAreListedAndShownAsTheEditorLoadsThem expects.
        putWork("ca.pem", "CA certificate\r\n");
        putWork("client.pem", "public key\r\n");
        putWork("client.key.pem", "private key\r\n");
        // The name "Office 1" is stored as Office_1: the space becomes an underscore, as the
        // expected output shows. --no-adapter keeps the adapter installer's batch file from
        // running.
        std::vector<std::string> args = {"add-ssltls", "--type", "Test", "--name", "Office 1", "--remote-address",
                                         "192.0.2.7", "--ca", work("ca.pem"), "--public-key", work("client.pem"),
                                         "--private-key", work("client.key.pem"), "--no-adapter"};
        // Extra options from the caller go at the end, after all the fixed ones.
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "added ssltls Office_1\n");
    }

    // Each of these is filled in by SetUp. config and templates end with a separator. clientDir
    // does not, so paths below it are written as clientDir + "\\ipsec\\...".
    std::string clientDir, config, templates;

private:
#ifdef _WIN32
    std::string root_;
#endif
    // The optional is left empty until SetUp fills it. On both systems it holds the temporary
    // prefix for as long as the test object lives.
    std::optional<TempPrefix> prefix_;
    std::string work_;
};

// The tunnel file expected from kTemplate for addOffice1. Each placeholder is filled: [device]
// with tun, [tunnel] with the stored name, [ip] with the remote address, and [port] with the
// default 1194. The certificate lines name copies with _CA, _Publickey and _Privatekey suffixes,
// and the first line records the type.
const std::string kOffice1 = Crlf({"# Tunnel type: Test", "client", "dev tun", "dev-node Office_1", "remote 192.0.2.7",
                                   "port 1194", "ca Office_1_CA.pem", "cert Office_1_Publickey.pem",
                                   "key Office_1_Privatekey.pem"});

// ---------------------------------------------------------------- usage

TEST_F(Varnook, WrongUsageExitsWithTwoAndSaysWhatIsWrong) {
    // A wrong command line has to end with exit code 2 and the given text on standard error.
    // Standard output must stay empty, and nothing may be written.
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
        {{"add-ssltls", "--type", "Test", "--name", "x", "--replace=yes"}, "option '--replace' takes no value"},
        {{"add-ssltls", "--type", "Test", "--name", "x", "--colour=red"}, "unrecognized option '--colour'"},
        {{"list", "-x"}, "unexpected argument '-x'"},  // one dash: a word, not an option
        {{"list", "--", "--json"}, "unexpected argument '--json'"},
        {{"list", "--kind=pptp"}, "invalid value 'pptp' for --kind"},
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
    // The listing is taken once before all the cases and compared once after them, so a file
    // written by any one of the cases would show up.
    const auto before = configFiles();
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.code, 2) << c.said;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_EQ(r.out, "") << c.said;
    }
    EXPECT_EQ(configFiles(), before) << "no usage error writes anything";
    // An IPsec usage error must not create ipsec.conf either.
    EXPECT_EQ(conf(), "<missing>");
}

TEST_F(Varnook, HelpShowsTheCommandsAndEachCommandsOptions) {
    // Checks the overall help for a "varnook COMMAND " line for each of the twelve commands. The
    // trailing space makes sure the match is the command word itself and not just the start of a
    // longer word.
    const ProcessResult all = run({"--help"});
    EXPECT_EQ(all.code, 0);
    for (const char* command : {"list", "show", "types", "add-ssltls", "add-ipsec", "modify", "apply", "delete",
                                "export", "import", "set-service", "start-ipsec"})
        EXPECT_TRUE(Contains(all.out, std::string("varnook ") + command + " ")) << command;
    const ProcessResult one = run({"add-ssltls", "--help"});
    EXPECT_EQ(one.code, 0);
    EXPECT_TRUE(Contains(one.out, "Usage: varnook add-ssltls --type TYPE --name NAME")) << one.out;
    EXPECT_TRUE(Contains(one.out, "--no-adapter"));
    // Every default a left-out option takes is in the help.
    const ProcessResult ipsec = run({"add-ipsec", "--help"});
    // The help for add-ipsec names the default of each option that is left out, and says that
    // choice values are accepted in any case.
    for (const char* shown : {"--network auto", "--pfs yes", "--authmode none", "any case"})
        EXPECT_TRUE(Contains(ipsec.out, shown)) << shown << " in " << ipsec.out;
    EXPECT_TRUE(Contains(one.out, "--remote-port 1194")) << one.out;
    // The overall help also lists the exit codes, including 4 for a tunnel that does not exist.
    EXPECT_TRUE(Contains(all.out, "4 no such tunnel")) << all.out;
}

// ---------------------------------------------------------------- types, list, show

TEST_F(Varnook, TypesListsTheTemplatesOneALine) {
    const ProcessResult r = run({"types"});
    EXPECT_EQ(r.code, 0) << r.err;
    // A newline is put in front of the output so that a Test on the very first line also counts as
    // a whole line. For example, "Test\n" becomes "\nTest\n" and matches.
    EXPECT_TRUE(Contains("\n" + r.out, "\nTest\n")) << r.out;
    const ProcessResult json = run({"types", "--json"});
    EXPECT_TRUE(Contains(json.out, "\"Test\"")) << json.out;
}

// Adds one tunnel of each kind. list prints them ssltls first, then ipsec; --kind filters the
// list, and --json puts the same entries into a tunnels array.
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
    // configuration folder; what those files are (here: no certificates at all).
    std::string escapedConfig;
    // The same escaping as JsonEscaped: the configuration folder's backslashes are doubled to
    // match the JSON text.
    for (char c : config) escapedConfig += c == '\\' ? std::string("\\\\") : std::string(1, c);
    // The Test template offers the address, the port and three certificate files, so only those
    // fields appear, and no endpoint or DH. The files are shown at their copies in the
    // configuration folder. Their contents are not PEM, so each one reports not_pem.
    EXPECT_EQ(r.out, "{\"kind\":\"ssltls\",\"name\":\"Office_1\",\"type\":\"Test\",\"remote_address\":\"192.0.2.7\","
                     "\"remote_port\":\"1194\",\"ca\":\"" + escapedConfig + "Office_1_CA.pem\",\"public_key\":\"" +
                         escapedConfig + "Office_1_Publickey.pem\",\"private_key\":\"" + escapedConfig +
                         "Office_1_Privatekey.pem\",\"certificates\":{\"ca\":{\"problems\":[\"not_pem\"]},"
                         "\"public_key\":{\"problems\":[\"not_pem\"]},\"private_key\":{\"problems\":[\"not_pem\"]}}}\n");
    r = run({"show", "branch", "--kind", "ipsec"});
    // Plain-text show for an X.509 tunnel lists each field of that kind, including empty ones such
    // as ca-certificate and rekey. pfs shows its default of yes.
    EXPECT_EQ(r.out, "kind: ipsec\nname: branch\nauth: x509\nip: 198.51.100.1\nremote-subnet: 10.1.0.0/16\n"
                     "ca-certificate: \nmac: 00-11\nrekey: \nnetwork: lan\nauthmode: sha\npfs: yes\n");

    // A tunnel that does not exist gives exit code 4 for either kind, and the name appears in the
    // message.
    for (const auto& args : std::vector<std::vector<std::string>>{{"show", "Nope", "--kind", "ssltls"},
                                                                  {"show", "Nope", "--kind", "ipsec"}}) {
        r = run(args);
        EXPECT_EQ(r.code, 4);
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
    // cert.txt lists the full paths of the three copies, one per line with CR LF, in CA, public
    // key, private key order.
    EXPECT_EQ(get(config + "cert.txt"), Crlf({config + "Office_1_CA.pem", config + "Office_1_Publickey.pem",
                                              config + "Office_1_Privatekey.pem"}));
#ifndef _WIN32
    // The copied private key must have no permission bits at all for group or others.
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
    const std::string config32 = clientDir + "\\config32";
    platform::CreateDirectory(config32);
    // The key is removed from the registry as this test program sees it, so that afterwards only
    // the 32-bit view holds one.
    ASSERT_EQ(platform::RegDeleteTree(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI"), platform::kErrorSuccess);
    // The destructor deletes the 32-bit key even when an ASSERT below returns early, so later
    // tests do not pick up its folders.
    struct Cleanup {
        std::string reg, key;
        ~Cleanup() { RunProcess(reg, {"delete", key, "/f", "/reg:32"}); }
    } cleanup{reg, key};
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"inst_dir", clientDir}, {"config_dir", config32}, {"template_dir", templates.substr(0, templates.size() - 1)}}) {
        const ProcessResult added = RunProcess(reg, {"add", key, "/v", name, "/d", value, "/f", "/reg:32"});
        ASSERT_EQ(added.code, 0) << added.err;
    }
    // reg's query fails for the 64-bit view, which shows that the key exists in the 32-bit view
    // only.
    ASSERT_NE(RunProcess(reg, {"query", key, "/reg:64"}).code, 0) << "the key is in the 32-bit view only";

    // Reading the installation through the helper finds the 32-bit key and adds the separator to
    // config32.
    EXPECT_EQ(ReadInstallPaths().configDir, config32 + "\\");
    addOffice1();
    EXPECT_EQ(get(config32 + "\\Office_1.ovpn"), kOffice1);
    // The tunnel goes to the folder named by the 32-bit key, not to the one SetUp wrote.
    EXPECT_EQ(get(config + "Office_1.ovpn"), "<missing>");

    // A value written with the program's own registry helper ends up in the 32-bit view, and no
    // key is created in the 64-bit one.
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
    // The UTF-8 code units are copied byte for byte into a std::string, so names can be compared
    // with the UTF-8 literals above.
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

TEST_F(Varnook, NamesBeyondTheCodePage) {
    const std::string cyrillic = "\u041E\u0444\u0438\u0441";  // "Office" in Russian
    const std::string japanese = "\u8868\u30BD";  // in code page 932 both have 0x5C ('\\') as their second byte
    // A certificate in a folder named in Cyrillic, and one in a folder whose name is
    // Japanese.
    std::string ca[2];
    // Two certificates are made, one in a folder with a Cyrillic name and one in a folder with a
    // Japanese name. ca[] keeps their paths as UTF-8.
    int i = 0;
    for (const std::string& folderName : {cyrillic, japanese}) {
        // The folder name is built from UTF-8 code units, so it is never passed through the narrow
        // code page.
        const fs::path folder = platform::NativePath(work("")) / fs::path(std::u8string(folderName.begin(), folderName.end()));
        fs::create_directories(folder);
        // Each copy contains the name of its own folder, so the stored certificate shows which
        // source it came from.
        std::ofstream(folder / "ca.pem", std::ios::binary) << "CA " << folderName << "\r\n";
        ca[i++] = Utf8Of(folder / "ca.pem");
    }
    // RunProcessUtf8 passes the arguments as UTF-8, and the runs do not use the work folder. CR LF
    // is turned into LF here too, because this lambda does not go through run().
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
    // On Linux, both a name and a certificate path outside Windows-1252 end with exit code 1. The
    // message starts with the option that carries the value and mentions "character", and the
    // listing checked afterwards is unchanged.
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
    // A name that fits is tried only when the system code page is 932 (Japanese) or 1251
    // (Cyrillic). On any other code page fitting stays empty and that block is skipped.
    const std::string fitting = acp == 932 ? japanese : acp == 1251 ? cyrillic : std::string();
    // Thai: in none of these code pages. 20 characters, 60 bytes: within the name's
    // limit, which counts characters as the editor's box does.
    std::string foreign;
    // U+0E01 takes 3 bytes in UTF-8, so 20 of them are 60 bytes. The name limit counts characters,
    // so the name stays within it; what refuses it is that the code page cannot hold it.
    for (int k = 0; k < 20; ++k) foreign += "\u0E01";
    if (!fitting.empty()) {
        r = add(fitting, ca[1]);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "added ssltls " + fitting + "\n");
        // Inside the tunnel file the name is expected in the system code page, not in UTF-8;
        // ProgramToFileText gives the same conversion.
        const std::string inFile = platform::ProgramToFileText(fitting);
        EXPECT_TRUE(Contains(get(config + fitting + ".ovpn"), "dev-node " + inFile + "\r\nremote")) << "in the code page";
        EXPECT_EQ(get(config + fitting + "_CA.pem"), "CA " + japanese + "\r\n");
        const ProcessResult list = run({"list", "--kind", "ssltls"});
        EXPECT_TRUE(Contains(list.out, "ssltls " + fitting + "\n")) << list.out;
        const auto files = configFiles();
        EXPECT_NE(std::find(files.begin(), files.end(), fitting + ".ovpn"), files.end());
    }
    // The refused name must leave no file behind, and the message names the tunnel file that could
    // not be stored.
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
    // With the work folder as the current folder, "ca.pem" resolves against it.
    ProcessResult r = run({"add-ssltls", "--type", "Test", "--name", "rel", "--ca", "ca.pem", "--no-adapter"}, {},
                          /*inWork=*/true);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get(config + "rel_CA.pem"), "relative CA\r\n");
#ifdef VVC_WITH_ZIP
    // With the archive build, the same relative resolution applies to the export target and the
    // import source. The tunnel is deleted in between, so the import is the only thing that can
    // bring rel_CA.pem back.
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
    // Each case has to end with exit code 1 and error text containing every string listed for it.
    // Bad values exit with 1, whereas usage errors exit with 2. The listing is checked after every
    // single case.
    const Case cases[] = {
        {{"--type", "Missing", "--name", "x"}, {"--type", "Missing.ovpn"}},
        {{"--type", "Test", "--name", "x", "--dh", work("dh.pem")}, {"--dh", "does not offer", "Test"}},
        {{"--type", "Test", "--name", "x", "--local-endpoint", "10.0.0.1"}, {"--local-endpoint", "does not offer"}},
        {{"--type", "Test", "--name", "x", "--ca", work("absent.pem")}, {"--ca", "absent.pem"}},
        {{"--type", "Test", "--name", "x", "--remote-port", "11a4"}, {"--remote-port", "digits"}},
        {{"--type", "Test", "--name", "x", "--remote-address", "1234567890.123456"}, {"--remote-address", "15"}},
        {{"--type", "Test", "--name", ""}, {"--name", "empty"}},
        {{"--type", "Test", "--name", "nul"}, {"\"nul\"", "keeps for a device"}},
        {{"--type", "Test", "--name", "Com1"}, {"\"Com1\"", "keeps for a device"}},
    };
    const auto before = configFiles();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"add-ssltls", "--no-adapter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = run(args);
        // c.args[1] is the value of --type, which labels the failing case.
        EXPECT_EQ(r.code, 1) << c.args[1];
        for (const std::string& s : c.said) EXPECT_TRUE(Contains(r.err, s)) << r.err << " lacks " << s;
        EXPECT_EQ(configFiles(), before) << r.err;
    }
}

TEST_F(Varnook, AddIpsecRefusesADevicesName) {
    // Device names are refused for IPsec tunnels as well, here in upper and lower case. No section
    // by that name may appear in list.
    for (const char* name : {"NUL", "lpt3"}) {
        const ProcessResult r =
            run({"add-ipsec", "--auth", "x509", "--name", name, "--ip", "192.0.2.1", "--remote-subnet", "10.0.0.0/8"});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(Contains(r.err, std::string("\"") + name + "\" is a name Windows keeps for a device")) << r.err;
        EXPECT_FALSE(Contains(run({"list"}).out, name));
    }
}

TEST_F(Varnook, AnExistingTunnelIsReplacedOnlyWithReplace) {
    addOffice1();
    const std::string stored = get(config + "Office_1.ovpn");
    putWork("new-ca.pem", "new CA\r\n");
    const std::vector<std::string> again = {"add-ssltls", "--type", "Test", "--name", "Office_1", "--remote-address",
                                            "192.0.2.99", "--ca", work("new-ca.pem"), "--no-adapter"};
    ProcessResult r = run(again);
    // Adding over an existing name without --replace gives exit code 3 and suggests --replace. The
    // tunnel file and its CA copy stay byte for byte as they were.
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
    // Only the first line of standard input is the key, without its CR LF. The name "home office"
    // is stored as home_office.
    ProcessResult r = run({"add-ipsec", "--auth", "psk", "--name", "home office", "--ip", "203.0.113.5",
                           "--remote-subnet", "10.9.0.0/24", "--pfs", "yes", "--psk-stdin"},
                          "s3cret key\r\nsecond line\r\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "added ipsec home_office\n");
    // A PSK section has no Mac, rightca, rekey or authmode lines, unlike an X.509 one. network and
    // pfs take their defaults, auto and Yes, and a blank line ends the section.
    EXPECT_EQ(conf(), Crlf({"conn home_office", " left=%any", " right=203.0.113.5", " rightsubnet=10.9.0.0/24",
                            " presharedkey=s3cret key", " network=auto", " auto=start", " pfs=Yes", ""}));
    r = run({"show", "home_office", "--kind", "ipsec", "--json"});
    // show reports only that a key is set (psk_set), never the key itself. The check on the next
    // line makes sure the key text appears in neither output.
    EXPECT_EQ(r.out, "{\"kind\":\"ipsec\",\"name\":\"home_office\",\"auth\":\"psk\",\"ip\":\"203.0.113.5\","
                     "\"remote_subnet\":\"10.9.0.0/24\",\"network\":\"auto\",\"pfs\":\"yes\",\"psk_set\":true}\n");
    EXPECT_FALSE(Contains(r.out + r.err, "s3cret"));

    // A second one with the same name: nothing changes without --replace.
    const std::string before = conf();
    // This time the key comes from a file readable by its owner only, which --psk-file requires on
    // POSIX.
    const std::string keyFile = secretFile("psk.txt", "other key\n");
    const std::vector<std::string> again = {"add-ipsec", "--auth", "psk", "--name", "home_office", "--ip",
                                            "203.0.113.6", "--remote-subnet", "10.9.0.0/24", "--psk-file", keyFile};
    r = run(again);
    // Exit code 3, and ipsec.conf is unchanged byte for byte until --replace is given.
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(conf(), before);
    std::vector<std::string> replace = again;
    replace.push_back("--replace");
    r = run(replace);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "replaced ipsec home_office\n");
    EXPECT_EQ(conf(), Crlf({"conn home_office", " left=%any", " right=203.0.113.6", " rightsubnet=10.9.0.0/24",
                            " presharedkey=other key", " network=auto", " auto=start", " pfs=Yes", ""}));
    EXPECT_FALSE(Contains(r.out + r.err, "other key"));
}

TEST_F(Varnook, SecretsThatCannotBeUsedAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        std::string bytes;
        bool fromStdin;
        std::string said;
    };
    // These are an empty first line followed by a key on the second line, empty standard input,
    // and a key file that does not exist. Each ends with exit code 1 before ipsec.conf is created.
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
            // The absent file is named but never written; the others are made with owner-only
            // permissions so that permissions are not why they are refused.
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
    // One group-read bit added to an owner-only file is enough for varnook to refuse it. The
    // message names both the option and the file.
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
    // "1", "2", "3" and "4" are accepted as address and subnet values, which shows these fields
    // are not checked for form here.
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "a", "--ip", "1", "--remote-subnet", "2"}).code, 0);
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "b", "--ip", "3", "--remote-subnet", "4"}).code, 0);
    // This static key is written directly, beside the tunnel varnook made.
    platform::WriteFileAtomic(config + "Office_1_Static.key", "static\r\n");

    ProcessResult r = run({"delete", "Office_1", "--kind", "ssltls"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "deleted ssltls Office_1\n");
    // Deleting the tunnel removes the tunnel file and its three certificate copies, but leaves the
    // static key file in place.
    for (const char* gone : {"Office_1.ovpn", "Office_1_CA.pem", "Office_1_Publickey.pem", "Office_1_Privatekey.pem"})
        EXPECT_FALSE(exists(config + gone)) << gone;
    EXPECT_TRUE(exists(config + "Office_1_Static.key")) << "the editor's delete keeps the static key too";

    r = run({"delete", "a", "--kind", "ipsec"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only section b is left, in the full X.509 layout, with the empty fields still written as
    // empty lines.
    EXPECT_EQ(conf(), Crlf({"conn b", " left=%any", " Mac=", " right=3", " rightsubnet=4", " rightca=", " network=auto",
                            " auto=start", " rekey=", " authmode=", " pfs=Yes", ""}));
    // A second delete of either tunnel gives exit code 4 with "there is no", and leaves ipsec.conf
    // as it was.
    for (const auto& args : std::vector<std::vector<std::string>>{{"delete", "a", "--kind", "ipsec"},
                                                                  {"delete", "Office_1", "--kind", "ssltls"}}) {
        const std::string before = conf();
        r = run(args);
        EXPECT_EQ(r.code, 4) << args[1];
        EXPECT_TRUE(Contains(r.err, "there is no")) << r.err;
        EXPECT_EQ(conf(), before);
    }
    EXPECT_EQ(run({"list"}).out, "ipsec b\n");
}


// ---------------------------------------------------------------- defaults, names, messages

// Options left out take the editor's defaults, and each tunnel shows its own values
// however the next one in ipsec.conf is set.
TEST_F(Varnook, AddIpsecTakesTheEditorsDefaultsAndShowsOnlyItsOwnValues) {
    ASSERT_EQ(run({"add-ipsec", "--auth", "psk", "--name", "home", "--ip", "203.0.113.5", "--remote-subnet",
                   "10.9.0.0/24", "--psk-stdin"},
                  "key\n")
                  .code,
              0);
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "next", "--ip", "198.51.100.9", "--remote-subnet",
                   "10.1.0.0/16", "--network", "LAN", "--authmode", "Sha", "--pfs", "NO"})
                  .code,
              0);
    // Choice values are normalised when they are written: LAN becomes lan, Sha becomes SHA and NO
    // becomes No. The PSK section keeps the defaults network=auto and pfs=Yes.
    EXPECT_EQ(conf(), Crlf({"conn home", " left=%any", " right=203.0.113.5", " rightsubnet=10.9.0.0/24",
                            " presharedkey=key", " network=auto", " auto=start", " pfs=Yes", "", "conn next",
                            " left=%any", " Mac=", " right=198.51.100.9", " rightsubnet=10.1.0.0/16", " rightca=",
                            " network=lan", " auto=start", " rekey=", " authmode=SHA", " pfs=No", ""}));
    // Plain show for a PSK tunnel lists no X.509 fields. It ends with psk-set instead of the key.
    EXPECT_EQ(run({"show", "home", "--kind", "ipsec"}).out,
              "kind: ipsec\nname: home\nauth: psk\nip: 203.0.113.5\nremote-subnet: 10.9.0.0/24\nnetwork: auto\n"
              "pfs: yes\npsk-set: yes\n");

    // A section written before, with empty network and PFS lines, keeps to itself.
    platform::WriteFileAtomic(clientDir + "\\ipsec\\ipsec.conf",
                              Crlf({"conn old", " left=%any", " right=192.0.2.1", " rightsubnet=10.0.0.0/8",
                                    " presharedkey=k", " network=", " auto=start", " pfs=", "", "conn next",
                                    " right=198.51.100.9", " network=lan", " pfs=No", ""}));
    EXPECT_EQ(run({"show", "old", "--kind", "ipsec"}).out,
              "kind: ipsec\nname: old\nauth: psk\nip: 192.0.2.1\nremote-subnet: 10.0.0.0/8\npsk-set: yes\n");
}

// Output names a tunnel as it is stored, however the command line spelt it.
TEST_F(Varnook, OutputNamesTunnelsAsStored) {
    addOffice1();
    // Lookup ignores case: "office_1" finds the tunnel, and every output spells it Office_1 as
    // stored.
    EXPECT_TRUE(Contains(run({"show", "office_1", "--kind", "ssltls"}).out, "name: Office_1\n"));
    ProcessResult r = run({"add-ssltls", "--type", "Test", "--name", "office_1", "--no-adapter"});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.err, "tunnel Office_1 exists")) << r.err;
    r = run({"add-ssltls", "--type", "Test", "--name", "office_1", "--no-adapter", "--replace"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "replaced ssltls Office_1\n");
    EXPECT_EQ(run({"list"}).out, "ssltls Office_1\n");
    // Delete also finds the tunnel in upper case and reports the stored spelling.
    r = run({"delete", "OFFICE_1", "--kind", "ssltls"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "deleted ssltls Office_1\n");
}

// Errors name the options; values of choices are taken in any case.
TEST_F(Varnook, MessagesNameTheOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    // The X.509 add command without --ip; each case below supplies its own --ip.
    const std::vector<std::string> ipsec = {"add-ipsec", "--auth", "x509", "--name", "n", "--remote-subnet", "10.0.0.0/8"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = ipsec;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const Case cases[] = {
        {with({"--ip", "1.2.3.4\nconn evil"}), "--ip cannot hold a line break"},
        {with({"--ip", "1", "--ca-certificate", "CN=a\r\n right=x"}), "--ca-certificate cannot hold a line break"},
        {with({"--ip", "1", "--mac", "00-11-22-33-44-55-66"}), "--mac: at most 17 characters"},
        {{"add-ssltls", "--type", "Test", "--name", "x", "--no-adapter", "--remote-address", "1.2\n3"},
         "--remote-address cannot hold a line break"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.said;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
    }
    EXPECT_EQ(conf(), "<missing>");
    // Choice values in any case are accepted: YES, Ras, MD5, and IPSEC for --kind.
    EXPECT_EQ(run(with({"--ip", "1", "--pfs", "YES", "--network", "Ras", "--authmode", "MD5"})).code, 0);
    EXPECT_EQ(run({"list", "--kind", "IPSEC"}).out, "ipsec n\n");
}

// Spaces of a secret are part of it, from a file or from standard input alike.
TEST_F(Varnook, SecretsKeepTheirSpaces) {
    // From standard input, only the line end is dropped: leading and trailing spaces stay in the
    // stored key.
    ASSERT_EQ(run({"add-ipsec", "--auth", "psk", "--name", "a", "--ip", "1", "--remote-subnet", "2", "--psk-stdin"},
                  "  two spaces each side  \n")
                  .code,
              0);
    // From a file the same holds, with CR LF as the line end.
    ASSERT_EQ(run({"add-ipsec", "--auth", "psk", "--name", "b", "--ip", "1", "--remote-subnet", "2", "--psk-file",
                   secretFile("k.txt", " one each side \r\n")})
                  .code,
              0);
    EXPECT_TRUE(Contains(conf(), " presharedkey=  two spaces each side  \r\n")) << conf();
    EXPECT_TRUE(Contains(conf(), " presharedkey= one each side \r\n")) << conf();
}

// ---------------------------------------------------------------- exit codes, --quiet, --json

TEST_F(Varnook, AMissingTunnelHasItsOwnExitCode) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    const Case cases[] = {
        {{"delete", "Nope", "--kind", "ssltls"}, 4, ""},
        {{"delete", "Nope", "--kind", "ipsec"}, 4, ""},
        {{"delete", "Nope", "--kind", "ipsec", "--if-exists"}, 0, "absent ipsec Nope\n"},
        {{"delete", "Nope", "--kind", "ssltls", "--if-exists", "--quiet"}, 0, ""},
        {{"modify", "Nope", "--kind", "ssltls", "--remote-address", "1"}, 4, ""},
        {{"modify", "Nope", "--kind", "ipsec", "--ip", "1"}, 4, ""},
        {{"show", "Nope", "--kind", "ipsec"}, 4, ""},
    };
    for (const Case& c : cases) {
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[3] << ": " << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // With --json an error is one JSON object on standard error.
    ProcessResult r = run({"delete", "Nope", "--kind", "ipsec", "--json"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "{\"error\":\"there is no IPsec tunnel Nope in " + JsonEscaped(clientDir) +
                         "\\\\ipsec\\\\ipsec.conf\",\"code\":4}\n");
    // A usage error also comes out as JSON when --json appears on the same command line, here
    // after the option that was not recognised.
    r = run({"list", "--colour", "--json"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "{\"error\":\"unrecognized option '--colour'\",\"code\":2}\n");
    // --quiet leaves out the result, never the error.
    addOffice1();
    // --quiet hides the listing. In the next run it still lets the exit code and the error text of
    // a missing tunnel through.
    r = run({"list", "--quiet"});
    EXPECT_EQ(r.out, "");
    r = run({"show", "Nope", "--kind", "ssltls", "--quiet"});
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(Contains(r.err, "Nope")) << r.err;
}

// ---------------------------------------------------------------- modify

TEST_F(Varnook, ModifyChangesSomeFieldsAndKeepsTheCertificateSet) {
    addOffice1();
    putWork("new-ca.pem", "new CA\r\n");
    // The name is given in lower case and output reports it as stored. Only the port changes in
    // the tunnel file, and the CA copy is replaced.
    ProcessResult r = run({"modify", "office_1", "--kind", "ssltls", "--remote-port", "443", "--ca", work("new-ca.pem")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "modified ssltls Office_1\n");
    std::string want = kOffice1;
    // "port 1194" is 9 characters long; replacing them gives the expected file with port 443 and
    // every other line untouched.
    want.replace(want.find("port 1194"), 9, "port 443");
    EXPECT_EQ(get(config + "Office_1.ovpn"), want);
    EXPECT_EQ(get(config + "Office_1_CA.pem"), "new CA\r\n");
    // The keys not given again stay, as the tunnel file still names them.
    EXPECT_EQ(get(config + "Office_1_Publickey.pem"), "public key\r\n");
    EXPECT_EQ(get(config + "Office_1_Privatekey.pem"), "private key\r\n");

    // Asked for what it is already: nothing is written.
    const auto before = fs::last_write_time(platform::NativePath(config + "Office_1.ovpn"));
    r = run({"modify", "Office_1", "--kind", "ssltls", "--remote-port", "443"});
    EXPECT_EQ(r.out, "unchanged ssltls Office_1\n");
    EXPECT_EQ(fs::last_write_time(platform::NativePath(config + "Office_1.ovpn")), before);

    // An option the type does not offer ends with exit code 1. An option that belongs only to the
    // other kind, such as --pfs for ssltls, is a usage error with exit code 2.
    r = run({"modify", "Office_1", "--kind", "ssltls", "--dh", work("new-ca.pem")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "--dh: the tunnel type Test does not offer")) << r.err;
    r = run({"modify", "Office_1", "--kind", "ssltls", "--pfs", "no"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(Contains(r.err, "--pfs is for --kind ipsec")) << r.err;
}

TEST_F(Varnook, ModifyKeepsTheIpsecSectionWhereItStands) {
    // Three PSK tunnels a, b and c, in that order, each with its own key so the check can tell
    // them apart.
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(run({"add-ipsec", "--auth", "psk", "--name", name, "--ip", "1", "--remote-subnet", "2", "--psk-stdin"},
                      std::string("key ") + name + "\n")
                      .code,
                  0);
    ProcessResult r = run({"modify", "b", "--kind", "ipsec", "--ip", "192.0.2.2", "--pfs", "no"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "modified ipsec b\n");
    // Builds the expected PSK section for a tunnel, ending with the empty line that separates
    // sections.
    auto section = [](const std::string& name, const std::string& ip, const char* pfs) {
        return std::vector<std::string>{"conn " + name, " left=%any", " right=" + ip, " rightsubnet=2",
                                        " presharedkey=key " + name, " network=auto", " auto=start",
                                        std::string(" pfs=") + pfs, ""};
    };
    std::vector<std::string> want;
    for (const auto& part : {section("a", "1", "Yes"), section("b", "192.0.2.2", "No"), section("c", "1", "Yes")})
        want.insert(want.end(), part.begin(), part.end());
    // The modified section stays between a and c, and keeps the key it had.
    EXPECT_EQ(conf(), Crlf(want)) << "the key is kept and b stays between a and c";

    // To X.509, with the fields of that kind.
    r = run({"modify", "b", "--kind", "ipsec", "--auth", "x509", "--mac", "00-11", "--authmode", "md5"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(conf(), "conn b\r\n left=%any\r\n Mac=00-11\r\n right=192.0.2.2\r\n")) << conf();
    EXPECT_TRUE(Contains(conf(), " authmode=MD5\r\n pfs=No\r\n\r\nconn c\r\n")) << conf();
    // Back to psk needs a key.
    r = run({"modify", "b", "--kind", "ipsec", "--auth", "psk"});
    EXPECT_EQ(r.code, 2);
}

// ---------------------------------------------------------------- apply

class VarnookApply : public Varnook {
protected:
    // The base SetUp may skip on Windows without creating any installation, so the work files are
    // written only when it did not. The entries refer to these files by names relative to the
    // document.
    void SetUp() override {
        Varnook::SetUp();
        if (IsSkipped()) return;
        putWork("ca.pem", "CA certificate\r\n");
        putWork("client.pem", "public key\r\n");
        putWork("client.key.pem", "private key\r\n");
        // The PSK file of kHomeEntry, readable by its owner only.
        secretFile("home.psk", "home key\n");
    }
    // The document in the work folder; its files are named relative to it.
    std::string document(const std::string& tunnels) {
        // The document is written into the work folder; the relative file names inside its entries
        // resolve against it.
        putWork("fleet.json", "{\"tunnels\": [" + tunnels + "]}");
        return work("fleet.json");
    }
    // Every file of the configuration folder and ipsec.conf, with its time.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> state() const {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
        std::vector<std::string> all = configFiles();
        for (std::string& f : all) f = config + f;
        all.push_back(clientDir + "\\ipsec\\ipsec.conf");
        // ipsec.conf is included only once it exists.
        for (const std::string& f : all)
            if (exists(f)) files[f] = {get(f), fs::last_write_time(platform::NativePath(f))};
        return files;
    }
};

// Adapter false has the effect of --no-adapter. The file names are relative to the document.
const std::string kOfficeEntry =
    R"({"kind": "ssltls", "name": "Office 1", "type": "Test", "remote_address": "192.0.2.7", "ca": "ca.pem",
        "public_key": "client.pem", "private_key": "client.key.pem", "adapter": false})";
const std::string kHomeEntry =
    R"({"kind": "ipsec", "name": "home", "auth": "psk", "ip": "203.0.113.5", "remote_subnet": "10.9.0.0/24",
        "psk_file": "home.psk"})";
// rekey is given as a JSON number and pfs as "no". The JSON output of a later run shows them
// written as rekey=3600 and pfs=No.
const std::string kBranchEntry =
    R"({"kind": "ipsec", "name": "branch", "auth": "x509", "ip": "198.51.100.1", "remote_subnet": "10.1.0.0/16",
        "mac": "00-11", "rekey": 3600, "authmode": "SHA", "pfs": "no"})";

TEST_F(VarnookApply, ASecondRunFindsEverythingUnchangedAndWritesNothing) {
    const std::string doc = document(kOfficeEntry + "," + kHomeEntry + "," + kBranchEntry);
    // A dry run reports what would be created, in the document's order, and writes nothing: no
    // ipsec.conf and no tunnel file.
    ProcessResult r = run({"apply", doc, "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "would create ssltls Office_1\nwould create ipsec home\nwould create ipsec branch\n");
    EXPECT_EQ(conf(), "<missing>");
    EXPECT_FALSE(exists(config + "Office_1.ovpn"));

    r = run({"apply", doc});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "created ssltls Office_1\ncreated ipsec home\ncreated ipsec branch\n");
    EXPECT_EQ(get(config + "Office_1.ovpn"), kOffice1);
    EXPECT_EQ(get(config + "Office_1_Privatekey.pem"), "private key\r\n");
    EXPECT_EQ(conf(), Crlf({"conn home", " left=%any", " right=203.0.113.5", " rightsubnet=10.9.0.0/24",
                            " presharedkey=home key", " network=auto", " auto=start", " pfs=Yes", "", "conn branch",
                            " left=%any", " Mac=00-11", " right=198.51.100.1", " rightsubnet=10.1.0.0/16",
                            " rightca=", " network=auto", " auto=start", " rekey=3600", " authmode=SHA", " pfs=No",
                            ""}));

    // After the real run a second apply finds each tunnel unchanged, and the state, including
    // every file time, is the same.
    const auto before = state();
    r = run({"apply", doc, "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"dry_run\":false,\"tunnels\":[{\"result\":\"unchanged\",\"kind\":\"ssltls\",\"name\":\"Office_1\"},"
                     "{\"result\":\"unchanged\",\"kind\":\"ipsec\",\"name\":\"home\"},"
                     "{\"result\":\"unchanged\",\"kind\":\"ipsec\",\"name\":\"branch\"}]}\n");
    EXPECT_EQ(state(), before) << "nothing written, no file's time changed";

    // One value and one key file changed: only that tunnel changes, the others stay.
    putWork("client.key.pem", "new private key\r\n");
    // home.psk is rewritten with the same bytes, and home is still expected to be unchanged. Only
    // a key that actually differs counts as a change.
    secretFile("home.psk", "home key\n");
    // A copy of kBranchEntry has "3600" replaced by "600", so only branch's rekey differs.
    // Office_1 differs only in its private key file.
    r = run({"apply", document(kOfficeEntry + "," + kHomeEntry + "," +
                               std::string(kBranchEntry).replace(kBranchEntry.find("3600"), 4, "600"))});
    EXPECT_EQ(r.out, "changed ssltls Office_1\nunchanged ipsec home\nchanged ipsec branch\n");
    EXPECT_EQ(get(config + "Office_1_Privatekey.pem"), "new private key\r\n");
    EXPECT_TRUE(Contains(conf(), " rekey=600\r\n")) << conf();
    // The changed branch section is rewritten where it stood, so home still comes first.
    EXPECT_TRUE(conf().starts_with("conn home\r\n")) << "the changed section stays where it was";
}

TEST_F(VarnookApply, ATunnelThatCannotBeMadeStopsNothingElse) {
    // Each of the first five entries fails for its own reason: a missing key file, a field the
    // type does not offer, a choice value that is not allowed, an unknown field, and an unknown
    // kind. home still gets created after them.
    const std::string doc = document(
        R"({"kind": "ipsec", "name": "nokey", "auth": "psk", "ip": "1", "remote_subnet": "2", "psk_file": "absent.psk"},)"
        R"({"kind": "ssltls", "name": "odd", "type": "Test", "dh": "ca.pem"},)"
        R"({"kind": "ipsec", "name": "typo", "auth": "x509", "ip": "1", "remote_subnet": "2", "pfs": "maybe"},)"
        R"({"kind": "ipsec", "name": "extra", "auth": "x509", "ip": "1", "remote_subnet": "2", "colour": "red"},)"
        R"({"kind": "pptp", "name": "old"},)" +
        kHomeEntry);
    const ProcessResult r = run({"apply", doc});
    // Exit code 5 means at least one entry failed while the others were still applied. An entry
    // whose kind cannot be used is shown with "-" for its kind.
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.out, "failed ipsec nokey\nfailed ssltls odd\nfailed ipsec typo\nfailed ipsec extra\nfailed - old\n"
                     "created ipsec home\n");
    for (const char* said : {"absent.psk", "\"dh\": the tunnel type Test does not offer", "\"pfs\": \"maybe\"",
                             "unknown field \"colour\"", "\"kind\" must be"})
        EXPECT_TRUE(Contains(r.err, said)) << said << " in " << r.err;
    EXPECT_EQ(run({"list"}).out, "ipsec home\n");
}

TEST_F(VarnookApply, PruneRemovesWhatTheDocumentDoesNotName) {
    addOffice1();
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "old", "--ip", "1", "--remote-subnet", "2"}).code, 0);
    const std::string doc = document(kHomeEntry);
    ProcessResult r = run({"apply", doc, "--prune", "--dry-run"});
    // --prune also lists, after the document's entries, each stored tunnel the document does not
    // name. With --dry-run nothing is removed.
    EXPECT_EQ(r.out, "would create ipsec home\nwould remove ssltls Office_1\nwould remove ipsec old\n");
    EXPECT_EQ(run({"list"}).out, "ssltls Office_1\nipsec old\n");
    r = run({"apply", doc, "--prune"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "created ipsec home\nremoved ssltls Office_1\nremoved ipsec old\n");
    EXPECT_EQ(run({"list"}).out, "ipsec home\n");
    // Run again, prune finds nothing left to remove.
    EXPECT_EQ(run({"apply", doc, "--prune"}).out, "unchanged ipsec home\n");

    // An entry whose kind is mistyped fails, and keeps the tunnel it names.
    ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", "kept", "--ip", "1", "--remote-subnet", "2"}).code, 0);
    // The mistyped kind cannot say which tunnel it means, so the entry fails and prune keeps the
    // tunnel named kept. Exit code 5.
    r = run({"apply", document(kHomeEntry + R"(, {"kind": "ipsek", "name": "kept"})"), "--prune"});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.out, "unchanged ipsec home\nfailed - kept\n");
    EXPECT_EQ(run({"list"}).out, "ipsec home\nipsec kept\n");
}

TEST_F(VarnookApply, ADocumentThatCannotBeReadChangesNothing) {
    // These are broken JSON, an array instead of an object, a misspelt top-level key, and 200
    // nested brackets. Each ends with exit code 1 naming the file, with nothing on standard
    // output, so even --prune removes nothing.
    for (const std::string& text : {std::string("{\"tunnels\": [}"), std::string("[]"), std::string("{\"tunnel\": []}"),
                                    std::string(200, '[')}) {
        putWork("bad.json", text);
        const ProcessResult r = run({"apply", work("bad.json"), "--prune"});
        EXPECT_EQ(r.code, 1) << text;
        EXPECT_TRUE(Contains(r.err, "bad.json")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A document that does not exist is also exit code 1.
    EXPECT_EQ(run({"apply", work("absent.json")}).code, 1);
}

// ---------------------------------------------------------------- parallel runs

// Scripts that overlap: every round starts adds, replacements and deletes of both
// kinds at once, each its own varnook. Each must succeed, and at the end exactly the
// tunnels the successful commands leave are there, each once, with its last values.
TEST_F(Varnook, ParallelRunsLoseNoTunnel) {
    constexpr int kRounds = 4;
    // Each round runs 6 new ipsec adds, one ipsec replace, one ipsec delete, 3 new ssltls adds,
    // one ssltls replace and one ssltls delete: 13 processes at once.
    constexpr int kNewIpsec = 6, kNewSslTls = 3;  // per round: 13 processes at once
    std::set<std::string> ipsec, ssl;             // what should be there
    std::map<std::string, std::string> ipsecIp;   // its address
    // The tunnels the rounds replace and delete, made first.
    for (int r = 0; r < kRounds; ++r)
        for (const char* role : {"replace", "delete"}) {
            const std::string name = std::string(role) + std::to_string(r);
            ASSERT_EQ(run({"add-ipsec", "--auth", "x509", "--name", name, "--ip", "198.51.100.1", "--remote-subnet",
                           "10.0.0.0/8"})
                          .code,
                      0);
            platform::WriteFileAtomic(config + name + ".ovpn", "# Tunnel type: Test\r\nremote 192.0.2.1\r\n");
            ipsec.insert(name);
            ipsecIp[name] = "198.51.100.1";
            ssl.insert(name);
        }
    for (int r = 0; r < kRounds; ++r) {
        const std::string n = std::to_string(r);
        std::vector<std::vector<std::string>> commands;
        for (int i = 0; i < kNewIpsec; ++i) {
            // The address depends on i only, so names in different rounds share addresses. The
            // final check therefore compares each name's own right= line.
            const std::string name = "new" + n + "_" + std::to_string(i), ip = "203.0.113." + std::to_string(i + 1);
            commands.push_back({"add-ipsec", "--auth", "x509", "--name", name, "--ip", ip, "--remote-subnet", "10.9.0.0/16"});
            ipsec.insert(name);
            ipsecIp[name] = ip;
        }
        // The replace target's expected address becomes the new one. Its section must still be
        // there only once.
        commands.push_back({"add-ipsec", "--auth", "x509", "--name", "replace" + n, "--ip", "192.0.2.99",
                            "--remote-subnet", "10.1.0.0/16", "--replace"});
        ipsecIp["replace" + n] = "192.0.2.99";
        commands.push_back({"delete", "delete" + n, "--kind", "ipsec"});
        ipsec.erase("delete" + n);
        for (int i = 0; i < kNewSslTls; ++i) {
            const std::string name = "ssl" + n + "_" + std::to_string(i);
            commands.push_back({"add-ssltls", "--type", "Test", "--name", name, "--remote-address", "192.0.2.10",
                                "--no-adapter"});
            ssl.insert(name);
        }
        commands.push_back({"add-ssltls", "--type", "Test", "--name", "replace" + n, "--remote-address", "192.0.2.20",
                            "--no-adapter", "--replace"});
        commands.push_back({"delete", "delete" + n, "--kind", "ssltls"});
        ssl.erase("delete" + n);

        // results is sized before the threads start, so each thread writes only its own slot and
        // nothing is reallocated while they run.
        std::vector<ProcessResult> results(commands.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < commands.size(); ++i)
            threads.emplace_back([&, i] { results[i] = run(commands[i]); });
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < commands.size(); ++i) {
            std::string command;
            for (const std::string& arg : commands[i]) command += arg + " ";
            // Every command must succeed even while the others run, including the deletes.
            EXPECT_EQ(results[i].code, 0) << "round " << r << ": " << command << "\n" << results[i].err;
        }
    }

    // Collects the section names into a multiset, so a section written twice would show up as a
    // duplicate.
    const std::vector<std::string> lines = SplitLines(conf());
    std::multiset<std::string> sections;
    for (const std::string& line : lines)
        if (line.rfind("conn ", 0) == 0) sections.insert(line.substr(5));
    EXPECT_EQ(sections, std::multiset<std::string>(ipsec.begin(), ipsec.end()));
    for (const std::string& name : ipsec) {
        const auto at = std::find(lines.begin(), lines.end(), "conn " + name);
        ASSERT_NE(at, lines.end()) << name;
        // In an X.509 section the right= line comes three lines after conn, after left and Mac.
        // That distance checks that each section carries its own last address.
        EXPECT_EQ(std::find(at, lines.end(), " right=" + ipsecIp[name]) - at, 3) << name;
    }
    std::set<std::string> tunnelFiles;
    // Each tunnel file's name without ".ovpn", 5 characters, must match the expected ssltls set
    // exactly.
    for (const std::string& file : platform::ListNormalFiles(config + "*.ovpn"))
        tunnelFiles.insert(file.substr(0, file.size() - 5));
    EXPECT_EQ(tunnelFiles, ssl);
    // Each replaced tunnel file holds the address given by the replacing run.
    for (int r = 0; r < kRounds; ++r)
        EXPECT_TRUE(Contains(get(config + "replace" + std::to_string(r) + ".ovpn"), "remote 192.0.2.20")) << r;
    EXPECT_FALSE(exists(clientDir + "\\ipsec\\ipsec.dll")) << "no scratch file is left";
}

// ---------------------------------------------------------------- certificates

TEST_F(Varnook, CheckAndShowTellWhatIsWrongWithACertificateSet) {
    // Puts the named certificate and key fixtures into the work folder byte for byte.
    for (const char* file : {"ca.pem", "client.pem", "client.key", "encrypted_pkcs8.key", "expired.pem",
                             "client_rsa.pem", "other_ca_client.pem"})
        putWork(file, test::CertificateFixtures().at(file));
    // ASSERT inside the lambda stops only the lambda, so each add is checked on its own.
    auto add = [this](const std::string& name, const std::string& certificate, const std::string& key) {
        const ProcessResult r = run({"add-ssltls", "--type", "Test", "--name", name, "--remote-address", "192.0.2.7",
                                     "--ca", work("ca.pem"), "--public-key", work(certificate), "--private-key",
                                     work(key), "--no-adapter"});
        ASSERT_EQ(r.code, 0) << r.err;
    };
    add("good", "client.pem", "client.key");
    add("locked", "client.pem", "encrypted_pkcs8.key");

    // Good sets: an encrypted key is told, and fails nothing.
    ProcessResult r = run({"check"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "locked: private-key file: encrypted key: the client will ask for its password\n");
    r = run({"check", "--quiet"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    r = run({"show", "good", "--kind", "ssltls"});
    // show describes each file: subject, issuer and expiry for certificates, and type and size for
    // the key.
    EXPECT_TRUE(Contains(r.out, "\nca file: Test CA, issued by Test CA, valid until 2050-01-01\n"
                                "public-key file: Office_1, issued by Test CA, valid until 2049-01-01\n"
                                "private-key file: EC key, 256 bits\n"))
        << r.out;
    r = run({"show", "good", "--kind", "ssltls", "--json"});
    EXPECT_TRUE(Contains(r.out, "\"public_key\":{\"subject\":\"Office_1\",\"issuer\":\"Test CA\",\"certificates\":1,"
                                "\"not_before\":\"2025-01-01T00:00:00Z\",\"not_after\":\"2049-01-01T00:00:00Z\","
                                "\"key_type\":\"EC\",\"key_bits\":256,\"signed_by_ca\":true,\"problems\":[]},"
                                "\"private_key\":{\"key_type\":\"EC\",\"key_bits\":256,\"matches_certificate\":true,"
                                "\"problems\":[]}"))
        << r.out;
    // --days reaches as far as a script asks.
    r = run({"check", "--days", "36500", "--quiet"});
    EXPECT_EQ(r.code, 7);
    EXPECT_EQ(r.out, "");
    // A --days value that is not a number is a usage error.
    EXPECT_EQ(run({"check", "--days", "soon"}).code, 2);

    // Each fault, on the file it is in; a file that is gone is one.
    add("expired", "expired.pem", "client.key");
    add("mismatch", "client_rsa.pem", "client.key");
    add("unsigned", "other_ca_client.pem", "client.key");
    add("gone", "client.pem", "client.key");
    // The private key copy of gone is deleted after it was added; a file that cannot be read is
    // one of the faults.
    platform::DeleteFile(config + "gone_Privatekey.pem");
    r = run({"check"});
    EXPECT_EQ(r.code, 7) << r.err;
    std::vector<std::string> lines;
    // Splits the output at each '\n' into lines. good has no fault, so five lines remain, in the
    // order of the tunnel names.
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(r.out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "expired: public-key file: expired on 2021-01-01");
    EXPECT_TRUE(lines[1].starts_with("gone: private-key file: cannot be read")) << lines[1];
    EXPECT_TRUE(Contains(lines[1], "gone_Privatekey.pem")) << lines[1];
    EXPECT_EQ(lines[2], "locked: private-key file: encrypted key: the client will ask for its password");
    EXPECT_EQ(lines[3], "mismatch: private-key file: does not belong to the certificate");
    EXPECT_EQ(lines[4], "unsigned: public-key file: not signed by the chosen CA");
    r = run({"check", "--json"});
    EXPECT_EQ(r.code, 7);
    // In --json each fault names its file, a code and its text, and says whether it fails the run:
    // the encrypted key has fails false.
    EXPECT_TRUE(Contains(r.out, "{\"name\":\"expired\",\"file\":\"public_key\",\"code\":\"expired\","
                                "\"text\":\"expired on 2021-01-01\",\"fails\":true}"))
        << r.out;
    EXPECT_TRUE(Contains(r.out, "\"code\":\"encrypted_key\",\"text\":\"encrypted key: the client will ask for its "
                                "password\",\"fails\":false}"))
        << r.out;
}

// ---------------------------------------------------------------- export, import

#ifdef VVC_WITH_ZIP

TEST_F(Varnook, ExportedTunnelsImportWithTheirPassword) {
    addOffice1();
    // The password file starts with two spaces, which matters for the two imports below.
    const std::string password = secretFile("pw.txt", "  correct horse\n");
    const std::string archive = work("tunnels.zip");
    ProcessResult r = run({"export", "--to", archive, "--password-file", password, "--comment", "for branch"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Exported to: ")) << r.out;
    // The password appears in neither output.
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

    // The export trims the spaces around the typed password, as the window does; the
    // import tries it as given, then so trimmed.
    r = run({"import", archive, "--password-file", password, "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "\"result\":\"imported\"")) << r.out;
    ASSERT_EQ(run({"delete", "Office_1", "--kind", "ssltls"}).code, 0);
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
    // An archive with no password; then the stored tunnel file is changed, so the import finds a
    // file that differs.
    ASSERT_EQ(run({"export", "--to", archive}).code, 0);
    platform::WriteFileAtomic(config + "Office_1.ovpn", "changed here\r\n");

    // Without --replace or --keep the import gives exit code 3, lists the conflicting path on
    // standard output, and leaves the file alone.
    ProcessResult r = run({"import", archive});
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.out, config + "Office_1.ovpn")) << r.out;
    EXPECT_TRUE(Contains(r.err, "--replace")) << r.err;
    EXPECT_EQ(get(config + "Office_1.ovpn"), "changed here\r\n");

    // --keep leaves the changed file and says it kept it. --replace puts the archived copy back.
    r = run({"import", archive, "--keep"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "kept " + config + "Office_1.ovpn")) << r.out;
    EXPECT_EQ(get(config + "Office_1.ovpn"), "changed here\r\n");

    r = run({"import", archive, "--replace"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(get(config + "Office_1.ovpn"), kOffice1);
}

// Like add and import, export replaces a file that is there only when asked to; the
// file is named as it was given.
TEST_F(Varnook, ExportToAnExistingFileNeedsReplace) {
    addOffice1();
    putWork("taken.zip", "not to be lost");
    // An existing target gives exit code 3 and its bytes stay. The message names the target as it
    // was given, relative here.
    ProcessResult r = run({"export", "--to", "taken.zip"}, {}, /*inWork=*/true);
    EXPECT_EQ(r.code, 3);
    EXPECT_TRUE(Contains(r.err, "--to: taken.zip exists already")) << r.err;
    EXPECT_EQ(get(workProgramPath("taken.zip")), "not to be lost");

    r = run({"export", "--to", "taken.zip", "--replace"}, {}, /*inWork=*/true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Exported to: taken.zip\n");
    EXPECT_NE(get(workProgramPath("taken.zip")), "not to be lost");
    r = run({"export", "--to", "taken.zip", "--replace", "--json"}, {}, /*inWork=*/true);
    EXPECT_EQ(r.out, "{\"result\":\"exported\",\"archive\":\"taken.zip\",\"encrypted\":false}\n");
    // --replace without --to is a usage error.
    EXPECT_EQ(run({"export", "--replace"}).code, 2) << "--replace is for --to";
}

// An archive made here, entries as given (names a hostile archive may carry).
void MakeZip(const std::string& nativeFile, const std::vector<std::pair<std::string, std::string>>& entries) {
    // ZIP_TRUNCATE starts an empty archive even if the file exists. Names are stored as UTF-8, as
    // given, including ones that climb out of a folder or are absolute.
    int error = 0;
    zip_t* z = zip_open(nativeFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // The buffer is not copied here, and libzip reads it at zip_close, so the entries' bytes
        // must live until then. The caller's vector keeps them alive.
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(Varnook, BadArchivesFailAndWriteNothingOutsideTheConfigurationFolder) {
    // Each entry tries to land outside the configuration folder: through a parent, at the root, or
    // on a drive.
    MakeZip(platform::NativePath(work("hostile.zip")).string(),
            {{"../escaped.ovpn", "x"}, {"/abs.ovpn", "x"}, {"C:/drive.ovpn", "x"}});
    putWork("notazip.zip", "this is no archive at all");
    const auto before = configFiles();
    struct Case {
        std::string file;
        std::string said;
    };
    // A hostile archive, a file that is not an archive, and an archive that does not exist. Each
    // ends with exit code 1 naming the file, and leaves the listing unchanged.
    for (const Case& c : {Case{work("hostile.zip"), "hostile.zip"}, Case{work("notazip.zip"), "notazip.zip"},
                          Case{work("absent.zip"), "absent.zip"}}) {
        const ProcessResult r = run({"import", c.file, "--replace"});
        EXPECT_EQ(r.code, 1) << c.file;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_EQ(configFiles(), before);
    }
    // The parent of the configuration folder gets no escaped file.
    EXPECT_FALSE(exists(config + "..\\escaped.ovpn"));
}

// Only tunnel files are imported, even with --replace: a program of the client stays
// as it is, and what was left out is a line on standard error (and in --json).
TEST_F(Varnook, ImportWritesOnlyTunnelFilesAndSaysWhatItLeftOut) {
    // The client's own batch file, in the configuration folder.
    platform::WriteFileAtomic(config + "showadapters.bat", "the client's own\r\n");
    // SHOWADAPTERS.BAT differs from the stored file only in case, and tools/run.exe sits in a
    // folder. Neither is a tunnel file.
    MakeZip(platform::NativePath(work("mixed.zip")).string(),
            {{"SHOWADAPTERS.BAT", "evil"}, {"good.ovpn", "remote good\r\n"}, {"tools/run.exe", "evil"}});
    ProcessResult r = run({"import", work("mixed.zip"), "--replace"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only good.ovpn is imported, even with --replace. Each refused entry gets its own line on
    // standard error, and the exit code stays 0.
    EXPECT_EQ(r.out, "imported " + config + "good.ovpn\n");
    EXPECT_EQ(r.err, "varnook: refused: SHOWADAPTERS.BAT: not a tunnel file\n"
                     "varnook: refused: tools/run.exe: not a tunnel file\n");
    // The client's file keeps its bytes, and no tools folder entry is written.
    EXPECT_EQ(get(config + "showadapters.bat"), "the client's own\r\n");
    EXPECT_FALSE(exists(config + "tools\\run.exe"));

    r = run({"import", work("mixed.zip"), "--replace", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    // In --json the refused entries are a list in the result.
    EXPECT_TRUE(Contains(r.out, "\"refused\":[\"SHOWADAPTERS.BAT: not a tunnel file\",\"tools/run.exe: not a tunnel file\"]"))
        << r.out;
    EXPECT_EQ(get(config + "showadapters.bat"), "the client's own\r\n");
}

// An archive past the size limits for tunnel files fails, naming the file, and
// writes nothing.
TEST_F(Varnook, ImportRefusesAnArchivePastTheSizeLimits) {
    MakeZip(platform::NativePath(work("big.zip")).string(),
            {{"fresh.ovpn", "remote fresh\r\n"}, {"huge.pem", std::string((8u << 20) + 1, '\0')}});
    const auto before = configFiles();
    const ProcessResult r = run({"import", work("big.zip"), "--replace"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "huge.pem is too large for a tunnel file")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(configFiles(), before);
}

#endif  // VVC_WITH_ZIP

TEST_F(Varnook, ArchiveCommandsSayWhenTheBuildHasNoArchive) {
#ifdef VVC_WITH_ZIP
    // This check runs only in builds without the archive.
    GTEST_SKIP() << "this build has the archive";
#else
    // In those builds export and import end with exit code 1 and say the feature is missing.
    for (const char* command : {"export", "import"}) {
        const ProcessResult r = run({command});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(Contains(r.err, "not available in this build")) << r.err;
    }
#endif
}

// ---------------------------------------------------------------- the client's batch files

// A batch file of the client installation that fails: exit code 1 after a line on
// standard error. Written in the form this system runs.
void PutFailingBatch(const std::string& programPath, const std::string& message) {
#ifdef _WIN32
    // Prints "working" to standard output, then the message to standard error, and exits with 1,
    // as a Windows batch file.
    platform::WriteFileAtomic(programPath, "@echo off\r\necho working\r\necho " + message + " 1>&2\r\nexit /b 1\r\n");
#else
    // The same steps as a shell script. Its mode is set to owner read, write and execute,
    // replacing the others, so it can be run.
    platform::WriteFileAtomic(programPath, "#!/bin/sh\necho working\necho '" + message + "' >&2\nexit 1\n");
    fs::permissions(platform::NativePath(programPath), fs::perms::owner_all);
#endif
}

// A batch file that fails is a failure of the command: exit code 1, the batch file,
// its exit code and last output on standard error, no word of success.
TEST_F(Varnook, FailingBatchFilesFailTheCommandWithTheirOutput) {
    addOffice1();
    // The key where a successful service batch file would leave the ImagePath checked at the end.
    const std::string imagePathKey = "SYSTEM\\CurrentControlSet\\Services\\SSLTLS";
    struct Case {
        const char* file;  // below clientDir
        std::vector<std::string> args;
    } cases[] = {
        {"\\ipsec\\startipsec.bat", {"start-ipsec"}},
        {"\\bin\\SSLTLSserstart.bat", {"set-service", "Office_1", "--kind", "ssltls"}},
        {"\\bin\\startservice.bat", {"set-service", "Office_1", "--kind", "ipsec"}},
    };
    // An ipsec section for Office_1 is appended, so set-service --kind ipsec finds a stored tunnel
    // and reaches its batch file.
    platform::AppendFileBytes(clientDir + "\\ipsec\\ipsec.conf", "conn Office_1\r\n  left=%any\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case replaces the batch file its command runs with one that fails.
        PutFailingBatch(clientDir + c.file, "script: the service manager said no");
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "") << "no success after a failure";
        // The message has the batch file's path, its exit code, and both its standard output and
        // its standard error. Standard output of varnook stays empty.
        EXPECT_TRUE(Contains(r.err, "varnook: The batch file failed with exit code 1: " + clientDir + c.file)) << r.err;
        EXPECT_TRUE(Contains(r.err, "working")) << r.err;
        EXPECT_TRUE(Contains(r.err, "script: the service manager said no")) << r.err;
    }
    // None of the failed runs leaves an ImagePath.
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, imagePathKey, "ImagePath"), RegVariant{})
        << "no ImagePath after a failed service script";
}

// A service is set only for a stored tunnel: never for a path, an empty name or a
// tunnel of the other kind, and nothing runs for them.
TEST_F(Varnook, SetServiceNamesOnlyAStoredTunnel) {
    addOffice1();
    // A tunnel file written next to the configuration folder, which paths with ".." could point
    // at.
    platform::WriteFileAtomic(config + "..\\outside.ovpn", "# Tunnel type: Test\r\n");
    // Paths, empty names, missing tunnels, and a tunnel of the other kind all give exit code 4.
    // Without --kind, Office_1 is found as ssltls (see
    // SetServiceAndStartIpsecRunTheClientsBatchFiles), so "..\\outside" without it is looked up
    // the same way.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set-service", "Nope", "--kind", "ssltls"},
             {"set-service", "..\\Office_1", "--kind", "ssltls"},
             {"set-service", "../outside", "--kind", "ssltls"},
             {"set-service", "..\\outside"},
             {"set-service", "../x", "--kind", "ssltls"},
             {"set-service", "", "--kind", "ssltls"},
             {"set-service", "Nope", "--kind", "ipsec"},
             {"set-service", "Office_1", "--kind", "ipsec"},
             {"set-service", ""}}) {
        SCOPED_TRACE(args[1]);
        const ProcessResult r = run(args);
        EXPECT_EQ(r.code, 4) << "no such tunnel";
        EXPECT_TRUE(Contains(r.err, "there is no ")) << r.err;
        EXPECT_TRUE(Contains(r.err, "no service was set")) << r.err;
        EXPECT_EQ(r.out, "");
        // The SSLTLS service key cannot be enumerated, which shows no service batch file created
        // it.
        EXPECT_NE(platform::RegEnumerate(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\SSLTLS", nullptr,
                                         nullptr),
                  platform::kErrorSuccess)
            << "no service script ran";
    }
    // Checking an ipsec name reads ipsec.conf but must not create it.
    EXPECT_FALSE(exists(clientDir + "\\ipsec\\ipsec.conf")) << "the check changes nothing";
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\SSLTLS", "ImagePath"),
              RegVariant{});
}

// The adapter installer fails: the tunnel is saved (as the editor saves it), the
// command says what went wrong in varnook: lines and exits with 1.
TEST_F(Varnook, AnAdapterThatCannotBeInstalledIsReported) {
    // The adapter installer fails, and the tunnel is added without --no-adapter so that it runs.
    PutFailingBatch(clientDir + "\\bin\\addtap.bat", "addtap: the driver was refused");
    const ProcessResult r = run({"add-ssltls", "--type", "Test", "--name", "Branch", "--remote-address", "192.0.2.1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, "varnook: The batch file failed with exit code 1: " + clientDir + "\\bin\\addtap.bat"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "addtap: the driver was refused")) << r.err;
    // Exit code 1 and nothing on standard output, yet the tunnel file is kept; the message says it
    // was saved without an adapter.
    EXPECT_TRUE(Contains(r.err, "varnook: the tunnel Branch was saved, but no virtual adapter")) << r.err;
    EXPECT_TRUE(exists(config + "Branch.ovpn"));
}

#ifndef _WIN32
// The sample installation's batch files reach the prefix's registry through varnook-reg.
TEST_F(Varnook, ANewTunnelGetsTheInstalledAdapterNamedAfterIt) {
    // The adapter installer of the sample installation runs; all its batch files succeed, so
    // standard error stays empty.
    putWork("ca.pem", "CA\r\n");
    const ProcessResult r =
        run({"add-ssltls", "--type", "Test", "--name", "Branch 7", "--remote-address", "192.0.2.1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "") << "every batch file ran";
    const std::string classKey =
        "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
    std::vector<std::string> ids;
    // Exactly one adapter entry is expected under the class key, and its connection name is the
    // stored tunnel name, with the space replaced.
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
    // Without --kind the ssltls tunnel is found. The service's ImagePath runs the client with the
    // tunnel file.
    ProcessResult r = run({"set-service", "Office_1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Services\\SSLTLS", "ImagePath"),
              RegVariant("\"" + clientDir + "\\bin\\openvpn-gui.exe\" --connect Office_1.ovpn"));
    r = run({"set-service", "Nope"});
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(Contains(r.err, "Nope")) << r.err;

    // start-ipsec runs the client's startipsec.bat and passes on what it prints. Once the batch
    // file is deleted, the command ends with exit code 1 and names it.
    r = run({"start-ipsec"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "IPsec Started\n");
    platform::DeleteFile(clientDir + "\\ipsec\\startipsec.bat");
    r = run({"start-ipsec"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.err, "startipsec.bat")) << r.err;
}
#endif

}  // namespace
}  // namespace vvc::test
