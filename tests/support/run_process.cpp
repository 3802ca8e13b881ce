#include "support/run_process.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace vvc::test {

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder for the three streams, removed afterwards.
struct Streams {
    fs::path dir;
    Streams() {
        static std::atomic<int> counter{0};  // tests start processes from several threads
#ifdef _WIN32
        const unsigned long self = GetCurrentProcessId();
#else
        const unsigned long self = static_cast<unsigned long>(getpid());
#endif
        for (;;) {
            dir = fs::temp_directory_path() / ("vvc-run-" + std::to_string(self) + "-" + std::to_string(++counter));
            std::error_code ec;
            if (fs::create_directory(dir, ec)) break;
            if (ec) throw std::runtime_error("no scratch folder for a process's output");
        }
    }
    ~Streams() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path in() const { return dir / "in"; }
    fs::path out() const { return dir / "out"; }
    fs::path err() const { return dir / "err"; }
};

#ifdef _WIN32
// One argument as the C runtime splits a command line.
std::string Quote(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') q.append(backslashes * 2 + 1, '\\');
        else q.append(backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(backslashes * 2, '\\');
    return q + "\"";
}

HANDLE Inheritable(const fs::path& p, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &sa, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

}  // namespace

#ifdef _WIN32
namespace {
std::wstring Wide(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}
ProcessResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                  const std::map<std::string, std::string>& environment, const std::string& workingDirectory,
                  UINT codePage);
}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::map<std::string, std::string>& environment, const std::string& workingDirectory) {
    return Run(program, args, input, environment, workingDirectory, CP_ACP);
}

ProcessResult RunProcessUtf8(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input, const std::map<std::string, std::string>& environment) {
    return Run(program, args, input, environment, {}, CP_UTF8);
}

namespace {
ProcessResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                  const std::map<std::string, std::string>& environment, const std::string& workingDirectory,
                  UINT codePage) {
#else
ProcessResult RunProcessUtf8(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input, const std::map<std::string, std::string>& environment) {
    return RunProcess(program, args, input, environment);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                         const std::map<std::string, std::string>& environment, const std::string& workingDirectory) {
#endif
    Streams s;
    {
        std::ofstream in(s.in(), std::ios::binary);
        in << input;
    }
    ProcessResult result;
#ifdef _WIN32
    std::string line = Quote(program);
    for (const auto& a : args) line += " " + Quote(a);
    // The environment block: ours, with the additions.
    std::map<std::string, std::string> env;
    if (char* block = GetEnvironmentStringsA()) {
        for (const char* p = block; *p; p += std::strlen(p) + 1) {
            std::string entry = p;
            const auto eq = entry.find('=', 1);
            if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsA(block);
    }
    for (const auto& [k, v] : environment) env[k] = v;
    std::string envBlock;
    for (const auto& [k, v] : env) envBlock += k + "=" + v + '\0';
    envBlock += '\0';

    HANDLE hin = Inheritable(s.in(), false), hout = Inheritable(s.out(), true), herr = Inheritable(s.err(), true);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hin;
    si.hStdOutput = hout;
    si.hStdError = herr;
    PROCESS_INFORMATION pi{};
    std::wstring wideLine = Wide(line, codePage);
    const std::wstring folder = Wide(workingDirectory, codePage);
    // A start that fails for want of resources (a busy machine, Wine's server) is tried
    // again; the reason of a last failure is kept, so a failing test says why.
    std::string notRun;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt) Sleep(200);
        if (CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, envBlock.data(),
                           folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
            notRun.clear();
            WaitForSingleObject(pi.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(pi.hProcess, &code)) result.code = static_cast<int>(code);
            else notRun = "no exit code (error " + std::to_string(GetLastError()) + ")";
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            // Under Wine a program now and then ends with 0xFFFFFFFF before its main ran
            // (no output, nothing done): started once more. None of ours exits so.
            LARGE_INTEGER outSize{}, errSize{};
            if (code == 0xFFFFFFFFu && attempt == 0 && GetFileSizeEx(hout, &outSize) && GetFileSizeEx(herr, &errSize) &&
                outSize.QuadPart == 0 && errSize.QuadPart == 0) {
                std::fprintf(stderr, "[test harness: %s ended with 0xFFFFFFFF before any output: started once more]\n",
                             program.c_str());
                SetFilePointer(hin, 0, nullptr, FILE_BEGIN);
                result.code = -1;
                continue;
            }
            break;
        }
        const DWORD error = GetLastError();
        notRun = "could not be started (error " + std::to_string(error) + ")";
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_ACCESS_DENIED ||
            error == ERROR_BAD_EXE_FORMAT)
            break;
    }
    CloseHandle(hin);
    CloseHandle(hout);
    CloseHandle(herr);
#else
    std::vector<std::string> argvStore{program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        if (!environment.count(key)) envStore.push_back(entry);
    }
    for (const auto& [k, v] : environment) envStore.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, s.in().c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, s.out().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, s.err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
#endif
    result.out = ReadAll(s.out());
    result.err = ReadAll(s.err());
#ifdef _WIN32
    if (!notRun.empty()) result.err += "[test harness: " + program + " " + notRun + "]\n";
#endif
    return result;
}
#ifdef _WIN32
}  // namespace
#endif

std::string BesideTestProgram(const std::string& name) {
#ifdef _WIN32
    char buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    std::string self(buffer, n);
    return self.substr(0, self.find_last_of("\\/") + 1) + name;
#else
    return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
#endif
}

#ifdef _WIN32
std::string WineUnixPath(const fs::path& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert) return {};
    std::error_code ec;
    char* name = convert(fs::absolute(path, ec).c_str());
    if (!name) return {};
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

int RunUnixShell(const std::string& command, std::string* output) {
    static int serial = 0;
    const fs::path base =
        fs::temp_directory_path() / ("vvc-sh-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    const fs::path outFile = base.string() + ".out", statusFile = base.string() + ".rc";
    const std::string outUnix = WineUnixPath(outFile), statusUnix = WineUnixPath(statusFile);
    if (outUnix.empty() || statusUnix.empty()) {
        if (output) *output = "Linux programs are reached under Wine only";
        return -1;
    }
    const std::string script = "PATH=/usr/local/bin:/usr/bin:/bin; export PATH; " + command + " >'" + outUnix +
                               "' 2>&1; echo $? >'" + statusUnix + "'";
    // Wine splits the command line as Windows does: inside quotes, \" is a quote
    // (the commands hold no backslash before a quote).
    std::string line = "Z:\\bin\\sh -c \"";
    for (char c : script) {
        if (c == '"') line += '\\';
        line += c;
    }
    line += '"';
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Wine starts a Linux program beside the process it hands back, which may end
    // first: the status line, written last, says the command is done.
    const auto complete = [&] {
        std::ifstream r(statusFile, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(r)), std::istreambuf_iterator<char>());
        return !text.empty() && text.back() == '\n';
    };
    for (int i = 0; i < 6000 && !complete(); ++i) Sleep(20);
    int status = -1;
    {
        std::ifstream o(outFile, std::ios::binary), r(statusFile);
        std::ostringstream text;
        text << o.rdbuf();
        if (output) *output = text.str();
        if (!(r >> status)) status = -1;
    }
    std::error_code ec;
    fs::remove(outFile, ec);
    fs::remove(statusFile, ec);
    return status;
}
#endif

}  // namespace vvc::test
