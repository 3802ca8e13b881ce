// varnook: the tunnels from the command line, for administrators' scripts. Every
// command runs the same core code as the windows; where a window asks a question,
// an option answers it (--replace, --keep), and secrets come from a file or from
// standard input, never from the command line.
//
// Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage, 3 would replace
// (nothing changed), 4 no such tunnel (nothing changed), 5 some tunnels of an apply
// failed (the others were made), 6 needs an elevated prompt (Windows; nothing
// changed). Errors go to standard error, results to standard output: one line of
// text each, or JSON with --json (an error too, on standard error); --quiet leaves
// out the results.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "client/client_settings.h"
#include "client/install_paths.h"
#include "client/service_actions.h"
#include "client/tunnel_list.h"
#include "common/file_helpers.h"
#include "apply/tunnel_changes.h"
#include "apply/tunnel_document.h"
#include "gui/dialogs.h"
#include "ipsec/ipsec_conf.h"
#include "ipsec/ipsec_limits.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/running_mark.h"
#include "ssltls/tunnel_file.h"
#include "ssltls/tunnel_setup.h"
#include "machine_rights.h"

#ifdef VVC_WITH_ZIP
#include "archive/archive_files.h"
#include "archive/export_tunnels.h"
#include "archive/zip_extract.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>

#include "client/sample_installation.h"
#endif

namespace {

using namespace vvc;

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2, kWouldReplace = 3, kNoSuchTunnel = 4, kSomeFailed = 5 };

// How results and errors are printed, from the command line's --json and --quiet
// (known before the command's own parsing, so a usage error is printed the same way).
struct OutputStyle {
    bool json = false;
    bool quiet = false;
};
OutputStyle output;
// With --json, what the core told through the dialogs seam: printed as JSON at the
// end (a warning), or as the error's text when the command failed.
std::vector<std::string> told;

// Ends the command with an exit code and a message for standard error (code page).
struct Stop {
    int code;
    std::string message;
    std::string command;  // for wrong usage: the command whose help to point at
};

[[noreturn]] void Fail(const std::string& message) { throw Stop{kFailed, message, {}}; }
[[noreturn]] void NoSuchTunnel(const std::string& message) { throw Stop{kNoSuchTunnel, message, {}}; }

// ---------------------------------------------------------------- text at the edges

// Text for the terminal, in UTF-8 (on Windows a console window takes it through its
// wide interface: platform/console.h).
std::string Shown(std::string_view codePage) { return platform::CodePageToUtf8(codePage); }

// An argument (UTF-8, see Utf8Arguments) in the program's code page; nullopt when the
// code page cannot hold it.
std::optional<std::string> FromArgument(const std::string& arg) { return platform::Utf8ToCodePage(arg); }

// JSON text of code page strings: UTF-8, fields in the order they were added,
// on one line.
using Json = nlohmann::ordered_json;

std::string Utf8(std::string_view codePage) { return platform::CodePageToUtf8(codePage); }

Json JsonList(const std::vector<std::string>& items) {
    Json list = Json::array();
    for (const std::string& item : items) list.push_back(Utf8(item));
    return list;
}

// One JSON object, its fields in the order they were added.
class JsonObject {
public:
    JsonObject& text(const std::string& name, std::string_view value) { return raw(name, Utf8(value)); }
    JsonObject& flag(const std::string& name, bool value) { return raw(name, value); }
    JsonObject& list(const std::string& name, const std::vector<std::string>& items) {
        return raw(name, JsonList(items));
    }
    JsonObject& raw(const std::string& name, Json value) {
        object_[name] = std::move(value);
        return *this;
    }
    const Json& json() const { return object_; }
    std::string str() const { return object_.dump(-1, ' ', false, Json::error_handler_t::replace); }

private:
    Json object_ = Json::object();
};

// ---------------------------------------------------------------- the dialogs seam

// What the core tells the user goes to standard error; nobody is there to answer a
// question, so none may be asked (the options answer them before the core runs).
class ConsoleDialogs : public gui::Dialogs {
protected:
    gui::Answer showMessage(const gui::MessageRequest& request) override {
        std::string text = request.text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        if (output.json) told.push_back(text);
        else std::cerr << "varnook: " << Shown(text) << std::endl;
        return gui::EscapeAnswer(request.buttons);
    }
    std::optional<std::string> showInput(const gui::InputRequest&) override { return std::nullopt; }
    std::optional<std::string> showOpenFile(const gui::OpenFileRequest&) override { return std::nullopt; }
};

// ---------------------------------------------------------------- usage

struct CommandInfo {
    const char* name;
    const char* synopsis;
    const char* description;
};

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
};

const char* const kExitCodes =
    "Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage,\n"
    "3 would replace (nothing changed; --replace or --keep decide),\n"
    "4 no such tunnel (nothing changed), 5 some tunnels of an apply failed,\n"
    "6 needs an elevated prompt (Windows: a command that changes the machine).\n";

const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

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

// ---------------------------------------------------------------- arguments

struct OptionSpec {
    const char* name;  // without "--"
    bool takesValue;
};

