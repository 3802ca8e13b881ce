#include "platform/console.h"

namespace vvc::platform {

// Arguments arrive in UTF-8 already, and the terminal takes UTF-8 as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void UseWideConsoleOutput() {}

// The prefix belongs to the user who runs the program.
bool MayChangeMachine() { return true; }

}  // namespace vvc::platform
