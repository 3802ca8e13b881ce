// "Open" on Linux: an executable file runs as a program with the argument "0";
// anything else goes to xdg-open. Started programs run in a session of their own,
// with no terminal and their output discarded.
#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/paths.h"

extern char** environ;

namespace fs = std::filesystem;

namespace vvc::platform {
namespace {

bool IsExecutableFile(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

fs::path FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && IsExecutableFile(fs::path(dir) / name)) return fs::path(dir) / name;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

// Where the client's batch files find the registry tool: as set, else beside this
// program, else in the build tree's tools folder, else on the PATH.
std::string RegistryTool() {
    if (const char* set = std::getenv("VARNOOK_REG"); set && *set) return set;
    const fs::path dir = ExecutableDirectory();
    for (const fs::path& candidate : {dir / "varnook-reg", dir / ".." / "tools" / "varnook-reg",
                                      dir / ".." / ".." / "tools" / "varnook-reg"}) {
        if (IsExecutableFile(candidate)) return fs::weakly_canonical(candidate).string();
    }
    const fs::path onPath = FindInPath("varnook-reg");
    return onPath.empty() ? (dir / "varnook-reg").string() : onPath.string();
}

std::vector<std::string> ChildEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("VARNOOK_PREFIX=", 0) == 0 || entry.rfind("VARNOOK_REG=", 0) == 0) continue;
        env.push_back(entry);
    }
    env.push_back("VARNOOK_PREFIX=" + fs::absolute(Prefix()).string());
    env.push_back("VARNOOK_REG=" + RegistryTool());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts the program for `path`; 0 when nothing could be started.
pid_t Start(const std::string& path) {
    if (path.empty()) return 0;  // would name the current folder
    const fs::path native = NativePath(path);
    std::error_code ec;
    if (!fs::exists(native, ec)) return 0;
    std::vector<std::string> args;
    const bool program = IsExecutableFile(native);
    if (program) {
        args = {native.string(), "0"};
    } else {
        const fs::path opener = FindInPath("xdg-open");
        if (opener.empty()) return 0;
        args = {opener.string(), native.string()};
    }
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    std::vector<char*> argv = Pointers(args);
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    if (rc == ENOEXEC && program) {
        // A script without a "#!" line: the shell runs it, as a shell would.
        std::vector<std::string> shArgs = {"/bin/sh", native.string(), "0"};
        std::vector<char*> shArgv = Pointers(shArgs);
        rc = posix_spawn(&pid, shArgv[0], &actions, &attr, shArgv.data(), envp.data());
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : 0;
}

// Collects the program's end in the background, so it leaves no zombie behind.
void ReapLater(pid_t pid) {
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

bool ShellOpen(const std::string& path, [[maybe_unused]] WindowState state) {
    const pid_t pid = Start(path);
    if (pid <= 0) return false;
    ReapLater(pid);
    return true;
}

WaitResult ShellOpenAndWait(const std::string& path, [[maybe_unused]] WindowState state,
                            std::chrono::milliseconds limit, int* exitCode) {
    const pid_t pid = Start(path);
    if (pid <= 0) return WaitResult::NotStarted;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return WaitResult::Finished;
        }
        if (r < 0 && errno != EINTR) {  // collected elsewhere: its end is all we know
            if (exitCode) *exitCode = -1;
            return WaitResult::Finished;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            ReapLater(pid);
            return WaitResult::TimedOut;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
}

}  // namespace vvc::platform
