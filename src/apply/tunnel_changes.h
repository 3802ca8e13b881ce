#pragma once
// Making stored tunnels as they are wanted, changing only what differs: the core of
// `varnook modify` and `varnook apply`. A tunnel that is already as wanted is not
// written at all (its files keep their times); a changed SSL/TLS tunnel keeps its
// certificate set where nothing new is given; a changed IPsec section stays where
// it stands in ipsec.conf. Qt-free; what the user must be told goes through the
// dialogs seam (the adapter of a new tunnel).
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "apply/tunnel_document.h"
#include "ipsec/ipsec_conf.h"
#include "ssltls/tunnel_file.h"

namespace vvc::gui {
class Dialogs;
}

namespace vvc::apply {

// A tunnel that cannot be made as wanted; nothing of it was changed. The text names
// the option or field (through the FieldNamer) and the file concerned.
struct ChangeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a message names a field, given its option name ("remote-address"): the
// command line says "--remote-address", the document "\"remote_address\"".
using FieldNamer = std::function<std::string(std::string_view option)>;
std::string OptionName(std::string_view option);    // "--remote-address"
std::string DocumentName(std::string_view option);  // "\"remote_address\""

// Where the installation keeps its tunnels.
struct Places {
    std::string clientDir;   // the client installation (ipsec.conf, batch files)
    std::string configDir;       // the SSL/TLS configuration folder (ends with "\")
    std::string templateDir;  // the template folder (ends with "\")
};

enum class Outcome { Created, Changed, Unchanged, Removed };
// "created", "changed", "unchanged", "removed"; with dryRun "would create", ...
std::string OutcomeWord(Outcome outcome, bool dryRun);

// ---- SSL/TLS

// The SSL/TLS fields by the names of their options ("remote-address", "ca", ...).
struct SslTlsOption {
    ssltls::Field field;
    const char* option;
};
inline constexpr std::array<SslTlsOption, 8> kSslTlsOptions = {{{ssltls::kRemoteAddress, "remote-address"},
                                                                {ssltls::kRemotePort, "remote-port"},
                                                                {ssltls::kLocalEndPoint, "local-endpoint"},
                                                                {ssltls::kRemoteEndPoint, "remote-endpoint"},
                                                                {ssltls::kCaSource, "ca"},
                                                                {ssltls::kPublicKeySource, "public-key"},
                                                                {ssltls::kPrivateKeySource, "private-key"},
                                                                {ssltls::kDhSource, "dh"}}};
const char* OptionOf(ssltls::Field field);  // "name", "type", or one of the above

// The name a tunnel is stored under: its tunnel file's name in the configuration
// folder, found without regard to case (as Windows finds files); nullopt when none.
std::optional<std::string> StoredSslTlsName(const std::string& configDir, const std::string& name);

// The limits and key filter of the editor's boxes (what a person could type), and
// no line breaks: refused with a ChangeError naming the field.
void CheckSslTlsTyped(const ssltls::TunnelFields& fields, const FieldNamer& nameOf);

struct SslTlsWanted {
    // fields[kName]: the cleaned name; fields[kTunnelType]: the type. Text fields as
    // they shall be; a certificate source: the file to copy in, "" keeps the
    // tunnel's own copy (or none).
    ssltls::TunnelFields fields{};
    // The fields the user gave: one the template does not offer is refused; the
    // others are cleared when the template does not offer them.
    std::array<bool, ssltls::kFieldCount> given{};
    bool defaultPort = false;  // an empty remote port becomes the editor's default
    bool adapter = true;       // a new tunnel gets its virtual adapter
    // The name the tunnel is stored under, when the caller looked it up already
    // (one listing of the folder for many tunnels); otherwise it is looked up.
    bool storedNameKnown = false;
    std::optional<std::string> storedName;
};

// The stored tunnel's fields as the editor loads them (certificate fields empty:
// the set stays); nullopt when there is no such tunnel. ChangeError when it cannot
// be read or its template is gone.
std::optional<ssltls::TunnelFields> LoadSslTls(const Places& places, const std::string& storedName);

Outcome MakeSslTls(gui::Dialogs& dialogs, const Places& places, SslTlsWanted wanted, const FieldNamer& nameOf,
                   bool dryRun);

// ---- IPsec

// The typing limits of the editor's boxes and no line breaks (ChangeError).
void CheckIpsecTyped(const ipsec::Section& s, const FieldNamer& nameOf);
// Appends, changes in place or leaves alone the section s.name.
Outcome MakeIpsec(const Places& places, const ipsec::Section& s, const FieldNamer& nameOf, bool dryRun);

// ---- secrets and files

// A secret from a file readable by its owner only (Linux: refused otherwise): its
// first line without the line end, spaces kept. `shown` names the file in errors.
std::string ReadSecretFile(const std::string& file, const std::string& shown);
// The first line of a text, without its line end; the text is wiped.
std::string TakeFirstLine(std::string& text);
void Wipe(std::string& s);

// A file named in a document: relative names are taken in the document's folder.
std::string FileInFolder(const std::string& folder, const std::string& given);

// ---- apply

struct ApplyOptions {
    bool dryRun = false;
    bool prune = false;
    std::string documentFolder;  // program path of the folder the document is in
};
struct ApplyLine {
    std::string kind;  // "ssltls" / "ipsec" ("" for an entry without a kind)
    std::string name;
    std::string result;  // an OutcomeWord, or "failed"
    std::string error;   // for "failed"
};
// Makes every tunnel of the document; a tunnel that fails stops nothing else. With
// prune, removes the stored tunnels the document does not name. Each tunnel's line
// goes to `report` as it is done.
void ApplyDocument(gui::Dialogs& dialogs, const Places& places, const TunnelDocument& document,
                   const ApplyOptions& options, const std::function<void(const ApplyLine&)>& report);

}  // namespace vvc::apply
