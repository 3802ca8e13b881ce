// "Open" on Linux: an executable file runs as a program with the argument "0";
// anything else goes to xdg-open. Started programs run in a session of their own,
// with no terminal and their output discarded. A batch file (a stand-in script) runs
// the same way in its own folder, its output kept.
#include "platform/shell.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// How a program is started: where, and where its output goes (-1: discarded).
struct StartOptions {
    bool inItsFolder = false;
    int output = -1;
};

// Starts the program for `path`; 0 when nothing could be started (`error`: why).
pid_t Start(const std::string& path, const StartOptions& options = {}, int* error = nullptr) {
    if (error) *error = ENOENT;
    if (path.empty()) return 0;  // would name the current folder
    std::error_code ec;
    // Absolute: the program is found after the change of folder.
    const fs::path native = options.inItsFolder ? fs::absolute(NativePath(path), ec) : NativePath(path);
    if (!fs::exists(native, ec)) return 0;
    if (options.inItsFolder && !fs::is_regular_file(native, ec)) return 0;  // a folder is no batch file
    std::vector<std::string> args;
    const bool program = IsExecutableFile(native);
    if (program) {
        args = {native.string(), "0"};
    } else if (options.inItsFolder) {
        args = {"/bin/sh", native.string(), "0"};  // a batch file runs whatever its mode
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
    if (options.output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, options.output, 1);
        posix_spawn_file_actions_adddup2(&actions, options.output, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const std::string folder = native.parent_path().string();
    if (options.inItsFolder) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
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
    if (error) *error = rc;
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

namespace {

// Waits (bounded) for a started program; at the limit it is left running and its end
// collected later.
WaitResult Wait(pid_t pid, std::chrono::milliseconds limit, int* exitCode) {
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

std::size_t ReadPipe(void* handle, char* buffer, std::size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return 0;
    }
}

void ClosePipe(void* handle) { ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(handle))); }

}  // namespace

WaitResult ShellOpenAndWait(const std::string& path, [[maybe_unused]] WindowState state,
                            std::chrono::milliseconds limit, int* exitCode) {
    const pid_t pid = Start(path);
    if (pid <= 0) return WaitResult::NotStarted;
    return Wait(pid, limit, exitCode);
}

BatchRun RunBatchFile(const std::string& path, std::chrono::milliseconds limit) {
    BatchRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.reason = std::strerror(errno);
        return run;
    }
    int error = 0;
    const pid_t pid = Start(path, StartOptions{true, pipeEnds[1]}, &error);
    ::close(pipeEnds[1]);
    if (pid <= 0) {
        ::close(pipeEnds[0]);
        run.reason = std::strerror(error);
        return run;
    }
    const detail::PipeDrain output(reinterpret_cast<void*>(static_cast<std::intptr_t>(pipeEnds[0])), ReadPipe,
                                   ClosePipe);
    run.outcome = Wait(pid, limit, &run.exitCode);
    // A program the batch file left running may hold the pipe: its end is not awaited long.
    run.lastLines = output.lines(run.outcome == WaitResult::Finished ? std::chrono::milliseconds(1000)
                                                                      : std::chrono::milliseconds(0));
    return run;
}

}  // namespace vvc::platform
