// varnook: the tunnels from the command line, for administrators' scripts. Every
// command runs the same core code as the windows; where a window asks a question,
// an option answers it (--replace, --keep), and secrets come from a file or from
// standard input, never from the command line.
//
// Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage, 3 would replace
// (nothing changed), 4 no such tunnel (nothing changed), 5 some tunnels of an apply
// failed (the others were made), 6 needs an elevated prompt (Windows; nothing
// changed), 7 check found a certificate problem. Errors go to standard error,
// results to standard output: one line of text each, or JSON with --json (an error
// too, on standard error); --quiet leaves out the results.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/running_mark.h"
#include "machine_rights.h"
#include "varnook_internal.h"

namespace vvc::cli {

namespace {

// ---------------------------------------------------------------- usage

struct CommandInfo {
    // Matched exactly against the first argument, both by FindCommand and by the branches of Run.
    const char* name;
    // Printed after "varnook " in the usage. Continuation lines carry their own indent so their
    // options line up under the first.
    const char* synopsis;
    // Shown only by 'varnook COMMAND --help', followed by the exit codes.
    const char* description;
};

// The order here is the order of the general usage. A name missing here is rejected by Run as
// unknown before it reaches any branch. Whether a command needs rights is looked up separately, in
// kCommandRights.
const CommandInfo kCommands[] = {
    {"list", "list [--kind ssltls|ipsec|both] [--json]", "List the stored tunnels, one a line: KIND NAME."},
    {"show", "show NAME --kind ssltls|ipsec [--json]",
     "Show a tunnel's fields as the editor loads them (a preshared key is never shown)."},
    {"types", "types [--json]", "List the SSL/TLS tunnel types (the templates), one a line."},
    {"add-ssltls",
     "add-ssltls --type TYPE --name NAME [--remote-address A] [--remote-port P]\n"
     "                   [--local-endpoint A] [--remote-endpoint A]\n"
     "                   [--ca FILE] [--public-key FILE] [--private-key FILE] [--dh FILE]\n"
     "                   [--replace] [--no-adapter] [--json]",
     "Make an SSL/TLS tunnel from the template of TYPE. An option the template does not\n"
     "offer is refused. A new tunnel gets a virtual adapter named after it, unless\n"
     "--no-adapter. An existing tunnel is replaced only with --replace.\n"
     "Defaults (as the editor starts): --remote-port 1194 where the template offers it;\n"
     "every other field empty."},
    {"add-ipsec",
     "add-ipsec --auth x509|psk --name NAME --ip A --remote-subnet S\n"
     "                  [--ca-certificate C] [--mac M] [--rekey N] [--network lan|ras|auto]\n"
     "                  [--authmode md5|sha] [--pfs yes|no] [--psk-file FILE | --psk-stdin]\n"
     "                  [--replace] [--json]",
     "Add an IPsec tunnel to ipsec.conf. --ca-certificate, --mac, --rekey and --authmode\n"
     "are for x509; a psk tunnel takes its key from --psk-file or --psk-stdin (the first\n"
     "line). An existing tunnel is replaced only with --replace.\n"
     "Defaults (as the editor starts): --network auto, --pfs yes; --authmode none (the\n"
     "editor selects neither MD5 nor SHA: an empty authmode line); --ca-certificate,\n"
     "--mac and --rekey empty. Values are taken in any case (--pfs YES)."},
    {"modify",
     "modify NAME --kind ssltls [--type TYPE] [--remote-address A] [--remote-port P]\n"
     "                   [--local-endpoint A] [--remote-endpoint A]\n"
     "                   [--ca FILE] [--public-key FILE] [--private-key FILE] [--dh FILE] [--json]\n"
     "       varnook modify NAME --kind ipsec [--auth x509|psk] [--ip A] [--remote-subnet S]\n"
     "                   [--ca-certificate C] [--mac M] [--rekey N] [--network lan|ras|auto]\n"
     "                   [--authmode md5|sha] [--pfs yes|no] [--psk-file FILE | --psk-stdin] [--json]",
     "Change some fields of a stored tunnel; the others keep their values. An SSL/TLS\n"
     "tunnel keeps its certificate set (a file option replaces that one file); an IPsec\n"
     "section stays where it is in ipsec.conf (a psk tunnel keeps its key unless a new\n"
     "one is given). A tunnel already as asked is not written (\"unchanged\")."},
    {"apply", "apply FILE [--dry-run] [--prune] [--json]",
     "Make the tunnels of the JSON document FILE (see the README for its fields): each\n"
     "is created, changed or left alone (unchanged: not written). --prune removes the\n"
     "stored tunnels the document does not name; --dry-run only says what would be\n"
     "done. Prints one line per tunnel: RESULT KIND NAME. A tunnel that cannot be made\n"
     "stops nothing else; then the exit code is 5."},
    {"delete", "delete NAME --kind ssltls|ipsec [--if-exists] [--json]",
     "Delete a tunnel: an SSL/TLS tunnel's file and certificate set, or an IPsec section.\n"
     "With --if-exists a tunnel that is not there is no error (\"absent\")."},
    {"export",
     "export [--to FILE [--replace]] [--password-file FILE | --password-stdin] [--comment TEXT]\n"
     "                  [--json]",
     "Pack the SSL/TLS tunnels' files into a zip archive (default: the export folder's\n"
     "varnook.zip). With a password the archive is encrypted (AES-256). An existing\n"
     "--to FILE is replaced only with --replace."},
    {"import", "import FILE [--password-file FILE | --password-stdin] [--replace | --keep] [--json]",
     "Unpack a zip archive of tunnel files into the configuration folder. Files that\n"
     "exist already are replaced with --replace, kept with --keep; without either,\n"
     "nothing is imported and the files are listed (exit code 3)."},
    {"set-service", "set-service NAME [--kind ssltls|ipsec] [--json]",
     "As the main window's \"Set as service\" on the tunnel's list entry."},
    {"start-ipsec", "start-ipsec [--json]", "Start IPsec (the client installation's startipsec.bat)."},
    {"check", "check [--days N] [--json]",
     "Check every SSL/TLS tunnel's certificate set, as 'show' describes it: one line per\n"
     "problem, NAME: FILE file: TEXT. Exit code 7 when a certificate is expired, not yet\n"
     "valid or expires within N days (default 30), a private key does not belong to its\n"
     "certificate, a certificate is not signed by the chosen CA, or a file is missing or\n"
     "holds no PEM data. An encrypted key and DH parameters below 2048 bits are listed\n"
     "but fail nothing. With --quiet nothing is printed: the exit code tells."},
};

// Shared by the general usage and the help of each command, so both list the same codes.
const char* const kExitCodes =
    "Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage,\n"
    "3 would replace (nothing changed; --replace or --keep decide),\n"
    "4 no such tunnel (nothing changed), 5 some tunnels of an apply failed,\n"
    "6 needs an elevated prompt (Windows: a command that changes the machine),\n"
    "7 check found a certificate problem.\n";

// Linear search that returns nullptr for a name not in the table.
const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

// Goes to standard error when no command was given and to standard output for --help.
void Usage(std::ostream& out) {
    out << "Usage: varnook COMMAND [OPTIONS]\n\n"
           "Configures the tunnels of the Varnook Velquist Client.\n\nCommands:\n";
    for (const CommandInfo& c : kCommands) out << "  varnook " << c.synopsis << "\n";
    out << "\nEvery command takes --json (results, and an error, as JSON) and --quiet (no\n"
           "results; errors still go to standard error).\n\n"
           "Secrets (preshared keys, archive passwords) are read from a file readable by its\n"
           "owner only, or from standard input: the first line, without its line end, spaces\n"
           "kept.\n\n"
        << kExitCodes << "\n'varnook COMMAND --help' shows the help of one command.\n";
}

void CommandUsage(std::ostream& out, const CommandInfo& c) {
    out << "Usage: varnook " << c.synopsis << "\n\n" << c.description << "\n\n" << kExitCodes;
}

// ---------------------------------------------------------------- main

int Run(int argc, char** argv) {
    // No command at all prints the full usage on standard error with the wrong-usage code, without
    // the "Try ... --help" hint that ReportError adds.
    if (argc < 2) {
        Usage(std::cerr);
        return kUsage;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        Usage(std::cout);
        return kDone;
    }
    if (command == "--version") {
        std::cout << "varnook " << VVC_VERSION << "\n";
        return kDone;
    }
    const CommandInfo* info = FindCommand(command);
    // Thrown rather than returned, so main reports it in text or JSON as the script asked.
    if (!info) throw Stop{kUsage, "unknown command '" + command + "'", {}};
    // A --help anywhere before "--" wins over bad options and over the rights check, so a plain
    // prompt can read the help of any command.
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") break;
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            CommandUsage(std::cout, *info);
            return kDone;
        }
    }
    // Marked before the rights check, so even a refused run counts as running while it lasts.
    platform::MarkProgramRunning();  // as the program's: the setup waits for varnook.exe too
    // Before anything is read or written: a plain prompt on Windows cannot change the machine.
    if (cli::RefusedForRights(command, platform::MayChangeMachine()))
        throw Stop{cli::kNeedsElevationExitCode, cli::kNeedsElevationMessage, {}};
    // The second field says whether the option takes a value: --kind does, --json does not.
    const OptionSpec json{"json", false}, quiet{"quiet", false}, kind{"kind", true}, replace{"replace", false};
    // json and quiet are accepted by every command. Options are parsed from argv[2], after the
    // command name.
    auto parse = [&](std::initializer_list<OptionSpec> specs) {
        std::vector<OptionSpec> all = {json, quiet};
        all.insert(all.end(), specs.begin(), specs.end());
        return Parse(command, argc, argv, 2, all);
    };
    // Shared by add-ssltls and modify, so a field accepted by one is accepted by the other.
    const std::initializer_list<OptionSpec> sslTlsFields = {
        {"remote-address", true}, {"remote-port", true}, {"local-endpoint", true}, {"remote-endpoint", true},
        {"ca", true},             {"public-key", true},  {"private-key", true},    {"dh", true}};
    const std::initializer_list<OptionSpec> ipsecFields = {
        {"auth", true},    {"ip", true},      {"remote-subnet", true}, {"ca-certificate", true}, {"mac", true},
        {"rekey", true},   {"network", true}, {"authmode", true},      {"pfs", true},            {"psk-file", true},
        {"psk-stdin", false}};
    // Joins up to three option lists. modify passes both field lists, so parsing accepts IPsec
    // options whatever --kind says.
    auto with = [](std::initializer_list<OptionSpec> a, std::initializer_list<OptionSpec> b,
                   std::initializer_list<OptionSpec> c = {}) {
        std::vector<OptionSpec> all(a);
        all.insert(all.end(), b.begin(), b.end());
        all.insert(all.end(), c.begin(), c.end());
        return all;
    };
    if (command == "list") return List(parse({kind}));
    if (command == "show") return Show(parse({kind}));
    if (command == "types") return Types(parse({}));
    // Built with `with` rather than parse because the SSL/TLS fields come as a separate list. json
    // and quiet are therefore listed explicitly.
    if (command == "add-ssltls")
        return AddSslTls(Parse(command, argc, argv, 2,
                               with({json, quiet, replace, {"type", true}, {"name", true}, {"no-adapter", false}},
                                    sslTlsFields)));
    if (command == "add-ipsec")
        return AddIpsec(Parse(command, argc, argv, 2, with({json, quiet, replace, {"name", true}}, ipsecFields)));
    // The name is positional here, so unlike add-ssltls there is no --name option, and no
    // --replace option.
    if (command == "modify")
        return Modify(Parse(command, argc, argv, 2, with({json, quiet, kind, {"type", true}}, sslTlsFields, ipsecFields)));
    if (command == "apply") return Apply(parse({{"dry-run", false}, {"prune", false}}));
    if (command == "delete") return Delete(parse({kind, {"if-exists", false}}));
    if (command == "set-service") return SetService(parse({kind}));
    if (command == "start-ipsec") return StartIpsec(parse({}));
    if (command == "check") return Check(parse({{"days", true}}));
    // The same password options for export and import, matching the usage text of both.
    const OptionSpec passwordFile{"password-file", true}, passwordStdin{"password-stdin", false};
#ifdef VVC_WITH_ZIP
    if (command == "export") return Export(parse({passwordFile, passwordStdin, replace, {"to", true}, {"comment", true}}));
    if (command == "import") return Import(parse({passwordFile, passwordStdin, replace, {"keep", false}}));
#else
    if (command == "export") return NoArchive(parse({passwordFile, passwordStdin, replace, {"to", true}, {"comment", true}}));
    if (command == "import") return NoArchive(parse({passwordFile, passwordStdin, replace, {"keep", false}}));
#endif
    // Reached only by a name in kCommands that has no branch above.
    throw Stop{kUsage, "unknown command '" + command + "'", {}};
}

}  // namespace
}  // namespace vvc::cli

