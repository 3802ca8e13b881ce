// The shell's "Open" verb (Windows). The parameter and the working folder are both
// the text "0", as the client's batch files have always been started; a batch file
// therefore receives "0" as its first argument.
#include "platform/shell.h"

#include "platform/win/win32.h"

#include <shellapi.h>

namespace vvc::platform {
namespace {

int ShowCommand(WindowState state) { return state == WindowState::Normal ? SW_SHOWNORMAL : SW_HIDE; }

}  // namespace

bool ShellOpen(const std::string& path, WindowState state) {
    if (path.empty()) return false;  // the shell would open a folder window instead
    const HINSTANCE r = ShellExecuteA(nullptr, "open", path.c_str(), "0", "0", ShowCommand(state));
    return reinterpret_cast<INT_PTR>(r) > 32;
}

WaitResult ShellOpenAndWait(const std::string& path, WindowState state, std::chrono::milliseconds limit,
                            int* exitCode) {
    if (path.empty()) return WaitResult::NotStarted;
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // No error dialog: the caller reports a failure itself. NOASYNC: the call is
    // complete when it returns, also from a thread without a message loop.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = "open";
    info.lpFile = path.c_str();
    info.lpParameters = "0";
    info.lpDirectory = "0";
    info.nShow = ShowCommand(state);
    if (!ShellExecuteExA(&info)) return WaitResult::NotStarted;
    if (!info.hProcess) {
        // Handed to a program that was running already (a document opened in an
        // existing window): there is no process of ours to wait for.
        if (exitCode) *exitCode = 0;
        return WaitResult::Finished;
    }
    const auto ms = limit.count() <= 0 ? 0 : limit.count();
    const DWORD wait = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    const DWORD r = WaitForSingleObject(info.hProcess, wait);
    WaitResult result = WaitResult::TimedOut;
    if (r == WAIT_OBJECT_0) {
        result = WaitResult::Finished;
        DWORD code = 0;
        if (exitCode && GetExitCodeProcess(info.hProcess, &code)) *exitCode = static_cast<int>(code);
    }
    CloseHandle(info.hProcess);
    return result;
}

}  // namespace vvc::platform
