#pragma once
// Inside varnook, shared by its parts and by nothing else: how it prints, how it
// reads its arguments and secrets, the installation it works on, and the commands
// the dispatch in varnook.cpp calls.
//
// varnook.cpp           the command table (usage, help), the dispatch, main()
// varnook_common.cpp    what every command shares (the declarations below)
// varnook_show.cpp      list, types, show
// varnook_change.cpp    add-ssltls, add-ipsec, modify, delete
// varnook_apply.cpp     apply
// varnook_services.cpp  set-service, start-ipsec
// varnook_archive.cpp   export, import
// varnook_check.cpp     check, and the certificate facts of show
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "apply/tunnel_changes.h"
#include "client/install_paths.h"
#include "gui/dialogs.h"
#include "ssltls/certificate_facts.h"
#include "ssltls/tunnel_file.h"

namespace vvc::cli {

enum ExitCode {
    kDone = 0,
    kFailed = 1,
    kUsage = 2,
    kWouldReplace = 3,
    kNoSuchTunnel = 4,
    kSomeFailed = 5,
    // 6: needs elevation (machine_rights.h)
    kCheckFound = 7,
};

// How results and errors are printed, from the command line's --json and --quiet
// (known before the command's own parsing, so a usage error is printed the same way).
struct OutputStyle {
    bool json = false;
    bool quiet = false;
};
extern OutputStyle output;
// With --json, what the core told through the dialogs seam: printed as JSON at the
// end (a warning), or as the error's text when the command failed.
extern std::vector<std::string> told;

// Ends the command with an exit code and a message for standard error (code page).
struct Stop {
    int code;
    std::string message;
    std::string command;  // for wrong usage: the command whose help to point at
};

[[noreturn]] void Fail(const std::string& message);
[[noreturn]] void NoSuchTunnel(const std::string& message);

// ---------------------------------------------------------------- text at the edges

// Text for the terminal, in UTF-8 (on Windows a console window takes it through its
// wide interface: platform/console.h).
std::string Shown(std::string_view codePage);

// An argument (UTF-8, see Utf8Arguments) in the program's code page; nullopt when the
// code page cannot hold it.
std::optional<std::string> FromArgument(const std::string& arg);

// JSON text of code page strings: UTF-8, fields in the order they were added,
// on one line.
using Json = nlohmann::ordered_json;

std::string Utf8(std::string_view codePage);

Json JsonList(const std::vector<std::string>& items);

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

// CLI11 reads the words; what it reports is told in this program's own messages, the
// ones scripts have matched since the first release, and always as a usage error.
Arguments Parse(const std::string& command, int argc, char** argv, int first, const std::vector<OptionSpec>& specs);

// A file argument as a program path: relative to the current folder, as a shell user
// means it (made absolute now: an export makes another folder current for its run).
std::string FilePath(const std::string& arg, const std::string& option);

// ---------------------------------------------------------------- secrets

void WipeString(std::string& s);

// A secret from `fileOption` (a file readable by its owner only) or from standard
// input (`stdinOption`); nullopt when neither option is given. Never shown. The
// first line without its line end, spaces kept, from either.
std::optional<std::string> ReadSecret(const Arguments& args, const std::string& fileOption,
                                      const std::string& stdinOption, const std::string& what);

// ---------------------------------------------------------------- the installation

struct Installation {
    std::string clientDir;
    InstallPaths other;

    apply::Places places() const { return {clientDir, other.configDir, other.templateDir}; }
};

Installation ReadInstallation();

enum class Kind { SslTls, Ipsec };

const char* KindWord(Kind k);
const char* KindTitle(Kind k);

Kind RequiredKind(const Arguments& args);

void Print(const std::string& codePageLine);
void PrintUtf8(const std::string& line);
void PrintJson(const std::string& json);

// The name an SSL/TLS tunnel is stored under (output names tunnels as stored).
std::string StoredName(const Installation& in, const std::string& name);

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
// The last four: the certificate set's boxes, in the order of ssltls::kSourceSlots.
constexpr std::span<const FieldName, 4> kCertificateBoxes(kSslTlsFields + 4, 4);
static_assert([] {
    for (std::size_t i = 0; i < kCertificateBoxes.size(); ++i)
        if (kCertificateBoxes[i].field != ssltls::kSourceSlots[i].field) return false;
    return true;
}());

// An option's name as a JSON field's ("remote-address" -> "remote_address").
std::string JsonName(std::string option);

// ---------------------------------------------------------------- certificates

// The stored tunnel's certificate set checked: the files its boxes name, and for a
// box its template offers but the tunnel file leaves empty, the set's own file.
// `now`: seconds since 1970 UTC (CheckNow), one for a whole command.
std::int64_t CheckNow();
ssltls::CertificateSetFacts StoredCertificateFacts(const Installation& in, const std::string& name,
                                                   const ssltls::TunnelFields& fields,
                                                   const ssltls::TemplateFieldSet& offers, std::int64_t now,
                                                   int warningDays);
// {"ca": {...}, "public_key": {...}, ...}, and one line per file ("ca file: ...", UTF-8).
Json CertificateFactsJson(const ssltls::CertificateSetFacts& set);
std::vector<std::string> CertificateFactsLines(const ssltls::CertificateSetFacts& set, std::int64_t now);

// ---------------------------------------------------------------- the commands

int List(const Arguments& args);
int Types(const Arguments& args);
int Show(const Arguments& args);
int AddSslTls(const Arguments& args);
int AddIpsec(const Arguments& args);
int Modify(const Arguments& args);
int Delete(const Arguments& args);
int Apply(const Arguments& args);
int SetService(const Arguments& args);
int StartIpsec(const Arguments& args);
int Check(const Arguments& args);
#ifdef VVC_WITH_ZIP
int Export(const Arguments& args);
int Import(const Arguments& args);
#else
[[noreturn]] int NoArchive(const Arguments& args);
#endif

}  // namespace vvc::cli
