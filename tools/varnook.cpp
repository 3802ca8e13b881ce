// varnook: the tunnels from the command line, for administrators' scripts. Every
// command runs the same core code as the windows; where a window asks a question,
// an option answers it (--replace, --keep), and secrets come from a file or from
// standard input, never from the command line.
//
// Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage, 3 would replace
// (nothing changed). Errors go to standard error, results to standard output: one
// line of text each, or JSON with --json.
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

#include "app/client_settings.h"
#include "app/install_paths.h"
#include "app/service_actions.h"
#include "app/tunnel_list.h"
#include "gui/dialogs.h"
#include "ipsec/ipsec_conf.h"
#include "ipsec/ipsec_limits.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ssltls/tunnel_file.h"
#include "ssltls/tunnel_setup.h"
#include "console_text.h"

#ifdef VVC_WITH_ZIP
#include "archive/archive_files.h"
#include "archive/export_tunnels.h"
#include "archive/zip_extract.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>

#include "app/sample_installation.h"
#endif

namespace {

using namespace vvc;

enum ExitCode { kDone = 0, kFailed = 1, kUsage = 2, kWouldReplace = 3 };

// Ends the command with an exit code and a message for standard error (code page).
struct Stop {
    int code;
    std::string message;
    std::string command;  // for wrong usage: the command whose help to point at
};

[[noreturn]] void Fail(const std::string& message) { throw Stop{kFailed, message, {}}; }

// ---------------------------------------------------------------- text at the edges

// Text for the terminal, in UTF-8 (on Windows a console window takes it through its
// wide interface: console_text.h).
std::string Shown(std::string_view codePage) { return platform::CodePageToUtf8(codePage); }

// The characters of program text, as a box of the editor counts them (on Windows the
// program's text is UTF-8: a character may take several bytes).
std::size_t Characters(std::string_view codePage) {
    const std::string utf8 = platform::CodePageToUtf8(codePage);
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// An argument (UTF-8, see Utf8Arguments) in the program's code page; nullopt when the
// code page cannot hold it.
std::optional<std::string> FromArgument(const std::string& arg) { return platform::Utf8ToCodePage(arg); }

std::string JsonString(std::string_view codePage) {
    const std::string utf8 = platform::CodePageToUtf8(codePage);
    std::string out = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + JsonString(items[i]);
    return out + "]";
}

// One JSON object, its fields in the order they were added.
class JsonObject {
public:
    JsonObject& text(const std::string& name, std::string_view value) { return raw(name, JsonString(value)); }
    JsonObject& flag(const std::string& name, bool value) { return raw(name, value ? "true" : "false"); }
    JsonObject& list(const std::string& name, const std::vector<std::string>& items) {
        return raw(name, JsonList(items));
    }
    JsonObject& raw(const std::string& name, const std::string& json) {
        body_ += (body_.empty() ? "" : ",") + JsonString(name) + ":" + json;
        return *this;
    }
    std::string str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

// ---------------------------------------------------------------- the dialogs seam

// What the core tells the user goes to standard error; nobody is there to answer a
// question, so none may be asked (the options answer them before the core runs).
class ConsoleDialogs : public gui::Dialogs {
protected:
    gui::Answer showMessage(const gui::MessageRequest& request) override {
        std::string text = request.text;
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::cerr << "varnook: " << Shown(text) << std::endl;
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
     "--no-adapter. An existing tunnel is replaced only with --replace."},
    {"add-ipsec",
     "add-ipsec --auth x509|psk --name NAME --ip A --remote-subnet S\n"
     "                  [--ca-certificate C] [--mac M] [--rekey N] [--network lan|ras|auto]\n"
     "                  [--authmode md5|sha] [--pfs yes|no] [--psk-file FILE | --psk-stdin]\n"
     "                  [--replace] [--json]",
     "Add an IPsec tunnel to ipsec.conf. --ca-certificate, --mac, --rekey and --authmode\n"
     "are for x509; a psk tunnel takes its key from --psk-file or --psk-stdin (the first\n"
     "line). An existing tunnel is replaced only with --replace."},
    {"delete", "delete NAME --kind ssltls|ipsec [--json]",
     "Delete a tunnel: an SSL/TLS tunnel's file and certificate set, or an IPsec section."},
    {"export", "export [--to FILE] [--password-file FILE | --password-stdin] [--comment TEXT] [--json]",
     "Pack the SSL/TLS tunnels' files into a zip archive (default: the export folder's\n"
     "varnook.zip). With a password the archive is encrypted (AES-256)."},
    {"import", "import FILE [--password-file FILE | --password-stdin] [--replace | --keep] [--json]",
     "Unpack a zip archive of tunnel files into the configuration folder. Files that\n"
     "exist already are replaced with --replace, kept with --keep; without either,\n"
     "nothing is imported and the files are listed (exit code 3)."},
    {"set-service", "set-service NAME [--kind ssltls|ipsec] [--json]",
     "As the main window's \"Set as service\" on the tunnel's list entry."},
    {"start-ipsec", "start-ipsec [--json]", "Start IPsec (the client installation's startipsec.bat)."},
};

const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& c : kCommands)
        if (name == c.name) return &c;
    return nullptr;
}

void Usage(std::ostream& out) {
    out << "Usage: varnook COMMAND [OPTIONS]\n\n"
           "Configures the tunnels of the Varnook Velquist Client.\n\nCommands:\n";
    for (const CommandInfo& c : kCommands) out << "  varnook " << c.synopsis << "\n";
    out << "\nSecrets (preshared keys, archive passwords) are read from a file readable by its\n"
           "owner only, or from standard input: the first line, without its line end.\n\n"
           "Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage,\n"
           "3 would replace (nothing changed; --replace or --keep decide).\n\n"
           "'varnook COMMAND --help' shows the help of one command.\n";
}

void CommandUsage(std::ostream& out, const CommandInfo& c) {
    out << "Usage: varnook " << c.synopsis << "\n\n" << c.description << "\n\n"
        << "Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage, 3 would replace.\n";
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
        return converted;
    }
    std::string required(const std::string& name) const {
        if (!has(name)) usage("missing option --" + name);
        return *text(name);
    }
    // One of `choices`, or nullopt when absent.
    std::optional<std::string> choice(const std::string& name, std::initializer_list<const char*> choices) const {
        const std::optional<std::string> value = raw(name);
        if (!value) return std::nullopt;
        for (const char* c : choices)
            if (*value == c) return value;
        std::string all;
        for (const char* c : choices) all += std::string(all.empty() ? "" : ", ") + c;
        usage("invalid value '" + *value + "' for --" + name + " (one of: " + all + ")");
    }
    // The one positional argument NAME (code page).
    std::string name(const char* what = "NAME") const {
        if (positional.size() != 1) usage(positional.empty() ? std::string("missing ") + what : "too many arguments");
        std::optional<std::string> converted = FromArgument(positional[0]);
        if (!converted) Fail(std::string(what) + ": holds a character the system code page cannot store");
        return *converted;
    }
    void noPositional() const {
        if (!positional.empty()) usage("unexpected argument '" + positional[0] + "'");
    }
};