struct Arguments {
    std::string command;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // name -> value ("" for a flag)

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> raw(const std::string& name) const {
        auto it = options.find(name);
        if (it == options.end()) return std::nullopt;
        return it->second;
    }
    [[noreturn]] void usage(const std::string& message) const { throw Stop{kUsage, message, command}; }
    // An option's value in the code page; nullopt when absent.
    std::optional<std::string> text(const std::string& name) const {
        const std::optional<std::string> value = raw(name);
        if (!value) return std::nullopt;
        std::optional<std::string> converted = FromArgument(*value);
        if (!converted) Fail("--" + name + ": the value holds a character the system code page cannot store");
        // Named here, as the option: the core would name the editor's box.
        if (converted->find_first_of("\r\n") != std::string::npos) Fail("--" + name + " cannot hold a line break");
        return converted;
    }
    std::string required(const std::string& name) const {
        if (!has(name)) usage("missing option --" + name);
        return *text(name);
    }
    // One of `choices` (given in any case), or nullopt when absent.
    std::optional<std::string> choice(const std::string& name, std::initializer_list<const char*> choices) const {
        const std::optional<std::string> value = raw(name);
        if (!value) return std::nullopt;
        std::string lower = *value;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char* c : choices)
            if (lower == c) return lower;
        std::string all;
        for (const char* c : choices) all += std::string(all.empty() ? "" : ", ") + c;
        usage("invalid value '" + *value + "' for --" + name + " (one of: " + all + ")");
    }
    // The one positional argument NAME (code page).
    std::string name(const char* what = "NAME") const {
        if (positional.size() != 1) usage(positional.empty() ? std::string("missing ") + what : "too many arguments");
        std::optional<std::string> converted = FromArgument(positional[0]);
        if (!converted) Fail(std::string(what) + ": holds a character the system code page cannot store");
        if (converted->find_first_of("\r\n") != std::string::npos) Fail(std::string(what) + " cannot hold a line break");
        return *converted;
    }
    void noPositional() const {
        if (!positional.empty()) usage("unexpected argument '" + positional[0] + "'");
    }
};

// The option's name as CLI11 names it in an error ("--name: ..."), without its dashes.
std::string OptionInError(const std::string& what) {
    const std::size_t end = what.find_first_of(": ");
    std::string name = what.substr(0, end);
    while (!name.empty() && name.front() == '-') name.erase(0, 1);
    return name;
}

// CLI11 reads the words; what it reports is told in this program's own messages, the
// ones scripts have matched since the first release, and always as a usage error.
Arguments Parse(const std::string& command, int argc, char** argv, int first, const std::vector<OptionSpec>& specs) {
    Arguments args;
    args.command = command;
    CLI::App app;
    app.set_help_flag();          // --help is answered before the options are parsed
    app.allow_extras();           // unknown words are told below, in argument order
    std::vector<std::string> positional;
    app.add_option("arguments", positional);
    std::vector<std::pair<const OptionSpec*, CLI::Option*>> options;
    for (const OptionSpec& spec : specs) {
        const std::string name = std::string("--") + spec.name;
        CLI::Option* option = spec.takesValue ? app.add_option(name)->expected(1) : app.add_flag(name);
        // Counted below, so "given twice" is told; a flag takes no "=value".
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->disable_flag_override();
        options.emplace_back(&spec, option);
    }
    std::vector<std::string> words(argv + first, argv + argc);
    std::reverse(words.begin(), words.end());  // CLI11 takes them from the back
    try {
        app.parse(words);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string what = e.what();
        const std::string name = OptionInError(what);
        if (what.find("flag override") != std::string::npos) args.usage("option '--" + name + "' takes no value");
        args.usage("option '--" + name + "' requires a value");
    } catch (const CLI::ParseError& e) {
        args.usage(e.what());
    }
    for (const std::string& word : app.remaining()) {
        if (word.size() > 2 && word.compare(0, 2, "--") == 0)
            args.usage("unrecognized option '" + word.substr(0, word.find('=')) + "'");
        positional.push_back(word);  // "-x" is a name here, not a short option
    }
    for (const auto& [spec, option] : options) {
        if (option->count() > 1) args.usage(std::string("option '--") + spec->name + "' given twice");
        if (option->count() == 1) args.options[spec->name] = spec->takesValue ? option->results().front() : "";
    }
    args.positional = std::move(positional);
    return args;
}

// A file argument as a program path: relative to the current folder, as a shell user
// means it (made absolute now: an export makes another folder current for its run).
std::string FilePath(const std::string& arg, const std::string& option) {
    if (arg.empty()) Fail(option + ": the file name is empty");
#ifdef _WIN32
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(platform::NativePath(arg), ec);
    if (ec) Fail(option + ": not a usable file name: " + arg);
    const std::u8string utf8 = full.lexically_normal().u8string();
    return std::string(utf8.begin(), utf8.end());  // the program's text on Windows
#else
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(arg, ec);
    if (ec) Fail(option + ": not a usable file name: " + arg);
    std::optional<std::string> converted = platform::Utf8ToCodePage(full.lexically_normal().string());
    if (!converted) Fail(option + ": this program cannot use a file whose name holds such characters: " + arg);
    return *converted;
#endif
}

// ---------------------------------------------------------------- secrets

void WipeString(std::string& s) { apply::Wipe(s); }

// A secret from `fileOption` (a file readable by its owner only) or from standard
// input (`stdinOption`); nullopt when neither option is given. Never shown. The
// first line without its line end, spaces kept, from either.
std::optional<std::string> ReadSecret(const Arguments& args, const std::string& fileOption,
                                      const std::string& stdinOption, const std::string& what) {
    const bool fromFile = args.has(fileOption), fromStdin = args.has(stdinOption);
    if (fromFile && fromStdin) args.usage("--" + fileOption + " and --" + stdinOption + " exclude each other");
    if (!fromFile && !fromStdin) return std::nullopt;
    std::string line;
    if (fromFile) {
        const std::string file = FilePath(*args.raw(fileOption), "--" + fileOption);
        const std::string given = *args.text(fileOption);  // for messages: the code page, as given
        try {
            line = apply::ReadSecretFile(file, "--" + fileOption + " " + given);
        } catch (const apply::ChangeError& e) {
            Fail(e.what());
        }
    } else {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        std::string raw;
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') raw += static_cast<char>(c);
        line = apply::TakeFirstLine(raw);
    }
#ifdef _WIN32
    // Typed into a file or a pipe in the system's code page, as the client's files are.
    std::string secret = platform::FileTextToProgram(line);
    WipeString(line);
#else
    std::optional<std::string> converted = platform::Utf8ToCodePage(line);
    WipeString(line);
    if (!converted) Fail("the " + what + " holds a character the system code page cannot store");
    std::string secret = std::move(*converted);
#endif
    if (secret.empty()) Fail("the " + what + " is empty (the first line of --" + (fromFile ? fileOption : stdinOption) + ")");
    return secret;
}

// ---------------------------------------------------------------- the installation

struct Installation {
    std::string clientDir;
    InstallPaths other;

