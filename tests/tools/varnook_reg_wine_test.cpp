// varnook-reg beside real Windows peers: Wine's reg.exe and regedit.exe in a
// throwaway Wine machine. The query prints what reg query prints; a file exported by
// regedit loads into the registry file, and ours imports into regedit.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/registry_helpers.h"
#include "platform/registry.h"
#include "support/run_process.h"
#include "support/temp_prefix.h"

namespace fs = std::filesystem;
using namespace vvc;
using namespace vvc::platform;

namespace {

constexpr const char* kWine = "/usr/lib/wine/wine64";
constexpr const char* kWineServer = "/usr/lib/wine/wineserver";
const std::string kKey = "HKLM\\SOFTWARE\\OpenVPN-GUI";

std::string Tool() {
    const char* tool = std::getenv("VARNOOK_REG");
    return tool ? tool : "";
}

// reg.exe ends its lines with CR LF, as every Windows console program.
std::string Unix(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class WinePeers : public ::testing::Test {
protected:
    // One Wine machine for all the tests: making it takes seconds.
    static void SetUpTestSuite() {
        if (!fs::exists(kWine)) return;
        std::string tmpl = (fs::temp_directory_path() / "vvc-wine-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return;
        machine_ = new fs::path(tmpl);
        // No display, no Mono or Gecko installers, nothing logged.
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("WINEPREFIX", tmpl.c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
        ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);  // the Western code pages
        // The first program makes the machine: wineboot fills the registry and starts
        // the machine's services, and goes on after that program has ended. Commands
        // run meanwhile race it (a reg query right after a reg add failed now and then,
        // under load). The server ends once every process of the making has ended
        // (not persistent yet): waiting for that is waiting for a machine at rest.
        test::RunProcess(kWine, {"cmd", "/c", "exit"});
        test::RunProcess(kWineServer, {"-w"});
        // Then a server that stays for the whole suite, so each command starts quickly.
        test::RunProcess(kWineServer, {"-p"});
    }
    static void TearDownTestSuite() {
        if (!machine_) return;
        test::RunProcess(kWineServer, {"-k"});
        test::RunProcess(kWineServer, {"-w"});
        std::error_code ec;
        fs::remove_all(*machine_, ec);
        delete machine_;
        machine_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(fs::exists(kWine)) << "Wine is needed: bash scripts/deps.sh wine64";
        ASSERT_NE(machine_, nullptr) << "no Wine machine";
        ASSERT_FALSE(Tool().empty()) << "VARNOOK_REG names the tool";
        // Each test starts from a machine without the key.
        Wine({"reg", "delete", kKey, "/f"});
    }

    static test::ProcessResult Wine(const std::vector<std::string>& args) { return test::RunProcess(kWine, args); }
    static test::ProcessResult Ours(const std::vector<std::string>& args) { return test::RunProcess(Tool(), args); }
    // A query of ours beside the same query of Wine's reg: both succeed and print the same.
    static void ExpectQueryAsReg(const std::vector<std::string>& query) {
        const test::ProcessResult ours = Ours(query);
        std::vector<std::string> wineArgs = query;
        wineArgs.insert(wineArgs.begin(), "reg");
        const test::ProcessResult wine = Wine(wineArgs);
        EXPECT_EQ(ours.code, 0) << ours.err;
        EXPECT_EQ(wine.code, 0) << wine.err;
        EXPECT_EQ(ours.out, Unix(wine.out));
    }
    // A file of the Wine machine's drive C.
    static fs::path DriveC(const std::string& name) { return *machine_ / "drive_c" / name; }

    // Values through either tool or both: names in the order Wine's reg.exe lists them
    // (it sorts, where ours and Windows keep the order of writing).
    // With `sub`, an empty subkey "Sub" too (Wine's reg gives it an empty default value).
    static void Add(const std::vector<std::vector<std::string>>& values, bool ours, bool wine, bool sub = true) {
        for (const auto& value : values) {
            std::vector<std::string> args = {"add", kKey};
            args.insert(args.end(), value.begin(), value.end());
            args.push_back("/f");
            if (ours) {
                EXPECT_EQ(Ours(args).code, 0) << value[1];
            }
            args.insert(args.begin(), "reg");
            if (wine) {
                EXPECT_EQ(Wine(args).code, 0) << value[1];
            }
        }
        if (!sub) return;
        if (ours) {
            EXPECT_EQ(Ours({"add", kKey + "\\Sub", "/f"}).code, 0);
        }
        if (wine) {
            EXPECT_EQ(Wine({"reg", "add", kKey + "\\Sub", "/f"}).code, 0);
        }
    }
    static std::vector<std::vector<std::string>> Values() {
        return {
            {"/ve", "/t", "REG_EXPAND_SZ", "/d", "%windir%\\system32"},
            {"/v", "bin", "/t", "REG_BINARY", "/d", "00ff10"},
            {"/v", "config_dir", "/d", "C:\\Program Files\\OpenVPN\\config"},
            {"/v", "count", "/t", "REG_DWORD", "/d", "0x1F"},
            {"/v", "empty", "/d", ""},
            {"/v", "multi", "/t", "REG_MULTI_SZ", "/d", "a\\0b\\0c"},
        };
    }

    test::TempPrefix prefix;
    static fs::path* machine_;
};

fs::path* WinePeers::machine_ = nullptr;

TEST_F(WinePeers, QueryPrintsWhatRegQueryPrints) {
    Add(Values(), true, true);
    for (const std::vector<std::string>& query : std::vector<std::vector<std::string>>{
             {"query", "hklm\\software\\openvpn-gui"},
             {"query", kKey, "/v", "count"},
             {"query", kKey, "/ve"},
             {"query", kKey, "/v", "multi"}}) {
        SCOPED_TRACE(testing::PrintToString(query));
        ExpectQueryAsReg(query);
    }
}

// query /s beside reg query /s: keys with and without values, a key two levels
// down, subkeys made out of their order, and the key queried without values of its own.
TEST_F(WinePeers, QueryWithSPrintsWhatRegQueryWithSPrints) {
    Add(Values(), true, true, false);
    const std::vector<std::vector<std::string>> both = {
        {"add", kKey + "\\Sub2", "/v", "m", "/t", "REG_MULTI_SZ", "/d", "a\\0b", "/f"},
        {"add", kKey + "\\Sub\\Deep", "/v", "n", "/t", "REG_DWORD", "/d", "5", "/f"},
        {"add", kKey + "\\Sub", "/v", "x", "/d", "y", "/f"},
        {"add", kKey + "\\empty", "/f"},
    };
    for (const auto& args : both) {
        EXPECT_EQ(Ours(args).code, 0) << args[1];
        std::vector<std::string> wineArgs = args;
        wineArgs.insert(wineArgs.begin(), "reg");
        EXPECT_EQ(Wine(wineArgs).code, 0) << args[1];
    }
    // Wine's reg gives a key it makes an empty default value; the key stays without any.
    EXPECT_EQ(Wine({"reg", "delete", kKey + "\\empty", "/ve", "/f"}).code, 0);
    for (const std::vector<std::string>& query : std::vector<std::vector<std::string>>{
             {"query", "hklm\\software\\openvpn-gui", "/s"},
             {"query", kKey + "\\Sub", "/s"},
             {"query", kKey + "\\Empty", "/s"}}) {
        SCOPED_TRACE(testing::PrintToString(query));
        ExpectQueryAsReg(query);
    }
}

TEST_F(WinePeers, ExportIsWhatRegeditExports) {
    std::string longHex;  // long enough to continue over several lines
    for (int i = 0; i < 60; ++i) longHex += "a5";
    auto values = Values();
    values.insert(values.begin() + 5, {"/v", "long", "/t", "REG_BINARY", "/d", longHex});
    Add(values, true, true, false);
    EXPECT_EQ(Ours({"add", kKey + "\\Sub", "/v", "x", "/d", "y", "/f"}).code, 0);
    EXPECT_EQ(Wine({"reg", "add", kKey + "\\Sub", "/v", "x", "/d", "y", "/f"}).code, 0);

    ASSERT_EQ(Wine({"regedit", "/e", "C:\\wine.reg", "HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenVPN-GUI"}).code, 0);
    const test::ProcessResult ours = Ours({"export", kKey, DriveC("ours.reg").string(), "/y"});
    ASSERT_EQ(ours.code, 0) << ours.err;
    const std::string wineFile = ReadFile(DriveC("wine.reg"));
    ASSERT_FALSE(wineFile.empty());
    EXPECT_EQ(ReadFile(DriveC("ours.reg")), wineFile) << "byte for byte";
}

TEST_F(WinePeers, RegeditExportLoadsIntoTheRegistryFile) {
    // The sample installation's values, and a binary value long enough to continue
    // over several lines.
    std::string longHex;
    for (int i = 0; i < 60; ++i) longHex += "a5";
    for (const std::vector<std::string>& add : std::vector<std::vector<std::string>>{
             {"/v", "inst_dir", "/d", "C:\\Program Files\\OpenVPN"},
             {"/v", "accent", "/d", "caf\xC3\xA9"},
             {"/v", "count", "/t", "REG_DWORD", "/d", "4294967295"},
             {"/v", "long", "/t", "REG_BINARY", "/d", longHex},
             {"/v", "multi", "/t", "REG_MULTI_SZ", "/d", "one\\0two"},
             {"/ve", "/t", "REG_EXPAND_SZ", "/d", "%TEMP%"}}) {
        std::vector<std::string> args = {"reg", "add", kKey};
        args.insert(args.end(), add.begin(), add.end());
        args.push_back("/f");
        ASSERT_EQ(Wine(args).code, 0) << add[1];
    }
    ASSERT_EQ(Wine({"reg", "add", kKey + "\\Sub", "/v", "x", "/d", "y", "/f"}).code, 0);
    // regedit takes the root's full name only (and says "Invalid system key" for HKLM,
    // with exit code 0).
    ASSERT_EQ(Wine({"regedit", "/e", "C:\\wine.reg", "HKEY_LOCAL_MACHINE\\SOFTWARE\\OpenVPN-GUI"}).code, 0);
    const std::string exported = ReadFile(DriveC("wine.reg"));
    ASSERT_GE(exported.size(), 2u);
    EXPECT_EQ(exported.substr(0, 2), "\xFF\xFE") << "UTF-16LE with its mark";

    const test::ProcessResult import = Ours({"import", DriveC("wine.reg").string()});
    ASSERT_EQ(import.code, 0) << import.err;
    const std::string sub = "SOFTWARE\\OpenVPN-GUI";
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub, "inst_dir"), RegVariant(std::string("C:\\Program Files\\OpenVPN")));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub, "accent"), RegVariant(std::string("caf\xE9")));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub, "count"), RegVariant(std::int32_t{-1}));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub, "long"), RegVariant(std::vector<std::uint8_t>(60, 0xa5)));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub, "multi"), RegVariant(std::string("one\0two", 7)));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub, ""), RegVariant(std::string("%TEMP%")));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub + "\\Sub", "x"), RegVariant(std::string("y")));
    // A broken file changes nothing.
    std::ofstream(DriveC("bad.reg"), std::ios::binary) << "Windows Registry Editor Version 5.00\r\n\r\n[" << kKey
                                                       << "]\r\n\"new\"=\"x\"\r\n\"bad\"=dword:xyz\r\n";
    const test::ProcessResult bad = Ours({"import", DriveC("bad.reg").string()});
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("line 5"), std::string::npos) << bad.err;
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, sub, "new"), RegVariant{});
}

TEST_F(WinePeers, OurExportImportsIntoRegedit) {
    auto values = Values();
    values.insert(values.begin() + 1, {"/v", "accent", "/d", "caf\xC3\xA9"});
    Add(values, true, false);
    const test::ProcessResult exported = Ours({"export", kKey, DriveC("ours.reg").string(), "/y"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_EQ(ReadFile(DriveC("ours.reg")).substr(0, 2), "\xFF\xFE");

    ASSERT_EQ(Wine({"regedit", "/s", "C:\\ours.reg"}).code, 0);
    // What regedit took in, as reg query shows it beside ours. Its output is in the
    // console's OEM code page (850 here: "é" is 0x82), ours in UTF-8.
    const test::ProcessResult wine = Wine({"reg", "query", kKey});
    const std::string ours = Ours({"query", kKey}).out;
    std::string oursOem = ours;
    oursOem.replace(oursOem.find("caf\xC3\xA9"), 5, "caf\x82");
    EXPECT_EQ(Unix(wine.out), oursOem);
}

}  // namespace
