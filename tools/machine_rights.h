#pragma once
// Which varnook commands change the machine, and whether this process may. On Windows
// a command that changes the machine (the client's files under Program Files, HKLM)
// needs an elevated process: started from a plain prompt it would fail half-way with
// "access denied", so varnook refuses it before it touches anything. Linux has no such
// rule: the prefix belongs to the user who runs varnook.
#include <string_view>

namespace vvc::cli {

// The exit code of a refused command, beside 0 done, 1 failed, 2 wrong usage and
// 3 would replace (7: check found a problem).
inline constexpr int kNeedsElevationExitCode = 6;
inline constexpr const char* kNeedsElevationMessage =
    "this command changes the machine and needs an elevated prompt (Run as administrator)";

// Whether `command` changes the machine. A command not in the table counts as one
// that does: a new command someone forgets to list asks for rights rather than
// failing half-way.
bool ChangesMachine(std::string_view command);

// Whether this process may change the machine: on Windows, an elevated token (an
// administrator's prompt opened with "Run as administrator", the SYSTEM account, an
// administrator with UAC off); elsewhere always.
bool MayChangeMachine();

// The decision varnook takes before running `command`.
inline bool RefusedForRights(std::string_view command, bool mayChangeMachine) {
    return !mayChangeMachine && ChangesMachine(command);
}

}  // namespace vvc::cli