    apply::Places places() const { return {clientDir, other.configDir, other.templateDir}; }
};

Installation ReadInstallation() {
#ifndef _WIN32
    // A new prefix gets the sample installation first, as the program lays it.
    const std::filesystem::path prefix = platform::Prefix();
    if (!std::filesystem::exists(prefix / "registry.reg")) {
        try {
            LaySampleInstallation(prefix, SampleInstallationDir());
        } catch (const std::exception& e) {
            Fail(std::string("the sample client installation could not be laid out: ") + e.what());
        }
    }
#endif
    Installation in;
    in.clientDir = ReadClientDir();
    in.other = ReadInstallPaths();
    return in;
}

enum class Kind { SslTls, Ipsec };

const char* KindWord(Kind k) { return k == Kind::SslTls ? "ssltls" : "ipsec"; }
const char* KindTitle(Kind k) { return k == Kind::SslTls ? "SSL/TLS" : "IPsec"; }

Kind RequiredKind(const Arguments& args) {
    const std::optional<std::string> kind = args.choice("kind", {"ssltls", "ipsec"});
    if (!kind) args.usage("missing option --kind");
    return *kind == "ssltls" ? Kind::SslTls : Kind::Ipsec;
}

void Print(const std::string& codePageLine) {
    if (!output.quiet) std::cout << Shown(codePageLine) << "\n";
}
void PrintJson(const std::string& json) {
    if (!output.quiet) std::cout << json << "\n";
}

// The name an SSL/TLS tunnel is stored under (output names tunnels as stored).
std::string StoredName(const Installation& in, const std::string& name) {
    return apply::StoredSslTlsName(in.other.configDir, name).value_or(name);
}

// ---------------------------------------------------------------- list, types, show

int List(const Arguments& args) {
    args.noPositional();
    const std::string kind = args.choice("kind", {"ssltls", "ipsec", "both"}).value_or("both");
    const Installation in = ReadInstallation();
    std::vector<std::pair<Kind, std::string>> tunnels;
    if (kind != "ipsec")
        for (std::string& n : SslTlsTunnelNames(in.other.configDir)) tunnels.emplace_back(Kind::SslTls, std::move(n));
    if (kind != "ssltls")
        if (auto names = ReadIpsecTunnelNames(in.clientDir))
            for (std::string& n : *names) tunnels.emplace_back(Kind::Ipsec, std::move(n));
    if (args.has("json")) {
        Json items = Json::array();
        for (const auto& [k, n] : tunnels) items.push_back(JsonObject().text("kind", KindWord(k)).text("name", n).json());
        PrintJson(JsonObject().raw("tunnels", std::move(items)).str());
    } else {
        for (const auto& [k, n] : tunnels) Print(std::string(KindWord(k)) + " " + n);
    }
    return kDone;
}

int Types(const Arguments& args) {
    args.noPositional();
    const Installation in = ReadInstallation();
    const std::vector<std::string> types = ssltls::OfferedTunnelTypes(in.other.templateDir);
    if (args.has("json")) PrintJson(JsonObject().list("types", types).str());
    else
        for (const std::string& t : types) Print(t);
    return kDone;
}

// The SSL/TLS fields by the names of their options (JSON: "-" becomes "_").
struct FieldName {
    ssltls::Field field;
    const char* option;
};
constexpr FieldName kSslTlsFields[] = {
    {ssltls::kRemoteAddress, "remote-address"}, {ssltls::kRemotePort, "remote-port"},
    {ssltls::kLocalEndPoint, "local-endpoint"}, {ssltls::kRemoteEndPoint, "remote-endpoint"},
    {ssltls::kCaSource, "ca"},                  {ssltls::kPublicKeySource, "public-key"},
    {ssltls::kPrivateKeySource, "private-key"}, {ssltls::kDhSource, "dh"}};

std::string JsonName(std::string option) {
    std::replace(option.begin(), option.end(), '-', '_');
    return option;
}

// Name/value lines or one JSON object.
void PrintFields(const Arguments& args, const std::vector<std::pair<std::string, std::string>>& fields,
                 const std::vector<std::pair<std::string, bool>>& flags = {}) {
    if (args.has("json")) {
        JsonObject o;
        for (const auto& [n, v] : fields) o.text(JsonName(n), v);
        for (const auto& [n, v] : flags) o.flag(JsonName(n), v);
        PrintJson(o.str());
    } else {
        for (const auto& [n, v] : fields) Print(n + ": " + v);
        for (const auto& [n, v] : flags) Print(n + ": " + (v ? "yes" : "no"));
    }
}

int ShowSslTls(const Arguments& args, const Installation& in, const std::string& given) {
    using namespace ssltls;
    const std::string name = StoredName(in, given);
    TunnelFields start{};
    start[kRemotePort] = std::string(kDefaultRemotePort);  // as a new editor holds it
    LoadResult loaded;
    try {
        loaded = LoadTunnel(in.other.configDir, in.other.templateDir, name, start);
    } catch (const FileError& e) {
        Fail(e.what());
    }
    const std::string& type = loaded.fields[kTunnelType];
    switch (loaded.status) {
    case LoadStatus::Loaded: break;
    case LoadStatus::TunnelFileMissing:
        NoSuchTunnel("there is no SSL/TLS tunnel " + name + ": its file does not exist: " +
                     TunnelFilePath(in.other.configDir, name));
    case LoadStatus::NoTypeLine:
        Fail("the tunnel " + name + " cannot be opened: its file has no tunnel type line: " +
             TunnelFilePath(in.other.configDir, name));
    case LoadStatus::TemplateMissing:
        Fail("the tunnel " + name + " cannot be opened: " + MissingTemplateText(in.other.templateDir, type));
    }
    const TemplateFieldSet set = FieldSetOf(ReadTemplate(in.other.templateDir, type));
    std::vector<std::pair<std::string, std::string>> fields = {{"kind", "ssltls"}, {"name", name}, {"type", type}};
    for (const FieldName& f : kSslTlsFields)
        if (set.offers[f.field]) fields.emplace_back(f.option, loaded.fields[f.field]);
    PrintFields(args, fields);
    return kDone;
}

