#pragma once
// The text edges of a console program (varnook): arguments as the console holds them
// (wide, on Windows), and output to a console window through its wide interface, so
// that names and paths round-trip in any console, whatever its code page; and whether
// the process may change the machine. Linux has nothing to set up.
#include <string>
#include <vector>

namespace vvc::platform {

// The program's arguments in UTF-8, from the wide command line (Windows); argv as it
// is elsewhere, where arguments arrive in UTF-8 already. A character the code page
// cannot hold is then refused where the argument is used, never turned into a '?'
// (which a path would take for a wild card).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Standard output and standard error carry UTF-8. When they are a console window
// (Windows) it is written through WriteConsoleW, whatever the console's code page;
// redirected to a file or a pipe, they stay UTF-8 byte streams, as on Linux.
void UseWideConsoleOutput();

// Whether this process may change the machine: on Windows, an elevated token (an
// administrator's prompt opened with "Run as administrator", the SYSTEM account, an
// administrator with UAC off); elsewhere always.
bool MayChangeMachine();

}  // namespace vvc::platform
