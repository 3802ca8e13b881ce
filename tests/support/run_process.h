#pragma once
// Runs a program as a separate process, with no shell in between, on Linux and on
// Windows alike: standard input from a string, standard output and standard error
// caught whole (through files, so neither can block the other).
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vvc::test {

struct ProcessResult {
    int code = -1;  // the exit code; -1 when the program could not be run or did not exit
    std::string out;
    std::string err;
};

// `program` is a native path. `environment` adds to (or replaces in) this process's
// environment for the child only; `workingDirectory` (native, "" for ours) is the
// child's current folder.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = {}, const std::map<std::string, std::string>& environment = {},
                         const std::string& workingDirectory = {});

// The same with the program and its arguments in UTF-8 (on Windows handed over as
// wide text, so they may hold characters the code page cannot), in the current folder.
ProcessResult RunProcessUtf8(const std::string& program, const std::vector<std::string>& args,
                             const std::string& input = {}, const std::map<std::string, std::string>& environment = {});

// A file of the test program's folder (on Windows: where the build copies the programs
// a test drives).
std::string BesideTestProgram(const std::string& name);

#ifdef _WIN32
// Under Wine a Windows program can start a Linux one. The Linux name of a Windows path
// ("" where not under Wine), and a command run by the Linux /bin/sh with its output
// and exit status (-1 where it cannot run). Wine hands back neither output nor status,
// so both come back through files.
std::string WineUnixPath(const std::filesystem::path& path);
int RunUnixShell(const std::string& command, std::string* output);
#endif

}  // namespace vvc::test
