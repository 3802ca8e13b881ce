/*
 * Runs the varnook-reg tool named by VARNOOK_REG as a child process and checks its add, query,
 * delete and nativepath commands, reading stored values back through the platform registry
 * functions; each test holds a test::TempPrefix while it runs. RunTool spawns the tool without a
 * shell, with stdin on /dev/null and one output stream fed into a pipe, and returns the exit code
 * with the captured text. The tests pin query's exact layout, the exit codes and messages on
 * failure, the refusal to change anything without /f, and that twenty writers at once all land.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/registry_helpers.h"
#include "platform/registry.h"
#include "support/temp_prefix.h"

// Passed to posix_spawn so each child gets the test's own environment, VARNOOK_REG included.
extern char** environ;

using namespace vvc;
using namespace vvc::platform;

namespace {

std::string Tool() {
    const char* tool = std::getenv("VARNOOK_REG");
    return tool ? tool : "";
}

struct Result {
    int code;
    std::string out;
};

// Runs the tool with the arguments (no shell in between), capturing stdout, or
// stderr with errors=true.
Result RunTool(std::vector<std::string> args, bool errors = false) {
    // posix_spawn does no PATH search, so argv[0] must be the tool's full path.
    args.insert(args.begin(), Tool());
    int pipeFd[2];
    EXPECT_EQ(::pipe(pipeFd), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // errors picks the stream that goes into the pipe; the other goes to /dev/null so the two
    // never mix in what is compared.
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], errors ? 2 : 1);
    posix_spawn_file_actions_addopen(&actions, errors ? 1 : 2, "/dev/null", O_WRONLY, 0);
    // The child closes its copy of the read end; only the write end stays open in it.
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFd[1]);
    // read reaches EOF only once every write end is closed: the child's when it exits, and the
    // parent's, closed just above. Without that close the loop would block forever.
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a child that did not exit normally, such as one killed by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace

// The values come back converted: "0x1F" as 31, and 4294967295 as the 32 bits read signed (-1).
// The literal \0 separators become real NULs (5 bytes), hex "00ff10" becomes {0, 255, 16}, and /ve
// names the default value "". The UTF-8 é (C3 A9) reads back as the one byte E9.
TEST(VarnookReg, AddAndQuery) {
    ASSERT_FALSE(Tool().empty()) << "VARNOOK_REG names the tool";
    test::TempPrefix prefix;
    const std::string key = "HKLM\\SOFTWARE\\OpenVPN-GUI";
    ASSERT_EQ(RunTool({"add", key, "/v", "config_dir", "/d", "C:\\Program Files\\OpenVPN\\config", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key, "/v", "count", "/t", "REG_DWORD", "/d", "0x1F", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key, "/v", "dec", "/t", "reg_dword", "/d", "4294967295", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key, "/v", "multi", "/t", "REG_MULTI_SZ", "/d", "a\\0b\\0c", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key, "/v", "bin", "/t", "REG_BINARY", "/d", "00ff10", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key, "/ve", "/t", "REG_EXPAND_SZ", "/d", "%windir%\\caf\xC3\xA9", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key + "\\Sub", "/f"}).code, 0);

    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "config_dir"),
              RegVariant(std::string("C:\\Program Files\\OpenVPN\\config")));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "count"), RegVariant(std::int32_t{31}));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "dec"), RegVariant(std::int32_t{-1}));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "multi"),
              RegVariant(std::string("a\0b\0c", 5)));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "bin"),
              RegVariant(std::vector<std::uint8_t>{0, 255, 16}));
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", ""),
              RegVariant(std::string("%windir%\\caf\xE9")));

    // The key is matched whatever its case, and the header echoes the path as typed under the full
    // root name. Values are listed in the order written, DWORDs in lowercase hex, binary in
    // uppercase, the default value as (Default), then each subkey after a blank line.
    const Result all = RunTool({"query", "hklm\\software\\openvpn-gui"});
    EXPECT_EQ(all.code, 0);
    EXPECT_EQ(all.out,
              "\nHKEY_LOCAL_MACHINE\\software\\openvpn-gui\n"
              "    config_dir    REG_SZ    C:\\Program Files\\OpenVPN\\config\n"
              "    count    REG_DWORD    0x1f\n"
              "    dec    REG_DWORD    0xffffffff\n"
              "    multi    REG_MULTI_SZ    a\\0b\\0c\n"
              "    bin    REG_BINARY    00FF10\n"
              "    (Default)    REG_EXPAND_SZ    %windir%\\caf\xC3\xA9\n"
              "\n"
              "HKEY_LOCAL_MACHINE\\software\\openvpn-gui\\Sub\n");
    // The value name is also matched whatever its case, but printed as stored ("count"); the
    // output ends with a blank line.
    const Result one = RunTool({"query", key, "/v", "COUNT"});
    EXPECT_EQ(one.code, 0);
    EXPECT_EQ(one.out, "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\OpenVPN-GUI\n    count    REG_DWORD    0x1f\n\n");

    // Not there: exit 1 with a message, as the reg command does.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"query", key, "/v", "missing"}, {"query", "HKLM\\SOFTWARE\\Missing"},
             {"delete", key, "/v", "missing", "/f"}, {"delete", "HKLM\\SOFTWARE\\Missing", "/f"}}) {
        // A missing key or value is reported on stderr, hence errors=true.
        const Result r = RunTool(args, true);
        EXPECT_EQ(r.code, 1) << args[1];
        EXPECT_NE(r.out.find("unable to find"), std::string::npos) << r.out;
    }
    // A bad DWORD, an odd count of hex digits, an unknown type, an unknown root, an unknown
    // command, and the one string value listed here: each one fails with ERROR on stderr.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"add", key, "/v", "x", "/t", "REG_DWORD", "/d", "12z", "/f"},
             {"add", key, "/v", "x", "/t", "REG_BINARY", "/d", "abc", "/f"},
             {"add", key, "/v", "x", "/t", "REG_FOO", "/f"},
             {"add", "HKXX\\A", "/f"},
             {"add", key, "/v", "x", "/d", "\xCE\xA9", "/f"},
             {"frobnicate", key}}) {
        const Result r = RunTool(args, true);
        EXPECT_NE(r.code, 0) << args[0];
        EXPECT_NE(r.out.find("ERROR"), std::string::npos);
    }
    // Without /f and nobody to answer, nothing is overwritten or deleted.
    EXPECT_NE(RunTool({"add", key, "/v", "count", "/t", "REG_DWORD", "/d", "2"}).code, 0);
    EXPECT_NE(RunTool({"delete", key}).code, 0);
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "count"), RegVariant(std::int32_t{31}));

    EXPECT_EQ(RunTool({"delete", key, "/v", "count", "/f"}).code, 0);
    // An empty RegVariant is what GetRegistryValue gives for a value that no longer exists.
    EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "count"), RegVariant{});
    EXPECT_EQ(RunTool({"delete", key, "/f"}).code, 0);
    RegKeyPtr k;
    // Deleting the key with /f took its subkey Sub with it.
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI\\Sub", kKeyRead, &k), kErrorFileNotFound);
}

// query /s: every key below with its values, in the layout of reg query /s (beside
// Wine's reg in varnook_reg_wine_test).
TEST(VarnookReg, QueryWithSListsTheKeysBelow) {
    ASSERT_FALSE(Tool().empty()) << "VARNOOK_REG names the tool";
    test::TempPrefix prefix;
    const std::string key = "HKLM\\SOFTWARE\\Tree";
    ASSERT_EQ(RunTool({"add", key + "\\b", "/v", "x", "/d", "y", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key + "\\b\\deep", "/v", "n", "/t", "REG_DWORD", "/d", "5", "/f"}).code, 0);
    ASSERT_EQ(RunTool({"add", key + "\\A", "/f"}).code, 0);  // no values; sorts before b
    ASSERT_EQ(RunTool({"add", key, "/v", "top", "/d", "t", "/f"}).code, 0);
    // /s walks depth-first, each key's values before its subkeys. A key without values prints its
    // header and a blank line.
    struct Case { std::vector<std::string> args; std::string out; } cases[] = {
        {{"query", key, "/s"},
         "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\n    top    REG_SZ    t\n\n"
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\\A\n\n"
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\\b\n    x    REG_SZ    y\n\n"
         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tree\\b\\deep\n    n    REG_DWORD    0x5\n\n"},
        // The key queried is named only when it holds values.
        {{"query", key + "\\A", "/S"}, "\n"},
    };
    for (const auto& c : cases) {
        const Result r = RunTool(c.args);
        EXPECT_EQ(r.code, 0) << c.args[1];
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
    // /s combined with /v is refused with exit 1 and "Invalid syntax", not run as either.
    const Result refused = RunTool({"query", key, "/s", "/v", "top"}, true);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.out.find("Invalid syntax"), std::string::npos) << refused.out;
    EXPECT_EQ(RunTool({"query", key + "\\Missing", "/s"}, true).code, 1);
}

TEST(VarnookReg, NativePath) {
    test::TempPrefix prefix;
    prefix.mkdir("C:\\Program Files\\OpenVPN");
    // Path parts that already exist take their case on disk, and the rest keep the case given.
    // "config" was never made, so it stays as typed, and the file need not exist.
    const Result r = RunTool({"nativepath", "c:\\program files\\openvpn\\config\\libadap32.dll"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, (prefix.root() / "drive_c/Program Files/OpenVPN/config/libadap32.dll").string() + "\n");
}

TEST(VarnookReg, TwentyWritersAtOnceLoseNothing) {
    test::TempPrefix prefix;
    std::vector<pid_t> pids;
    std::vector<std::vector<std::string>> args;
    for (int i = 0; i < 20; ++i)
        args.push_back({Tool(), "add", "HKLM\\SYSTEM\\Race", "/v", "value" + std::to_string(i), "/t", "REG_DWORD", "/d",
                        std::to_string(i), "/f"});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // All twenty are started before any is waited for, so their writes overlap. stdout goes to
    // /dev/null while stderr is inherited.
    for (auto& a : args) {
        std::vector<char*> argv;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        pids.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<RegValueEntry> values;
    ASSERT_EQ(RegEnumerate(RegRoot::LocalMachine, "SYSTEM\\Race", &values, nullptr), kErrorSuccess);
    // Exactly twenty values means no writer overwrote another's file; each value i must hold i.
    EXPECT_EQ(values.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(GetRegistryValue(RegRoot::LocalMachine, "SYSTEM\\Race", "value" + std::to_string(i)),
                  RegVariant(std::int32_t{i}));
    std::ifstream in(prefix.root() / "registry.reg");
    std::ostringstream text;
    text << in.rdbuf();
    // find equal to rfind means the key's section header appears at most once in registry.reg, so
    // concurrent writers did not duplicate it. This also holds if the header is absent, since both
    // are then npos.
    EXPECT_EQ(text.str().find("[HKEY_LOCAL_MACHINE\\SYSTEM\\Race]"), text.str().rfind("[HKEY_LOCAL_MACHINE\\SYSTEM\\Race]"));
}