int ShowIpsec(const Arguments& args, const Installation& in, const std::string& name) {
    ipsec::SectionValues v;
    try {
        v = ipsec::ReadSection(in.clientDir, name);
    } catch (const FileError& e) {
        Fail(e.what());
    }
    if (!v.found) NoSuchTunnel("there is no IPsec tunnel " + name + " in " + ipsec::IpsecConfPath(in.clientDir));
    std::vector<std::pair<std::string, std::string>> fields = {{"kind", "ipsec"}, {"name", name}};
    if (v.kind) fields.emplace_back("auth", *v.kind == ipsec::TunnelKind::X509 ? "x509" : "psk");
    auto add = [&fields](const char* n, const std::optional<std::string>& value) {
        if (value) fields.emplace_back(n, *value);
    };
    add("ip", v.ipAddress);
    add("remote-subnet", v.remoteSubnet);
    add("ca-certificate", v.caCertificate);
    add("mac", v.mac);
    add("rekey", v.rekeying);
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    if (v.network) fields.emplace_back("network", lower(ipsec::NetworkText(*v.network)));
    if (v.authMode) fields.emplace_back("authmode", lower(ipsec::AuthModeText(*v.authMode)));
    if (v.pfs) fields.emplace_back("pfs", lower(ipsec::PfsText(*v.pfs)));
    // The key itself is a secret: only whether there is one.
    std::vector<std::pair<std::string, bool>> flags;
    if (v.kind == ipsec::TunnelKind::PresharedKey) flags.emplace_back("psk-set", v.presharedKey && !v.presharedKey->empty());
    PrintFields(args, fields, flags);
    return kDone;
}

int Show(const Arguments& args) {
    const std::string name = args.name();
    const Kind kind = RequiredKind(args);
    const Installation in = ReadInstallation();
    return kind == Kind::SslTls ? ShowSslTls(args, in, name) : ShowIpsec(args, in, name);
}

// ---------------------------------------------------------------- add, delete

void Report(const Arguments& args, const char* action, Kind kind, const std::string& name) {
    if (args.has("json")) PrintJson(JsonObject().text("result", action).text("kind", KindWord(kind)).text("name", name).str());
    else Print(std::string(action) + " " + KindWord(kind) + " " + name);
}

[[noreturn]] void WouldReplace(Kind kind, const std::string& name) {
    throw Stop{kWouldReplace,
               std::string("the ") + KindTitle(kind) + " tunnel " + name +
                   " exists already; nothing was changed (--replace replaces it)",
               {}};
}

