// The shell's "Open" verb (Windows), and the client's batch files run through cmd.
// "Open" passes the parameter "0", as the client's batch files have always been
// started; the working folder is left to the shell (a folder named "0" is no folder).
#include "platform/shell.h"

#include "platform/win/win32.h"

#include <shellapi.h>

#include <vector>

namespace vvc::platform {
namespace {

using win_detail::Widen;

int ShowCommand(WindowState state) { return state == WindowState::Normal ? SW_SHOWNORMAL : SW_HIDE; }

DWORD Milliseconds(std::chrono::milliseconds limit) {
    const auto ms = limit.count() <= 0 ? 0 : limit.count();
    return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

}  // namespace

bool ShellOpen(const std::string& path, WindowState state) {
    if (path.empty()) return false;  // the shell would open a folder window instead
    const std::wstring file = Widen(path);
    const HINSTANCE r = ShellExecuteW(nullptr, L"open", file.c_str(), L"0", nullptr, ShowCommand(state));
    return reinterpret_cast<INT_PTR>(r) > 32;
}

WaitResult ShellOpenAndWait(const std::string& path, WindowState state, std::chrono::milliseconds limit,
                            int* exitCode) {
    if (path.empty()) return WaitResult::NotStarted;
    const std::wstring file = Widen(path);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error dialog: the caller reports a failure itself. NOASYNC: the call is
    // complete when it returns, also from a thread without a message loop.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = L"0";
    info.nShow = ShowCommand(state);
    if (!ShellExecuteExW(&info)) return WaitResult::NotStarted;
    if (!info.hProcess) {
        // Handed to a program that was running already (a document opened in an
        // existing window): there is no process of ours to wait for.
        if (exitCode) *exitCode = 0;
        return WaitResult::Finished;
    }
    const DWORD r = WaitForSingleObject(info.hProcess, Milliseconds(limit));
    WaitResult result = WaitResult::TimedOut;
    if (r == WAIT_OBJECT_0) {
        result = WaitResult::Finished;
        DWORD code = 0;
        if (exitCode && GetExitCodeProcess(info.hProcess, &code)) *exitCode = static_cast<int>(code);
    }
    CloseHandle(info.hProcess);
    return result;
}

// ---------------------------------------------------------------- batch files

namespace {

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE handle) : h(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h) CloseHandle(h);
    }
    HANDLE release() {
        HANDLE out = h;
        h = nullptr;
        return out;
    }
};

std::wstring SystemFolder() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const UINT n = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (n == 0) return L"C:\\Windows\\System32";
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);
    }
}

// The folder part of a path: up to its last separator ("C:\" keeps its separator).
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t sep = path.find_last_of(L"\\/");
    if (sep == std::wstring::npos) return {};
    if (sep == 2 && path.size() > 1 && path[1] == L':') return path.substr(0, 3);
    return path.substr(0, sep);
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring out(n, L'\0');
    const DWORD m = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    if (m == 0 || m >= n) return path;
    out.resize(m);
    return out;
}

std::size_t ReadPipe(void* handle, char* buffer, std::size_t size) {
    DWORD n = 0;
    if (!ReadFile(static_cast<HANDLE>(handle), buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
    return n;
}

void ClosePipe(void* handle) { CloseHandle(static_cast<HANDLE>(handle)); }

// A console program's output is in the OEM code page; the program holds text as UTF-8.
std::string OemToCodePage(const std::string& oem) {
    if (oem.empty()) return {};
    const int size = static_cast<int>(oem.size());
    const int n = MultiByteToWideChar(CP_OEMCP, 0, oem.data(), size, nullptr, 0);
    if (n <= 0) return oem;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_OEMCP, 0, oem.data(), size, wide.data(), n);
    return win_detail::Narrow(wide);
}

}  // namespace

BatchRun RunBatchFile(const std::string& path, std::chrono::milliseconds limit) {
    BatchRun run;
    if (path.empty()) {
        run.reason = win_detail::SystemMessage(ERROR_FILE_NOT_FOUND);
        return run;
    }
    const std::wstring batch = FullPath(Widen(path));
    const DWORD attributes = GetFileAttributesW(batch.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        run.reason = win_detail::SystemMessage(attributes == INVALID_FILE_ATTRIBUTES ? GetLastError()
                                                                                     : ERROR_FILE_NOT_FOUND);
        return run;
    }
    const std::wstring folder = FolderOf(batch);
    // cmd is given the name only, from the folder it starts in: no character of the
    // folder reaches cmd's parser, which would take "&", parentheses or "%TEMP%" as
    // syntax. A "%" in the name itself would be expanded: such a name is refused.
    const std::wstring name = batch.substr(folder.size() + (folder.size() == 3 ? 0 : 1));
    if (name.find(L'%') != std::wstring::npos) {
        run.reason = "cmd would take the \"%\" of its name as the start of a variable";
        return run;
    }

    // The output pipe: only its write end, and the empty input, go to the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        run.reason = win_detail::SystemMessage(GetLastError());
        return run;
    }
    Handle reader(readEnd), writer(writeEnd);
    SetHandleInformation(reader.h, HANDLE_FLAG_INHERIT, 0);
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));

    // Only these handles are inherited, also while another thread starts a program
    // with inheritable handles of its own.
    HANDLE inherited[2] = {writer.h, input.h};
    const DWORD inheritedCount = input.h ? 2 : 1;
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    const bool listed = listSize > 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  inheritedCount * sizeof(HANDLE), nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = listed ? sizeof startup : sizeof startup.StartupInfo;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.h;
    startup.StartupInfo.hStdOutput = writer.h;
    startup.StartupInfo.hStdError = writer.h;
    if (listed) startup.lpAttributeList = list;

    // cmd by its full path (never one found in the current folder); /d: no AutoRun
    // command of the machine runs first; /v:off: "!" is text; /s /c: the outer quotes
    // go, the name stays quoted. ".\" finds the batch file in the folder cmd starts in,
    // also where the machine keeps the current folder out of the program search
    // (NoDefaultCurrentDirectoryInExePath). "0" is the argument the client's batch
    // files have always been given.
    const std::wstring cmd = SystemFolder() + L"\\cmd.exe";
    std::wstring commandLine = L"\"" + cmd + L"\" /d /v:off /s /c \"\".\\" + name + L"\" 0\"";

    PROCESS_INFORMATION process{};
    const DWORD flags = CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(cmd.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                                        folder.c_str(), &startup.StartupInfo, &process);
    const DWORD startError = GetLastError();
    if (listed) DeleteProcThreadAttributeList(list);
    // The child holds its own copies: the pipe ends when the last of them closes.
    CloseHandle(writer.release());
    if (!started) {
        run.reason = win_detail::SystemMessage(startError);
        return run;
    }
    CloseHandle(process.hThread);
    Handle child(process.hProcess);
    const detail::PipeDrain output(reader.release(), ReadPipe, ClosePipe);

    if (WaitForSingleObject(child.h, Milliseconds(limit)) == WAIT_OBJECT_0) {
        run.outcome = WaitResult::Finished;
        DWORD code = 0;
        run.exitCode = GetExitCodeProcess(child.h, &code) ? static_cast<int>(code) : -1;
    } else {
        run.outcome = WaitResult::TimedOut;
    }
    // A program the batch file left running may hold the pipe: its end is not awaited long.
    for (std::string& line : output.lines(run.outcome == WaitResult::Finished ? std::chrono::milliseconds(1000)
                                                                              : std::chrono::milliseconds(0)))
        run.lastLines.push_back(OemToCodePage(line));
    return run;
}

}  // namespace vvc::platform
