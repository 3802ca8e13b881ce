#pragma once
// A mark that one of our programs is running, for the Windows setup and uninstaller:
// they replace or remove the programs' files, which Windows keeps locked while they
// run, and wait (or, silent, stop) while the mark exists. It is the named mutex
// kRunningMutexName, which the NSIS script names too (packaging/windows/setup.nsi).
// In the Global\ namespace: the setup runs in one session, but a copy started in
// another user's session (fast user switching, a terminal server) locks the same
// files in Program Files. Nothing on Linux.
namespace vvc::platform {

inline constexpr const wchar_t* kRunningMutexName = L"Global\\VarnookVelquistClientRunning";

// Sets the mark for the rest of the process's life (Windows closes the handle when the
// process ends, however it ends). Never fails the program: a copy in another session
// may hold the mutex with rights this one lacks, and the mark is there all the same.
void MarkProgramRunning();

}  // namespace vvc::platform
