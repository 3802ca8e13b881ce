// Which varnook commands need an elevated process on Windows, and varnook.exe started
// with a plain (filtered) token: a command that changes the machine is refused with
// its own exit code before it touches anything, one that only reads runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_rights.h"

#ifdef _WIN32
#include <windows.h>
#undef RegCreateKey  // ours, not the ANSI/wide pair of <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/registry_helpers.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "support/run_process.h"
#include "support/temp_prefix.h"
#endif

namespace vvc::test {
namespace {

TEST(MachineRights, OnlyCommandsThatChangeTheMachineNeedRights) {
    struct Case {
        const char* command;
        bool changesMachine;
    };
    const std::vector<Case> cases = {
        {"list", false},       {"show", false},       {"types", false},  {"export", false},
        {"add-ssltls", true},  {"add-ipsec", true},   {"delete", true},  {"import", true},
        {"set-service", true}, {"start-ipsec", true}, {"modify", true},  {"apply", true},
        // A command nobody listed asks for rights rather than failing half-way.
        {"some-new-command", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cli::ChangesMachine(c.command), c.changesMachine) << c.command;
        EXPECT_EQ(cli::RefusedForRights(c.command, false), c.changesMachine) << c.command;
        EXPECT_FALSE(cli::RefusedForRights(c.command, true)) << c.command;
    }
}

#ifdef _WIN32

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// This process's token with its administrator rights filtered out: the token a plain
// prompt has under UAC (Wine hands it out too). Null where this process is not
// elevated itself.
HANDLE PlainToken() {
    HANDLE own = nullptr, plain = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) return nullptr;
    TOKEN_ELEVATION_TYPE type{};
    TOKEN_LINKED_TOKEN linked{};
    DWORD size = 0;
    if (GetTokenInformation(own, TokenElevationType, &type, sizeof type, &size) && type == TokenElevationTypeFull &&
        GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &size)) {
        DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary, &plain);
        CloseHandle(linked.LinkedToken);
    }
    CloseHandle(own);
    return plain;
}

// varnook.exe run with `token`; its exit code (minus the Windows error where it could
// not start) and its output (CR LF made LF).
ProcessResult RunWithToken(HANDLE token, const std::vector<std::string>& args, const fs::path& scratch) {
    std::wstring line = L"\"" + fs::path(BesideTestProgram("varnook.exe")).wstring() + L"\"";
    for (const std::string& a : args) line += L" \"" + fs::path(a).wstring() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Files of their own for each run: Windows may close the last run's handles to its
    // files a moment after that run has ended.
    static int runs = 0;
    const std::string run = std::to_string(++runs);
    const fs::path outFile = scratch / ("out" + run), errFile = scratch / ("err" + run);
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(errFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    ProcessResult result;
    if (CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) result.code = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        result.err = "could not start varnook.exe with the plain token: error " + std::to_string(GetLastError());
        result.code = -static_cast<int>(GetLastError());
    }
    for (HANDLE h : {in, out, err}) CloseHandle(h);
    if (result.code != -1) {
        result.out = ReadAll(outFile);
        result.err = ReadAll(errFile);
    }
    for (std::string* text : {&result.out, &result.err})
        for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;) text->erase(at, 1);
    return result;
}

// Every file of a folder tree with its bytes.
std::string Snapshot(const fs::path& root) {
    std::string all;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) all += e.path().string() + "\n" + ReadAll(e.path()) + "\n";
    return all;
}

class PlainPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        VVC_NEEDS_PREFIX();
        token_ = PlainToken();
        if (!token_) GTEST_SKIP() << "the test runs without administrator rights: there is no plainer token to try";
        prefix_.emplace();
        root_ = prefix_->root();
        fs::create_directories(root_ / "scratch");
        // Windows lets a process start another with a token other than its own only
        // with a privilege that administrators lack (Wine does not ask for it).
        if (plain({"--version"}).code == -ERROR_PRIVILEGE_NOT_HELD)
            GTEST_SKIP() << "this process may not start one with the filtered token";
        for (const char* dir : {"OpenVPN\\bin", "OpenVPN\\config", "OpenVPN\\templates", "OpenVPN\\ipsec", "scratch"})
            fs::create_directories(root_ / dir);
        const std::string key = "SOFTWARE\\OpenVPN-GUI";
        platform::RegCreateKey(RegRoot::LocalMachine, key);
        for (const auto& [name, sub] : std::vector<std::pair<std::string, std::string>>{
                 {"inst_dir", "OpenVPN"}, {"config_dir", "OpenVPN\\config"}, {"template_dir", "OpenVPN\\templates"}})
            ASSERT_TRUE(SetRegistryValue(RegRoot::LocalMachine, key, name, RegVariant{(root_ / sub).string()}));
        ASSERT_TRUE(SetRegistryValue(RegRoot::LocalMachine, key, "windir", RegVariant{root_.string()}));
        std::ofstream(root_ / "OpenVPN\\config\\Office_1.ovpn", std::ios::binary)
            << "# Tunnel type: Test\r\nclient\r\ndev tun\r\nremote 192.0.2.7\r\n";
        std::ofstream(root_ / "OpenVPN\\ipsec\\ipsec.conf", std::ios::binary)
            << "conn branch\r\n left=%any\r\n right=198.51.100.1\r\n";
        std::ofstream(root_ / "OpenVPN\\templates\\Test.ovpn", std::ios::binary) << "client\r\nremote [ip]\r\n";
        std::ofstream(root_ / "scratch\\tunnels.zip", std::ios::binary) << "PK";
    }
    void TearDown() override {
        if (token_) CloseHandle(token_);
    }
    ProcessResult plain(const std::vector<std::string>& args) { return RunWithToken(token_, args, root_ / "scratch"); }
    std::string installation() const { return Snapshot(root_ / "OpenVPN"); }

    std::optional<TempPrefix> prefix_;
    fs::path root_;
    HANDLE token_ = nullptr;
};

TEST_F(PlainPrompt, CommandsThatChangeTheMachineAreRefusedAndChangeNothing) {
    const std::string zip = (root_ / "scratch\\tunnels.zip").string();
    const std::vector<std::vector<std::string>> commands = {
        {"add-ssltls", "--type", "Test", "--name", "Office_2", "--remote-address", "192.0.2.8", "--no-adapter"},
        {"add-ipsec", "--auth", "x509", "--name", "home", "--ip", "203.0.113.5", "--remote-subnet", "10.9.0.0/24"},
        {"delete", "Office_1", "--kind", "ssltls"},
        {"delete", "branch", "--kind", "ipsec"},
        {"import", zip, "--password-file", zip, "--replace"},
        {"set-service", "Office_1"},
        {"start-ipsec"},
    };
    const std::string before = installation();
    for (const auto& args : commands) {
        const ProcessResult r = plain(args);
        EXPECT_EQ(r.code, cli::kNeedsElevationExitCode) << args[0] << ": " << r.err;
        EXPECT_EQ(r.err,
                  "varnook: this command changes the machine and needs an elevated prompt (Run as administrator)\n")
            << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(installation(), before) << args[0];
    }
    // The same command with this test's own (elevated) rights does its work: the
    // refusal above came from the token.
    const ProcessResult elevated = RunProcess(BesideTestProgram("varnook.exe"), {"delete", "Office_1", "--kind", "ssltls"});
    EXPECT_EQ(elevated.code, 0) << elevated.err;
    EXPECT_FALSE(fs::exists(root_ / "OpenVPN\\config\\Office_1.ovpn"));
}

TEST_F(PlainPrompt, CommandsThatOnlyReadRun) {
    ProcessResult r = plain({"list"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "ssltls Office_1\nipsec branch\n");
    r = plain({"show", "Office_1", "--kind", "ssltls"});
    EXPECT_EQ(r.code, 0) << r.err;
    r = plain({"types"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Test\n");
    // Help needs no rights either, whatever the command.
    r = plain({"delete", "--help"});
    EXPECT_EQ(r.code, 0) << r.err;
}

#endif

}  // namespace
}  // namespace vvc::test