Arguments Parse(const std::string& command, int argc, char** argv, int first, std::initializer_list<OptionSpec> specs) {
    Arguments args;
    args.command = command;
    bool onlyPositional = false;
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (onlyPositional || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            args.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : specs)
            if (name == s.name) spec = &s;
        if (!spec) args.usage("unrecognized option '--" + name + "'");
        if (args.has(name)) args.usage("option '--" + name + "' given twice");
        if (spec->takesValue) {
            if (inlineValue) {
                args.options[name] = *inlineValue;
            } else {
                if (i + 1 >= argc) args.usage("option '--" + name + "' requires a value");
                args.options[name] = argv[++i];
            }
        } else {
            if (inlineValue) args.usage("option '--" + name + "' takes no value");
            args.options[name] = "";
        }
    }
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

void WipeString(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// The first line of the text, without its line end; the rest is wiped.
std::string FirstLine(std::string& text) {
    const auto end = text.find_first_of("\r\n");
    std::string line = text.substr(0, end);
    WipeString(text);
    return line;
}

// A secret from `fileOption` (a file readable by its owner only) or from standard
// input (`stdinOption`); nullopt when neither option is given. Never shown.
std::optional<std::string> ReadSecret(const Arguments& args, const std::string& fileOption,
                                      const std::string& stdinOption, const std::string& what) {
    const bool fromFile = args.has(fileOption), fromStdin = args.has(stdinOption);
    if (fromFile && fromStdin) args.usage("--" + fileOption + " and --" + stdinOption + " exclude each other");
    if (!fromFile && !fromStdin) return std::nullopt;
    std::string raw;
    if (fromFile) {
        const std::string file = FilePath(*args.raw(fileOption), "--" + fileOption);
#ifndef _WIN32
        struct stat st {};
        const std::filesystem::path native = platform::NativePath(file);
        if (::stat(native.c_str(), &st) != 0) Fail("--" + fileOption + ": the file does not exist: " + file);
        if (!S_ISREG(st.st_mode)) Fail("--" + fileOption + ": not a file: " + file);
        if ((st.st_mode & 077) != 0)
            Fail("--" + fileOption + ": the file can be read or written by others; make it its owner's only "
                 "(chmod 600): " + file);
#endif
        try {
            raw = platform::ReadFileBytes(file);
        } catch (const FileError& e) {
            Fail("--" + fileOption + ": " + e.what());
        }
    } else {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        int c;
        while ((c = std::getchar()) != EOF && c != '\n') raw += static_cast<char>(c);
    }
    std::string line = FirstLine(raw);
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
    std::string Frompath;
    OtherInstallPaths other;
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
    in.Frompath = ReadFrompath();
    in.other = ReadOtherInstallPaths();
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

void Print(const std::string& codePageLine) { std::cout << Shown(codePageLine) << "\n"; }
void PrintJson(const std::string& json) { std::cout << json << "\n"; }

// ---------------------------------------------------------------- list, types, show

int List(const Arguments& args) {
    args.noPositional();
    const std::string kind = args.choice("kind", {"ssltls", "ipsec", "both"}).value_or("both");
    const Installation in = ReadInstallation();
    std::vector<std::pair<Kind, std::string>> tunnels;
    if (kind != "ipsec")
        for (std::string& n : SslTlsTunnelNames(in.other.path)) tunnels.emplace_back(Kind::SslTls, std::move(n));
    if (kind != "ssltls")
        if (auto names = ReadIpsecTunnelNames(in.Frompath))
            for (std::string& n : *names) tunnels.emplace_back(Kind::Ipsec, std::move(n));
    if (args.has("json")) {
        std::string items;
        for (const auto& [k, n] : tunnels)
            items += (items.empty() ? "" : ",") + JsonObject().text("kind", KindWord(k)).text("name", n).str();
        PrintJson(JsonObject().raw("tunnels", "[" + items + "]").str());
    } else {
        for (const auto& [k, n] : tunnels) Print(std::string(KindWord(k)) + " " + n);
    }
    return kDone;
}

int Types(const Arguments& args) {
    args.noPositional();
    const Installation in = ReadInstallation();
    const std::vector<std::string> types = ssltls::OfferedTunnelTypes(in.other.templates);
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

int ShowSslTls(const Arguments& args, const Installation& in, const std::string& name) {
    using namespace ssltls;
    TunnelFields start{};
    start[kRemotePort] = std::string(kDefaultRemotePort);  // as a new editor holds it
    LoadResult loaded;
    try {
        loaded = LoadTunnel(in.other.path, in.other.templates, name, start);
    } catch (const FileError& e) {
        Fail(e.what());
    }
    const std::string& type = loaded.fields[kTunnelType];
    switch (loaded.status) {
    case LoadStatus::Loaded: break;
    case LoadStatus::TunnelFileMissing:
        Fail("there is no SSL/TLS tunnel " + name + ": its file does not exist: " + TunnelFilePath(in.other.path, name));
    case LoadStatus::NoTypeLine:
        Fail("the tunnel " + name + " cannot be opened: its file has no tunnel type line: " +
             TunnelFilePath(in.other.path, name));
    case LoadStatus::TemplateMissing:
        Fail("the tunnel " + name + " cannot be opened: " + MissingTemplateText(in.other.templates, type));
    }
    const TemplateFieldSet set = FieldSetOf(ReadTemplate(in.other.templates, type));
    std::vector<std::pair<std::string, std::string>> fields = {{"kind", "ssltls"}, {"name", name}, {"type", type}};
    for (const FieldName& f : kSslTlsFields)
        if (set.offers[f.field]) fields.emplace_back(f.option, loaded.fields[f.field]);
    PrintFields(args, fields);
    return kDone;
}

int ShowIpsec(const Arguments& args, const Installation& in, const std::string& name) {
    ipsec::SectionValues v;
    try {
        v = ipsec::ReadSection(in.Frompath, name);
    } catch (const FileError& e) {
        Fail(e.what());
    }
    if (!v.found) Fail("there is no IPsec tunnel " + name + " in " + ipsec::IpsecConfPath(in.Frompath));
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
    const std::pair<Field, const char*> typedFields[] = {{kName, "name"},
                                                         {kRemoteAddress, "remote-address"},
                                                         {kRemotePort, "remote-port"},
                                                         {kLocalEndPoint, "local-endpoint"},
                                                         {kRemoteEndPoint, "remote-endpoint"}};
    for (const auto& [field, option] : typedFields) {
        const int limit = kTypingLimits[field];
        if (limit > 0 && Characters(fields[field]) > static_cast<std::size_t>(limit))
            Fail(std::string("--") + option + ": at most " + std::to_string(limit) + " characters");
    }
    for (const Field field : {kRemoteAddress, kRemotePort})
        for (const char c : fields[field])
            if (static_cast<unsigned char>(c) < 0x20 || !KeyAccepted(static_cast<unsigned char>(c)))
                Fail(std::string("--") + (field == kRemoteAddress ? "remote-address" : "remote-port") +
                     ": only digits and \".\" are accepted");

    fields[kName] = CleanTunnelName(typed);
    if (fields[kName].empty()) Fail("--name: the tunnel name is empty");

    const Installation in = ReadInstallation();
    const std::string& path = in.other.path;
    const std::string& templates = in.other.templates;
    if (!TemplateExists(templates, type)) Fail("--type: " + MissingTemplateText(templates, type));
    TemplateFieldSet set;
    try {
        set = FieldSetOf(ReadTemplate(templates, type));
    } catch (const FileError& e) {
        Fail(e.what());
    }
    for (const Field refused : FieldsNotOffered(set, fields))
        for (const FieldName& f : kSslTlsFields)
            if (f.field == refused)
                Fail(std::string("--") + f.option + ": the tunnel type " + type + " does not offer this field (" +
                     TemplatePath(templates, type) + ")");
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
        plan = PlanSave(SaveRequest{path, templates, fields, {}, true});
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    if (!plan) Fail("--name: the tunnel name is empty");
    if (plan->askOverwrite && !args.has("replace")) WouldReplace(Kind::SslTls, plan->name);

    ConsoleDialogs dialogs;
    if (plan->provisionAdapter && !args.has("no-adapter"))
        ProvisionAdapter(dialogs, in.Frompath, path, plan->name, DriverWait::WaitForInstaller);
    try {
        ExecuteSave(*plan);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    Report(args, plan->askOverwrite ? "replaced" : "added", Kind::SslTls, plan->name);
    return kDone;
}

int AddIpsec(const Arguments& args) {
    args.noPositional();
    const std::optional<std::string> auth = args.choice("auth", {"x509", "psk"});
    if (!auth) args.usage("missing option --auth");
    ipsec::Section s;
    s.kind = *auth == "x509" ? ipsec::TunnelKind::X509 : ipsec::TunnelKind::PresharedKey;
    s.name = ssltls::CleanTunnelName(args.required("name"));
    s.ipAddress = args.required("ip");
    s.remoteSubnet = args.required("remote-subnet");
    const char* x509Only[] = {"ca-certificate", "mac", "rekey", "authmode"};
    const char* pskOnly[] = {"psk-file", "psk-stdin"};
    if (s.kind == ipsec::TunnelKind::X509) {
        for (const char* o : pskOnly)
            if (args.has(o)) args.usage(std::string("--") + o + " is for --auth psk");
        s.caCertificate = args.text("ca-certificate").value_or("");
        s.mac = args.text("mac").value_or("");
        s.rekeying = args.text("rekey").value_or("");
        if (auto m = args.choice("authmode", {"md5", "sha"})) s.authMode = *m == "md5" ? ipsec::AuthMode::MD5 : ipsec::AuthMode::SHA;
    } else {
        for (const char* o : x509Only)
            if (args.has(o)) args.usage(std::string("--") + o + " is for --auth x509");
        if (!args.has("psk-file") && !args.has("psk-stdin"))
            args.usage("a psk tunnel needs --psk-file FILE or --psk-stdin");
    }
    // The limits of the editor's boxes: what a person could type.
    const std::pair<const std::string*, std::pair<const char*, int>> limits[] = {
        {&s.name, {"name", ipsec::kNameTypingLimit}},
        {&s.ipAddress, {"ip", ipsec::kIpAddressTypingLimit}},
        {&s.remoteSubnet, {"remote-subnet", ipsec::kRemoteSubnetTypingLimit}},
        {&s.rekeying, {"rekey", ipsec::kRekeyingTypingLimit}},
        {&s.mac, {"mac", ipsec::kMacTypingLimit}}};
    for (const auto& [value, limit] : limits)
        if (Characters(*value) > static_cast<std::size_t>(limit.second))
            Fail(std::string("--") + limit.first + ": at most " + std::to_string(limit.second) + " characters");
    if (auto n = args.choice("network", {"lan", "ras", "auto"}))
        s.network = *n == "lan" ? ipsec::Network::Lan : *n == "ras" ? ipsec::Network::Ras : ipsec::Network::Auto;
    if (auto p = args.choice("pfs", {"yes", "no"})) s.pfs = *p == "yes" ? ipsec::Pfs::Yes : ipsec::Pfs::No;
    if (s.name.empty()) Fail("--name: the tunnel name is empty");
    try {
        ipsec::ValidateSection(s);  // before the key is read: an error never follows it
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    if (s.kind == ipsec::TunnelKind::PresharedKey) {
        std::optional<std::string> key = ReadSecret(args, "psk-file", "psk-stdin", "preshared key");
        s.presharedKey = std::move(*key);
        WipeString(*key);
    }
    struct WipeKey {
        std::string& key;
        ~WipeKey() { WipeString(key); }
    } wipe{s.presharedKey};

    const Installation in = ReadInstallation();
    bool exists = false;
    try {
        ipsec::ValidateSection(s);
        exists = ipsec::SectionExists(in.Frompath, s.name);
        if (exists && !args.has("replace")) WouldReplace(Kind::Ipsec, s.name);
        if (exists) ipsec::ReplaceSection(in.Frompath, s);
        else ipsec::AppendSection(in.Frompath, s);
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

int Delete(const Arguments& args) {
    const std::string name = args.name();  // as typed, not cleaned, as the editors delete
    const Kind kind = RequiredKind(args);
    const Installation in = ReadInstallation();
    try {
        if (kind == Kind::SslTls) {
            if (!ssltls::CanDelete(in.other.path, name))
                Fail("there is no SSL/TLS tunnel " + name + ": its file does not exist: " +
                     ssltls::TunnelFilePath(in.other.path, name));
            ssltls::DeleteTunnel(in.other.path, name);
        } else {
            if (!ipsec::SectionExists(in.Frompath, name))
                Fail("there is no IPsec tunnel " + name + " in " + ipsec::IpsecConfPath(in.Frompath));
            ipsec::RemoveTunnelSection(in.Frompath, name);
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

int SetService(const Arguments& args) {
    const std::string name = args.name();
    const Installation in = ReadInstallation();
    std::optional<Kind> kind;
    if (auto k = args.choice("kind", {"ssltls", "ipsec"})) {
        kind = *k == "ssltls" ? Kind::SslTls : Kind::Ipsec;
    } else {
        const bool ssl = ssltls::TunnelExists(in.other.path, name);
        bool ip = false;
        try {
            ip = ipsec::SectionExists(in.Frompath, name);
        } catch (const FileError& e) {
            Fail(e.what());
        }
        if (ssl && ip) args.usage("both an SSL/TLS and an IPsec tunnel are named " + name + ": give --kind");
        if (!ssl && !ip) Fail("there is no tunnel " + name);
        kind = ssl ? Kind::SslTls : Kind::Ipsec;
    }
    // The entry as the main window lists it: with its kind's suffix in the "Both"
    // list, bare in a single-kind list (whose entries all start the IPsec service).
    std::optional<std::string> configured;
    try {
        configured = ReadClientSettings(ClientSettingsPath(in.Frompath)).kind;
    } catch (const FileError&) {
        // No client configuration yet: the entry is taken as the "Both" list shows it.
    }
    std::string entry = name;
    if (!configured || *configured == kKindBoth)
        entry += *kind == Kind::SslTls ? kSslTlsEntrySuffix : kIpsecEntrySuffix;
    ConsoleDialogs dialogs;
    if (!SetAsService(dialogs, in.Frompath, entry)) throw Stop{kFailed, {}, {}};
    if (args.has("json")) PrintJson(JsonObject().text("result", "service set").text("kind", KindWord(*kind)).text("name", name).str());
    else Print("service set " + std::string(KindWord(*kind)) + " " + name);
    return kDone;
}

int StartIpsec(const Arguments& args) {
    args.noPositional();
    const Installation in = ReadInstallation();
    ConsoleDialogs dialogs;
    if (!StartBatch(dialogs, StartIpsecBatch(in.Frompath))) throw Stop{kFailed, {}, {}};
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
    const std::optional<std::string> to = args.has("to") ? std::optional(FilePath(*args.raw("to"), "--to")) : std::nullopt;
    const Installation in = ReadInstallation();

    archive::cZip zip;
    zip.PasswordRequest = [&password](std::string& sPassword, std::int32_t, bool, bool& bCancel) {
        archive::AnswerRequest(password, sPassword, bCancel);
    };
    zip.CommentRequest = [&comment](std::string& sComment, bool& bCancel) {
        archive::AnswerRequest(comment, sComment, bCancel);
    };
    const archive::ExportResult result =
        to ? archive::ExportTunnelsTo(zip, *to, in.other.path, password.has_value(), comment.has_value())
           : archive::ExportTunnels(zip, in.other.Exportpath, in.other.path, password.has_value(), comment.has_value());
    if (password) archive::detail::Wipe(*password);
    if (!result.success) Fail(result.message);
    const std::string file = zip.ZipFile();
    if (args.has("json"))
        PrintJson(JsonObject().text("result", "exported").text("archive", file).flag("encrypted", zip.Encrypt()).str());
    else Print(result.message);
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
    const archive::ExtractResult result = archive::vbExtractZIP(source, in.other.path, handler);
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
    const OptionSpec json{"json", false}, kind{"kind", true}, replace{"replace", false};
    if (command == "list") return List(Parse(command, argc, argv, 2, {json, kind}));
    if (command == "show") return Show(Parse(command, argc, argv, 2, {json, kind}));
    if (command == "types") return Types(Parse(command, argc, argv, 2, {json}));
    if (command == "add-ssltls")
        return AddSslTls(Parse(command, argc, argv, 2,
                               {json, replace, {"type", true}, {"name", true}, {"remote-address", true},
                                {"remote-port", true}, {"local-endpoint", true}, {"remote-endpoint", true},
                                {"ca", true}, {"public-key", true}, {"private-key", true}, {"dh", true},
                                {"no-adapter", false}}));
    if (command == "add-ipsec")
        return AddIpsec(Parse(command, argc, argv, 2,
                              {json, replace, {"auth", true}, {"name", true}, {"ip", true}, {"remote-subnet", true},
                               {"ca-certificate", true}, {"mac", true}, {"rekey", true}, {"network", true},
                               {"authmode", true}, {"pfs", true}, {"psk-file", true}, {"psk-stdin", false}}));
    if (command == "delete") return Delete(Parse(command, argc, argv, 2, {json, kind}));
    if (command == "set-service") return SetService(Parse(command, argc, argv, 2, {json, kind}));
    if (command == "start-ipsec") return StartIpsec(Parse(command, argc, argv, 2, {json}));
    const OptionSpec passwordFile{"password-file", true}, passwordStdin{"password-stdin", false};
#ifdef VVC_WITH_ZIP
    if (command == "export")
        return Export(Parse(command, argc, argv, 2, {json, passwordFile, passwordStdin, {"to", true}, {"comment", true}}));
    if (command == "import")
        return Import(Parse(command, argc, argv, 2, {json, passwordFile, passwordStdin, replace, {"keep", false}}));
#else
    if (command == "export")
        return NoArchive(Parse(command, argc, argv, 2, {json, passwordFile, passwordStdin, {"to", true}, {"comment", true}}));
    if (command == "import")
        return NoArchive(Parse(command, argc, argv, 2, {json, passwordFile, passwordStdin, replace, {"keep", false}}));
#endif
    throw Stop{kUsage, "unknown command '" + command + "'", {}};
}

}  // namespace

int main(int argc, char** argv) {
    vvc::tools::UseWideConsoleOutput();
    std::vector<std::string> arguments = vvc::tools::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    try {
        return Run(static_cast<int>(arguments.size()), pointers.data());
    } catch (const Stop& stop) {
        std::cout.flush();
        // One line per error, for scripts that read it.
        std::string message = stop.message;
        std::replace(message.begin(), message.end(), '\n', ' ');
        if (!message.empty()) std::cerr << "varnook: " << Shown(message) << "\n";
        if (stop.code == kUsage)
            std::cerr << "Try 'varnook " << (stop.command.empty() ? "" : stop.command + " ") << "--help' for more information.\n";
        return stop.code;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "varnook: " << Shown(e.what()) << "\n";
        return kFailed;
    }
}