int AddSslTls(const Arguments& args) {
    using namespace ssltls;
    args.noPositional();
    const std::string type = args.required("type");
    const std::string typed = args.required("name");
    TunnelFields fields{};
    fields[kTunnelType] = type;
    fields[kName] = typed;
    for (const FieldName& f : kSslTlsFields) {
        if (!args.has(f.option)) continue;
        const bool file = f.field >= kCaSource && f.field <= kDhSource;
        fields[f.field] = file ? FilePath(*args.raw(f.option), std::string("--") + f.option) : *args.text(f.option);
    }
    // The limits and the key filter of the editor's boxes: what a person could type.
    try {
        apply::CheckSslTlsTyped(fields, apply::OptionName);
    } catch (const apply::ChangeError& e) {
        Fail(e.what());
    }

    fields[kName] = CleanTunnelName(typed);
    if (fields[kName].empty()) Fail("--name: the tunnel name is empty");

    const Installation in = ReadInstallation();
    const std::string& configDir = in.other.configDir;
    const std::string& templateDir = in.other.templateDir;
    // A tunnel stored under another case keeps the names its files have (Windows
    // would otherwise take the new spelling for the replaced files).
    if (std::optional<std::string> stored = apply::StoredSslTlsName(configDir, fields[kName])) fields[kName] = *stored;
    if (!TemplateExists(templateDir, type)) Fail("--type: " + MissingTemplateText(templateDir, type));
    TemplateFieldSet set;
    try {
        set = FieldSetOf(ReadTemplate(templateDir, type));
    } catch (const FileError& e) {
        Fail(e.what());
    }
    for (const Field refused : FieldsNotOffered(set, fields))
        for (const FieldName& f : kSslTlsFields)
            if (f.field == refused)
                Fail(std::string("--") + f.option + ": the tunnel type " + type + " does not offer this field (" +
                     TemplatePath(templateDir, type) + ")");
    // The editor starts with the default port in its box.
    if (set.offers[kRemotePort] && !args.has("remote-port")) fields[kRemotePort] = std::string(kDefaultRemotePort);
    // A certificate file that cannot be read is named now, before anything changes.
    for (const SourceSlot& slot : kSourceSlots) {
        if (fields[slot.field].empty()) continue;
        try {
            (void)platform::ReadFileBytes(fields[slot.field]);
        } catch (const FileError& e) {
            for (const FieldName& f : kSslTlsFields)
                if (f.field == slot.field) Fail(std::string("--") + f.option + ": " + e.what());
        }
    }

    std::optional<SavePlan> plan;
    try {
        plan = PlanSave(SaveRequest{configDir, templateDir, fields, {}, true});
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    if (!plan) Fail("--name: the tunnel name is empty");
    if (plan->askOverwrite && !args.has("replace")) WouldReplace(Kind::SslTls, plan->name);

    ConsoleDialogs dialogs;
    // What went wrong with the adapter is told on standard error (varnook: lines) and
    // the tunnel is saved all the same, as the editor saves it; the exit code says so.
    bool adapterReady = true;
    if (plan->provisionAdapter && !args.has("no-adapter"))
        adapterReady = ProvisionAdapter(dialogs, in.clientDir, configDir, plan->name, DriverWait::WaitForInstaller);
    try {
        ExecuteSave(*plan);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    if (!adapterReady)
        Fail("the tunnel " + plan->name + " was saved, but no virtual adapter was installed and named after it");
    Report(args, plan->askOverwrite ? "replaced" : "added", Kind::SslTls, plan->name);
    return kDone;
}

// The IPsec options given onto `s` (the others leave it as it is), the editor's
// limits checked. `keyOptional`: a psk tunnel may keep the key it has.
void TakeIpsecOptions(const Arguments& args, ipsec::Section& s, bool keyOptional) {
    if (auto a = args.choice("auth", {"x509", "psk"}))
        s.kind = *a == "x509" ? ipsec::TunnelKind::X509 : ipsec::TunnelKind::PresharedKey;
    if (auto ip = args.text("ip")) s.ipAddress = *ip;
    if (auto subnet = args.text("remote-subnet")) s.remoteSubnet = *subnet;
    const char* x509Only[] = {"ca-certificate", "mac", "rekey", "authmode"};
    const char* pskOnly[] = {"psk-file", "psk-stdin"};
    if (s.kind == ipsec::TunnelKind::X509) {
        for (const char* o : pskOnly)
            if (args.has(o)) args.usage(std::string("--") + o + " is for --auth psk");
        if (auto v = args.text("ca-certificate")) s.caCertificate = *v;
        if (auto v = args.text("mac")) s.mac = *v;
        if (auto v = args.text("rekey")) s.rekeying = *v;
        if (auto m = args.choice("authmode", {"md5", "sha"}))
            s.authMode = *m == "md5" ? ipsec::AuthMode::MD5 : ipsec::AuthMode::SHA;
    } else {
        for (const char* o : x509Only)
            if (args.has(o)) args.usage(std::string("--") + o + " is for --auth x509");
        if (!keyOptional && !args.has("psk-file") && !args.has("psk-stdin"))
            args.usage("a psk tunnel needs --psk-file FILE or --psk-stdin");
    }
    if (auto n = args.choice("network", {"lan", "ras", "auto"}))
        s.network = *n == "lan" ? ipsec::Network::Lan : *n == "ras" ? ipsec::Network::Ras : ipsec::Network::Auto;
    if (auto p = args.choice("pfs", {"yes", "no"})) s.pfs = *p == "yes" ? ipsec::Pfs::Yes : ipsec::Pfs::No;
    try {
        apply::CheckIpsecTyped(s, apply::OptionName);  // before the key is read: an error never follows it
    } catch (const apply::ChangeError& e) {
        Fail(e.what());
    }
}

// Reads the key of a psk tunnel when an option gives one; wiped when `s` is done.
void TakeKey(const Arguments& args, ipsec::Section& s) {
    if (s.kind != ipsec::TunnelKind::PresharedKey) return;
    std::optional<std::string> key = ReadSecret(args, "psk-file", "psk-stdin", "preshared key");
    if (!key) return;
    s.presharedKey = std::move(*key);
    WipeString(*key);
}

struct WipeKey {
    std::string& key;
    ~WipeKey() { WipeString(key); }
};

int AddIpsec(const Arguments& args) {
    args.noPositional();
    if (!args.has("auth")) args.usage("missing option --auth");
    ipsec::Section s;
    // The editor's defaults for what is left out: network Auto, PFS Yes, neither MD5
    // nor SHA.
    s.network = ipsec::Network::Auto;
    s.pfs = ipsec::Pfs::Yes;
    s.name = ssltls::CleanTunnelName(args.required("name"));
    s.ipAddress = args.required("ip");
    s.remoteSubnet = args.required("remote-subnet");
    TakeIpsecOptions(args, s, /*keyOptional=*/false);
    TakeKey(args, s);
    WipeKey wipe{s.presharedKey};

    const Installation in = ReadInstallation();
    bool exists = false;
    try {
        ipsec::ValidateSection(s);
        exists = ipsec::SectionExists(in.clientDir, s.name);
        if (exists && !args.has("replace")) WouldReplace(Kind::Ipsec, s.name);
        if (exists) ipsec::ReplaceSection(in.clientDir, s);
        else ipsec::AppendSection(in.clientDir, s);
    } catch (const Stop&) {
        throw;
    } catch (const CodePageError&) {
        Fail("the preshared key holds a line break");  // names the field, never its content
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    Report(args, exists ? "replaced" : "added", Kind::Ipsec, s.name);
    return kDone;
}

// ---------------------------------------------------------------- modify

int ModifySslTls(const Arguments& args, const Installation& in, const std::string& given) {
    using namespace ssltls;
    for (const char* o : {"auth", "ip", "remote-subnet", "ca-certificate", "mac", "rekey", "network", "authmode", "pfs",
                          "psk-file", "psk-stdin"})
        if (args.has(o)) args.usage(std::string("--") + o + " is for --kind ipsec");
    const std::optional<std::string> stored = apply::StoredSslTlsName(in.other.configDir, given);
    if (!stored)
        NoSuchTunnel("there is no SSL/TLS tunnel " + given + ": its file does not exist: " +
                     TunnelFilePath(in.other.configDir, given));
    apply::SslTlsWanted wanted;
    try {
        wanted.fields = *apply::LoadSslTls(in.places(), *stored);
    } catch (const apply::ChangeError& e) {
        Fail(e.what());
    }
    wanted.fields[kName] = *stored;
    if (auto type = args.text("type")) {
        wanted.fields[kTunnelType] = *type;
        wanted.given[kTunnelType] = true;
    }
    for (const apply::SslTlsOption& o : apply::kSslTlsOptions) {
        if (!args.has(o.option)) continue;
        const bool file = o.field >= kCaSource && o.field <= kDhSource;
        wanted.fields[o.field] = file ? FilePath(*args.raw(o.option), std::string("--") + o.option) : *args.text(o.option);
        wanted.given[o.field] = true;
    }
    wanted.defaultPort = true;  // a type that newly offers the port starts at the editor's default
    wanted.adapter = false;     // the tunnel exists: it has its adapter
    ConsoleDialogs dialogs;
    apply::Outcome outcome;
    try {
        outcome = apply::MakeSslTls(dialogs, in.places(), wanted, apply::OptionName, /*dryRun=*/false);
    } catch (const apply::ChangeError& e) {
        Fail(e.what());
    }
    Report(args, outcome == apply::Outcome::Unchanged ? "unchanged" : "modified", Kind::SslTls, *stored);
    return kDone;
}

int ModifyIpsec(const Arguments& args, const Installation& in, const std::string& name) {
    for (const char* o : {"type", "remote-address", "remote-port", "local-endpoint", "remote-endpoint", "ca",
                          "public-key", "private-key", "dh"})
        if (args.has(o)) args.usage(std::string("--") + o + " is for --kind ssltls");
    ipsec::SectionValues v;
    try {
        v = ipsec::ReadSection(in.clientDir, name);
    } catch (const FileError& e) {
        Fail(e.what());
    }
    if (!v.found) NoSuchTunnel("there is no IPsec tunnel " + name + " in " + ipsec::IpsecConfPath(in.clientDir));
    ipsec::Section s;
    s.name = name;
    v.ApplyTo(s);
    // A psk tunnel keeps its key; one that becomes psk needs one.
    const bool hadKey = s.kind == ipsec::TunnelKind::PresharedKey && !s.presharedKey.empty();
    WipeKey wipe{s.presharedKey};
    if (s.kind == ipsec::TunnelKind::None && !args.has("auth"))
        Fail("the IPsec tunnel " + name + " has no configuration type in " + ipsec::IpsecConfPath(in.clientDir) +
             "; give --auth");
    TakeIpsecOptions(args, s, /*keyOptional=*/hadKey);
    TakeKey(args, s);
    apply::Outcome outcome;
    try {
        outcome = apply::MakeIpsec(in.places(), s, apply::OptionName, /*dryRun=*/false);
    } catch (const apply::ChangeError& e) {
        Fail(e.what());
    }
    Report(args, outcome == apply::Outcome::Unchanged ? "unchanged" : "modified", Kind::Ipsec, name);
    return kDone;
}

int Modify(const Arguments& args) {
    const std::string name = args.name();
    const Kind kind = RequiredKind(args);
    const Installation in = ReadInstallation();
    return kind == Kind::SslTls ? ModifySslTls(args, in, name) : ModifyIpsec(args, in, name);
}

// ---------------------------------------------------------------- apply

int Apply(const Arguments& args) {
    const std::string given = args.name("FILE");
    const std::string file = FilePath(given, "FILE");
    const bool json = args.has("json");
    apply::TunnelDocument document;
    try {
        document = apply::ParseTunnelDocument(platform::ReadFileBytes(file));
    } catch (const FileError& e) {
        Fail(given + ": " + e.what());
    } catch (const apply::DocumentError& e) {
        Fail(given + ": " + e.what() + "; nothing was changed");
    }
    apply::ApplyOptions options;
    options.dryRun = args.has("dry-run");
    options.prune = args.has("prune");
#ifdef _WIN32
    options.documentFolder = file.substr(0, file.find_last_of('\\'));
#else
    options.documentFolder = file.substr(0, file.find_last_of('/'));
#endif
    const Installation in = ReadInstallation();
    ConsoleDialogs dialogs;
    Json lines = Json::array();
    int failed = 0;
    apply::ApplyDocument(dialogs, in.places(), document, options, [&](const apply::ApplyLine& line) {
        const bool fault = line.result == "failed";
        failed += fault;
        if (fault && !json) {
            std::string error = line.error;
            std::replace(error.begin(), error.end(), '\n', ' ');
            std::cerr << "varnook: " << Shown(line.kind + (line.kind.empty() ? "" : " ") + line.name + ": " + error)
                      << std::endl;
        }
        if (json) {
            JsonObject o;
            o.text("result", line.result).text("kind", line.kind).text("name", line.name);
            if (fault) o.text("error", line.error);
            lines.push_back(o.json());
        } else {
            Print(line.result + " " + (line.kind.empty() ? "-" : line.kind) + " " + line.name);
        }
    });
    if (json) PrintJson(JsonObject().flag("dry_run", options.dryRun).raw("tunnels", std::move(lines)).str());
    if (failed) throw Stop{kSomeFailed, std::to_string(failed) + " tunnel(s) could not be made as the document says", {}};
    return kDone;
}

// ---------------------------------------------------------------- delete

int Delete(const Arguments& args) {
    const std::string given = args.name();  // as typed, not cleaned, as the editors delete
    const Kind kind = RequiredKind(args);
    const Installation in = ReadInstallation();
    std::string name = given;
    try {
        if (kind == Kind::SslTls) {
            if (!ssltls::CanDelete(in.other.configDir, given)) {
                if (args.has("if-exists")) return Report(args, "absent", kind, given), kDone;
                NoSuchTunnel("there is no SSL/TLS tunnel " + given + ": its file does not exist: " +
                             ssltls::TunnelFilePath(in.other.configDir, given));
            }
            name = StoredName(in, given);
            ssltls::DeleteTunnel(in.other.configDir, name);
        } else {
            if (!ipsec::SectionExists(in.clientDir, given)) {
                if (args.has("if-exists")) return Report(args, "absent", kind, given), kDone;
                NoSuchTunnel("there is no IPsec tunnel " + given + " in " + ipsec::IpsecConfPath(in.clientDir));
            }
            ipsec::RemoveTunnelSection(in.clientDir, given);
        }
    } catch (const Stop&) {
        throw;
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    Report(args, "deleted", kind, name);
    return kDone;
}

// ---------------------------------------------------------------- services

// The stored tunnels a service can be set for: a name a tunnel can have (never a
// path such as "../x", never empty) whose tunnel is there.
bool SslTlsServiceTunnel(const Installation& in, const std::string& name) {
    return !name.empty() && ssltls::CleanTunnelName(name) == name && apply::StoredSslTlsName(in.other.configDir, name);
}
bool IpsecServiceTunnel(const Installation& in, const std::string& name) {
    try {
        return !name.empty() && ssltls::CleanTunnelName(name) == name && ipsec::SectionExists(in.clientDir, name);
    } catch (const FileError& e) {
        Fail(e.what());
    }
}

int SetService(const Arguments& args) {
    std::string name = args.name();
    const Installation in = ReadInstallation();
    // Only a stored tunnel is set as the service; an SSL/TLS name goes into the
    // service's command line, so it must be a name the editor could have stored.
    std::optional<Kind> kind;
    if (auto k = args.choice("kind", {"ssltls", "ipsec"})) {
        kind = *k == "ssltls" ? Kind::SslTls : Kind::Ipsec;
        if (*kind == Kind::SslTls && !SslTlsServiceTunnel(in, name))
            NoSuchTunnel("there is no SSL/TLS tunnel " + name + "; no service was set");
        if (*kind == Kind::Ipsec && !IpsecServiceTunnel(in, name))
            NoSuchTunnel("there is no IPsec tunnel " + name + "; no service was set");
    } else {
        const bool ssl = SslTlsServiceTunnel(in, name);
        const bool ip = IpsecServiceTunnel(in, name);
        if (ssl && ip) args.usage("both an SSL/TLS and an IPsec tunnel are named " + name + ": give --kind");
        if (!ssl && !ip) NoSuchTunnel("there is no tunnel " + name + "; no service was set");
        kind = ssl ? Kind::SslTls : Kind::Ipsec;
    }
    if (*kind == Kind::SslTls) name = StoredName(in, name);
    // The entry as the main window lists it: with its kind's suffix in the "Both"
    // list, bare in a single-kind list (whose entries all start the IPsec service).
    std::optional<std::string> configured;
    try {
        configured = ReadClientSettings(ClientSettingsPath(in.clientDir)).kind;
    } catch (const FileError&) {
        // No client configuration yet: the entry is taken as the "Both" list shows it.
    }
    std::string entry = name;
    if (!configured || *configured == kKindBoth)
        entry += *kind == Kind::SslTls ? kSslTlsEntrySuffix : kIpsecEntrySuffix;
    ConsoleDialogs dialogs;
    if (!SetAsService(dialogs, in.clientDir, entry)) throw Stop{kFailed, {}, {}};
    if (args.has("json")) PrintJson(JsonObject().text("result", "service set").text("kind", KindWord(*kind)).text("name", name).str());
    else Print("service set " + std::string(KindWord(*kind)) + " " + name);
    return kDone;
}

int StartIpsec(const Arguments& args) {
    args.noPositional();
    const Installation in = ReadInstallation();
    ConsoleDialogs dialogs;
    if (!StartBatch(dialogs, StartIpsecBatch(in.clientDir))) throw Stop{kFailed, {}, {}};
    if (args.has("json")) PrintJson(JsonObject().text("result", "IPsec Started").str());
    else Print("IPsec Started");
    return kDone;
}

// ---------------------------------------------------------------- export, import

#ifdef VVC_WITH_ZIP

int Export(const Arguments& args) {
    args.noPositional();
    const std::optional<std::string> comment = args.text("comment");
    if (comment && archive::detail::TrimSpaces(*comment).empty()) Fail("--comment: the comment is empty");
    std::optional<std::string> password = ReadSecret(args, "password-file", "password-stdin", "password");
    if (password && archive::detail::TrimSpaces(*password).empty()) Fail("the password is empty");
    if (args.has("replace") && !args.has("to")) args.usage("--replace is for --to FILE");
    const std::optional<std::string> to = args.has("to") ? std::optional(FilePath(*args.raw("to"), "--to")) : std::nullopt;
    // Like add and import: a file that is there is replaced only when asked to.
    if (to && SingleFileExists(*to) && !args.has("replace")) {
        if (password) archive::detail::Wipe(*password);
        throw Stop{kWouldReplace, "--to: " + *args.text("to") + " exists already; nothing was exported (--replace replaces it)", {}};
    }
    const Installation in = ReadInstallation();

    archive::ZipBuilder zip;
    zip.passwordRequest = [&password](std::string& answer, std::int32_t, bool, bool& cancel) {
        archive::AnswerRequest(password, answer, cancel);
    };
    zip.commentRequest = [&comment](std::string& answer, bool& cancel) {
        archive::AnswerRequest(comment, answer, cancel);
    };
    const archive::ExportResult result =
        to ? archive::ExportTunnelsTo(zip, *to, in.other.configDir, password.has_value(), comment.has_value())
           : archive::ExportTunnels(zip, in.other.exportDir, in.other.configDir, password.has_value(), comment.has_value());
    if (password) archive::detail::Wipe(*password);
    if (!result.success) Fail(result.message);
    // A path the user gave is printed back as given.
    const std::string file = to ? *args.text("to") : zip.zipFile();
    if (args.has("json"))
        PrintJson(JsonObject().text("result", "exported").text("archive", file).flag("encrypted", zip.encrypt()).str());
    else Print(to ? std::string(archive::kExportedTo) + file : result.message);
    return kDone;
}

int Import(const Arguments& args) {
    const std::string source = FilePath(args.name("FILE"), "FILE");
    if (args.has("replace") && args.has("keep")) args.usage("--replace and --keep exclude each other");
    std::optional<std::string> password = ReadSecret(args, "password-file", "password-stdin", "password");
    const Installation in = ReadInstallation();

    bool needPassword = false;
    std::string wrongFor;
    std::vector<std::string> inTheWay;
    archive::ExtractHandler handler;
    handler.password = [&](const std::string& entry, bool wrongBefore, std::string& out) {
        if (!password) {
            needPassword = true;
            return false;
        }
        if (wrongBefore) {
            wrongFor = entry;
            return false;
        }
        out = *password;
        return true;
    };
    handler.overwriteAll = [&](const std::vector<std::string>& files) {
        if (args.has("replace")) return archive::OverwriteAnswer::Replace;
        if (args.has("keep")) return archive::OverwriteAnswer::Keep;
        inTheWay = files;
        return archive::OverwriteAnswer::Cancel;
    };
    const archive::ExtractResult result = archive::ExtractArchive(source, in.other.configDir, handler);
    if (password) archive::detail::Wipe(*password);
    const bool json = args.has("json");

    if (!inTheWay.empty()) {
        if (json) PrintJson(JsonObject().text("result", "would replace").list("files", inTheWay).str());
        else
            for (const std::string& f : inTheWay) Print(f);
        throw Stop{kWouldReplace,
                   std::to_string(inTheWay.size()) +
                       " file(s) of the archive exist already; nothing was imported (--replace replaces them, "
                       "--keep keeps them and imports the rest)",
                   {}};
    }
    if (needPassword) Fail(source + ": the archive is encrypted; give its password with --password-file or --password-stdin; nothing was imported");
    if (!wrongFor.empty()) Fail(source + ": the password does not open " + wrongFor + "; nothing was imported");
    switch (result.status) {
    case archive::ExtractStatus::Done: break;
    case archive::ExtractStatus::SourceMissing: Fail(source + ": " + archive::kFileDoesNotExist);
    default: {
        std::string message = result.message;
        std::replace(message.begin(), message.end(), '\n', ' ');
        Fail(source + ": " + message);
    }
    }
    for (const std::string& r : result.refused) std::cerr << "varnook: refused: " << Shown(r) << std::endl;
    if (json) {
        PrintJson(JsonObject()
                      .text("result", "imported")
                      .list("written", result.written)
                      .list("kept", result.kept)
                      .list("refused", result.refused)
                      .str());
    } else {
        for (const std::string& f : result.written) Print("imported " + f);
        for (const std::string& f : result.kept) Print("kept " + f);
    }
    return kDone;
}

#else

[[noreturn]] int NoArchive(const Arguments& args) {
    Fail(args.command + ": not available in this build (it was built without the zip archive parts)");
}

#endif

// ---------------------------------------------------------------- main

int Run(int argc, char** argv) {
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
    if (!info) throw Stop{kUsage, "unknown command '" + command + "'", {}};
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") break;
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            CommandUsage(std::cout, *info);
            return kDone;
        }
    }
    platform::MarkProgramRunning();  // as the program's: the setup waits for varnook.exe too
    // Before anything is read or written: a plain prompt on Windows cannot change the machine.
    if (cli::RefusedForRights(command, platform::MayChangeMachine()))
        throw Stop{cli::kNeedsElevationExitCode, cli::kNeedsElevationMessage, {}};
    const OptionSpec json{"json", false}, quiet{"quiet", false}, kind{"kind", true}, replace{"replace", false};
    auto parse = [&](std::initializer_list<OptionSpec> specs) {
        std::vector<OptionSpec> all = {json, quiet};
        all.insert(all.end(), specs.begin(), specs.end());
        return Parse(command, argc, argv, 2, all);
    };
    const std::initializer_list<OptionSpec> sslTlsFields = {
        {"remote-address", true}, {"remote-port", true}, {"local-endpoint", true}, {"remote-endpoint", true},
        {"ca", true},             {"public-key", true},  {"private-key", true},    {"dh", true}};
    const std::initializer_list<OptionSpec> ipsecFields = {
        {"auth", true},    {"ip", true},      {"remote-subnet", true}, {"ca-certificate", true}, {"mac", true},
        {"rekey", true},   {"network", true}, {"authmode", true},      {"pfs", true},            {"psk-file", true},
        {"psk-stdin", false}};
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
    if (command == "add-ssltls")
        return AddSslTls(Parse(command, argc, argv, 2,
                               with({json, quiet, replace, {"type", true}, {"name", true}, {"no-adapter", false}},
                                    sslTlsFields)));
    if (command == "add-ipsec")
        return AddIpsec(Parse(command, argc, argv, 2, with({json, quiet, replace, {"name", true}}, ipsecFields)));
    if (command == "modify")
        return Modify(Parse(command, argc, argv, 2, with({json, quiet, kind, {"type", true}}, sslTlsFields, ipsecFields)));
    if (command == "apply") return Apply(parse({{"dry-run", false}, {"prune", false}}));
    if (command == "delete") return Delete(parse({kind, {"if-exists", false}}));
    if (command == "set-service") return SetService(parse({kind}));
    if (command == "start-ipsec") return StartIpsec(parse({}));
    const OptionSpec passwordFile{"password-file", true}, passwordStdin{"password-stdin", false};
#ifdef VVC_WITH_ZIP
    if (command == "export") return Export(parse({passwordFile, passwordStdin, replace, {"to", true}, {"comment", true}}));
    if (command == "import") return Import(parse({passwordFile, passwordStdin, replace, {"keep", false}}));
#else
    if (command == "export") return NoArchive(parse({passwordFile, passwordStdin, replace, {"to", true}, {"comment", true}}));
    if (command == "import") return NoArchive(parse({passwordFile, passwordStdin, replace, {"keep", false}}));
#endif
    throw Stop{kUsage, "unknown command '" + command + "'", {}};
}

}  // namespace

namespace {

// One error on standard error: a line of text, or with --json an object
// {"error": TEXT, "code": EXIT CODE}.
int ReportError(int code, std::string message, const std::string& command) {
    std::cout.flush();
    if (message.empty()) {
        // Told through the dialogs seam already (without --json: printed there).
        if (!output.json) told.clear();
        for (const std::string& t : told) message += (message.empty() ? "" : " ") + t;
        told.clear();
    }
    std::replace(message.begin(), message.end(), '\n', ' ');  // one line per error, for scripts that read it
    if (output.json) {
        if (message.empty()) message = "failed";
        std::cerr << JsonObject().text("error", message).raw("code", code).str() << "\n";
        return code;
    }
    if (!message.empty()) std::cerr << "varnook: " << Shown(message) << "\n";
    if (code == kUsage)
        std::cerr << "Try 'varnook " << (command.empty() ? "" : command + " ") << "--help' for more information.\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    vvc::platform::UseWideConsoleOutput();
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
        for (const std::string& t : told) std::cerr << JsonObject().text("warning", t).str() << "\n";
        return code;
    } catch (const Stop& stop) {
        return ReportError(stop.code, stop.message, stop.command);
    } catch (const std::exception& e) {
        return ReportError(kFailed, e.what(), {});
    }
}
