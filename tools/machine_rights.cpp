#include "machine_rights.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vvc::cli {

namespace {

struct CommandRights {
    std::string_view command;
    bool changesMachine;
};

// Every command varnook knows; a new command adds its line here.
constexpr CommandRights kCommandRights[] = {
    {"list", false},       {"show", false},       {"types", false},  {"export", false},
    {"add-ssltls", true},  {"add-ipsec", true},   {"delete", true},  {"import", true},
    {"set-service", true}, {"start-ipsec", true}, {"modify", true},  {"apply", true},
};

}  // namespace

bool ChangesMachine(std::string_view command) {
    for (const CommandRights& c : kCommandRights)
        if (c.command == command) return c.changesMachine;
    return true;
}

bool MayChangeMachine() {
#ifdef _WIN32
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;  // cannot tell: let Windows itself decide each write (it reports access denied)
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return !known || elevation.TokenIsElevated != 0;
#else
    return true;
#endif
}

}  // namespace vvc::cli