namespace {

using namespace vvc::cli;

// One error on standard error: a line of text, or with --json an object
// {"error": TEXT, "code": EXIT CODE}.
int ReportError(int code, std::string message, const std::string& command) {
    // Results already printed come before the error when both streams go to the same place.
    std::cout.flush();
    // An empty message means the text was already told through the dialogs seam. It is joined with
    // spaces for JSON; without --json it was printed there, so nothing is repeated.
    if (message.empty()) {
        // Told through the dialogs seam already (without --json: printed there).
        if (!output.json) told.clear();
        for (const std::string& t : told) message += (message.empty() ? "" : " ") + t;
        told.clear();
    }
    // Every error stays on one line, so a script reading standard error line by line sees each
    // error as one line.
    std::replace(message.begin(), message.end(), '\n', ' ');  // one line per error, for scripts that read it
    if (output.json) {
        // JSON always carries an error text, so an object with no message becomes {"error":
        // "failed", ...}.
        if (message.empty()) message = "failed";
        std::cerr << JsonObject().text("error", message).raw("code", code).str() << "\n";
        return code;
    }
    if (!message.empty()) std::cerr << "varnook: " << Shown(message) << "\n";
    // Only wrong usage gets the hint, naming the command when one is known, as in "Try 'varnook
    // show --help'".
    if (code == kUsage)
        std::cerr << "Try 'varnook " << (command.empty() ? "" : command + " ") << "--help' for more information.\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    vvc::platform::UseWideConsoleOutput();
    // The converted arguments are the only copy. The pointer array refers into them and ends in
    // nullptr like argv, so `arguments` must outlive Run.
    std::vector<std::string> arguments = vvc::platform::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // How to print is known before the command parses its options, so that even a
    // wrong usage is told the way the script asked for.
    for (std::size_t i = 2; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == "--json") output.json = true;
        if (arguments[i] == "--quiet") output.quiet = true;
    }
    try {
        const int code = Run(static_cast<int>(arguments.size()), pointers.data());
        // After a successful run, each told message is written to standard error as a JSON warning
        // object, with or without --json.
        for (const std::string& t : told) std::cerr << JsonObject().text("warning", t).str() << "\n";
        return code;
    } catch (const Stop& stop) {
        // A Stop carries its own exit code and the command for the usage hint.
        return ReportError(stop.code, stop.message, stop.command);
    } catch (const std::exception& e) {
        // Any other exception exits with the failed code and no command, so no usage hint is
        // printed.
        return ReportError(kFailed, e.what(), {});
    }
}
