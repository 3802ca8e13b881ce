// varnook set-service and start-ipsec: the main window's service actions.
#include "client/client_settings.h"
#include "client/service_actions.h"
#include "client/tunnel_list.h"
#include "ipsec/ipsec_conf.h"
#include "platform/errors.h"
#include "varnook_internal.h"

namespace vvc::cli {

// ---------------------------------------------------------------- services

namespace {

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

}  // namespace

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

}  // namespace vvc::cli
