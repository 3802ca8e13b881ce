#include "machine_rights.h"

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
    {"check", false},
};

}  // namespace

bool ChangesMachine(std::string_view command) {
    for (const CommandRights& c : kCommandRights)
        if (c.command == command) return c.changesMachine;
    return true;
}

}  // namespace vvc::cli
