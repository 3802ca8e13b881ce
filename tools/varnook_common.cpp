// What every varnook command shares: the text at the edges (terminal, JSON), the
// arguments, secrets, the installation and the kinds of tunnel.
#include <cstdio>
#include <exception>
#include <filesystem>

#include <CLI/CLI.hpp>

#include "client/install_paths.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "varnook_internal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>

#include "client/sample_installation.h"
#endif

namespace vvc::cli {

// Set from the command line's --json and --quiet before any command parses its own options; Print,
// PrintUtf8 and PrintJson write nothing while quiet is set.
OutputStyle output;
// Filled by ConsoleDialogs::showMessage only while output.json is set, one entry per message with
// its line breaks already turned into spaces.
std::vector<std::string> told;

// Ends the command with exit code 1; the empty command field means no command's help is pointed
// at, unlike Arguments::usage.
[[noreturn]] void Fail(const std::string& message) { throw Stop{kFailed, message, {}}; }
// Same as Fail, but with exit code 4, so a script can tell a missing tunnel from other failures.
[[noreturn]] void NoSuchTunnel(const std::string& message) { throw Stop{kNoSuchTunnel, message, {}}; }

// ---------------------------------------------------------------- text at the edges

std::string Shown(std::string_view codePage) { return platform::CodePageToUtf8(codePage); }

std::optional<std::string> FromArgument(const std::string& arg) { return platform::Utf8ToCodePage(arg); }

std::string Utf8(std::string_view codePage) { return platform::CodePageToUtf8(codePage); }

// Each item is taken as code page text and converted to UTF-8 before it goes into the array; an
// empty vector gives "[]".
Json JsonList(const std::vector<std::string>& items) {
    Json list = Json::array();
    for (const std::string& item : items) list.push_back(Utf8(item));
    return list;
}

// ---------------------------------------------------------------- arguments

namespace {

// The option's name as CLI11 names it in an error ("--name: ..."), without its dashes.
std::string OptionInError(const std::string& what) {
    // Stops at the first colon or space, so "--kind: 1 required" gives "--kind" and then "kind";
    // with neither character the whole text is kept.
    const std::size_t end = what.find_first_of(": ");
    std::string name = what.substr(0, end);
    while (!name.empty() && name.front() == '-') name.erase(0, 1);
    return name;
}

}  // namespace

// `first` is the index in argv of the first word after the command. All parse errors become
// Arguments::usage, which throws Stop with kUsage and the command, so every failure here leaves
// through an exception.
Arguments Parse(const std::string& command, int argc, char** argv, int first, const std::vector<OptionSpec>& specs) {
    Arguments args;
    args.command = command;
    CLI::App app;
    app.set_help_flag();          // --help is answered before the options are parsed
    app.allow_extras();           // unknown words are told below, in argument order
    std::vector<std::string> positional;
    // Collects the words that are not options, in order; words CLI11 leaves over are appended
    // after parsing.
    app.add_option("arguments", positional);
    std::vector<std::pair<const OptionSpec*, CLI::Option*>> options;
    for (const OptionSpec& spec : specs) {
        const std::string name = std::string("--") + spec.name;
        // A value option takes exactly one value at each occurrence; a flag takes none.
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
    // A leftover word longer than "--" that starts with it is an unknown option, named without any
    // "=value": "--colour=red" is told as '--colour'.
    for (const std::string& word : app.remaining()) {
        if (word.size() > 2 && word.compare(0, 2, "--") == 0)
            args.usage("unrecognized option '" + word.substr(0, word.find('=')) + "'");
        positional.push_back(word);  // "-x" is a name here, not a short option
    }
    // More than one occurrence is a usage error; exactly one stores the value, or "" for a flag;
    // an option never given stays out of the map, so has() is false.
    for (const auto& [spec, option] : options) {
        if (option->count() > 1) args.usage(std::string("option '--") + spec->name + "' given twice");
        if (option->count() == 1) args.options[spec->name] = spec->takesValue ? option->results().front() : "";
    }
    args.positional = std::move(positional);
    return args;
}

// Made absolute against the current folder now and normalised, so "a/../b.txt" in /home/u gives
// "/home/u/b.txt". Off Windows the result must also fit the code page, or the command fails.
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

// Giving both options is a usage error; giving neither returns nullopt and reads nothing.
std::optional<std::string> ReadSecret(const Arguments& args, const std::string& fileOption,
                                      const std::string& stdinOption, const std::string& what) {
    const bool fromFile = args.has(fileOption), fromStdin = args.has(stdinOption);
    if (fromFile && fromStdin) args.usage("--" + fileOption + " and --" + stdinOption + " exclude each other");
    if (!fromFile && !fromStdin) return std::nullopt;
    std::string line;
    if (fromFile) {
        // The raw UTF-8 value names the file to open, and the code page text names it in messages.
        const std::string file = FilePath(*args.raw(fileOption), "--" + fileOption);
        const std::string given = *args.text(fileOption);  // for messages: the code page, as given
        try {
            line = apply::ReadSecretFile(file, "--" + fileOption + " " + given);
        } catch (const apply::ChangeError& e) {
            Fail(e.what());
        }
    } else {
#ifdef _WIN32
        // Binary mode keeps the bytes as sent, without the C runtime translating line ends.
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
    // The unconverted copy is wiped as soon as the converted secret exists, so only one copy
    // stays.
    WipeString(line);
#else
    std::optional<std::string> converted = platform::Utf8ToCodePage(line);
    WipeString(line);
    if (!converted) Fail("the " + what + " holds a character the system code page cannot store");
    std::string secret = std::move(*converted);
#endif
    // An empty first line fails and names the option that was used.
    if (secret.empty()) Fail("the " + what + " is empty (the first line of --" + (fromFile ? fileOption : stdinOption) + ")");
    return secret;
}

// ---------------------------------------------------------------- the installation

Installation ReadInstallation() {
#ifndef _WIN32
    // A new prefix gets the sample installation first, as the program lays it.
    const std::filesystem::path prefix = platform::Prefix();
    // The absence of registry.reg is what marks the prefix as new.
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

// Any value other than SslTls is told as ipsec; KindTitle follows the same rule.
const char* KindWord(Kind k) { return k == Kind::SslTls ? "ssltls" : "ipsec"; }
const char* KindTitle(Kind k) { return k == Kind::SslTls ? "SSL/TLS" : "IPsec"; }

Kind RequiredKind(const Arguments& args) {
    // choice compares case-insensitively, so "SSLTLS" is taken, and returns the lower-case form
    // that is compared below.
    const std::optional<std::string> kind = args.choice("kind", {"ssltls", "ipsec"});
    if (!kind) args.usage("missing option --kind");
    return *kind == "ssltls" ? Kind::SslTls : Kind::Ipsec;
}

void Print(const std::string& codePageLine) {
    // The line is code page text and is converted to UTF-8 for the terminal; PrintUtf8 and
    // PrintJson print as given.
    if (!output.quiet) std::cout << Shown(codePageLine) << "\n";
}
std::string JsonName(std::string option) {
    std::replace(option.begin(), option.end(), '-', '_');
    return option;
}

void PrintUtf8(const std::string& line) {
    if (!output.quiet) std::cout << line << "\n";
}
void PrintJson(const std::string& json) {
    if (!output.quiet) std::cout << json << "\n";
}

std::string StoredName(const Installation& in, const std::string& name) {
    // When StoredSslTlsName finds no stored name, the name as given is used.
    return apply::StoredSslTlsName(in.other.configDir, name).value_or(name);
}

}  // namespace vvc::cli
