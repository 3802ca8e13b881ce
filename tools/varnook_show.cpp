// varnook list, types and show: what is stored, read as the editors read it.
#include "client/tunnel_list.h"
#include "ipsec/ipsec_conf.h"
#include "platform/errors.h"
#include "ssltls/tunnel_setup.h"
#include "varnook_internal.h"

namespace vvc::cli {

// ---------------------------------------------------------------- list, types, show

int List(const Arguments& args) {
    args.noPositional();
    // Without --kind the list covers both kinds, since a missing choice falls back to "both".
    const std::string kind = args.choice("kind", {"ssltls", "ipsec", "both"}).value_or("both");
    const Installation in = ReadInstallation();
    std::vector<std::pair<Kind, std::string>> tunnels;
    // SSL/TLS names are collected before IPsec names, so in both the text and JSON output every
    // SSL/TLS tunnel comes ahead of the IPsec ones.
    if (kind != "ipsec")
        for (std::string& n : SslTlsTunnelNames(in.other.configDir)) tunnels.emplace_back(Kind::SslTls, std::move(n));
    // ReadIpsecTunnelNames yields an optional: when it holds nothing, no IPsec entries are added
    // and the listing still succeeds.
    if (kind != "ssltls")
        if (auto names = ReadIpsecTunnelNames(in.clientDir))
            for (std::string& n : *names) tunnels.emplace_back(Kind::Ipsec, std::move(n));
    if (args.has("json")) {
        Json items = Json::array();
        // Each tunnel becomes one object with its kind word and name, gathered under a single
        // "tunnels" array.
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
    // The offered types come from the template directory, not from stored tunnels, so a type can
    // appear here with no tunnel using it.
    const std::vector<std::string> types = ssltls::OfferedTunnelTypes(in.other.templateDir);
    if (args.has("json")) PrintJson(JsonObject().list("types", types).str());
    else
        for (const std::string& t : types) Print(t);
    return kDone;
}

namespace {

// Name/value lines or one JSON object.
void PrintFields(const Arguments& args, const std::vector<std::pair<std::string, std::string>>& fields,
                 const std::vector<std::pair<std::string, bool>>& flags = {},
                 const ssltls::CertificateSetFacts* certificates = nullptr, std::int64_t now = 0) {
    // Flags become JSON booleans here but "yes"/"no" in text, and now is only read for the text
    // certificate lines.
    if (args.has("json")) {
        JsonObject o;
        for (const auto& [n, v] : fields) o.text(JsonName(n), v);
        for (const auto& [n, v] : flags) o.flag(JsonName(n), v);
        if (certificates) o.raw("certificates", CertificateFactsJson(*certificates));
        PrintJson(o.str());
    } else {
        for (const auto& [n, v] : fields) Print(n + ": " + v);
        for (const auto& [n, v] : flags) Print(n + ": " + (v ? "yes" : "no"));
        // Certificate lines are printed only when a facts pointer is passed, which ShowSslTls does
        // and ShowIpsec does not.
        if (certificates)
            for (const std::string& line : CertificateFactsLines(*certificates, now)) PrintUtf8(line);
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
    // The type is read before the status check because the TemplateMissing message below needs it.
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
    // Only fields the tunnel's template offers are shown, in kSslTlsFields order and under each
    // field's option name.
    for (const FieldName& f : kSslTlsFields)
        if (set.offers[f.field]) fields.emplace_back(f.option, loaded.fields[f.field]);
    // One timestamp feeds both the certificate checks and their printed lines, so the printed
    // facts match the time they were computed for.
    const std::int64_t now = CheckNow();
    const CertificateSetFacts certificates =
        StoredCertificateFacts(in, name, loaded.fields, set, now, kDefaultWarningDays);
    PrintFields(args, fields, {}, &certificates, now);
    return kDone;
}

int ShowIpsec(const Arguments& args, const Installation& in, const std::string& name) {
    ipsec::SectionValues v;
    try {
        v = ipsec::ReadSection(in.clientDir, name);
    } catch (const FileError& e) {
        Fail(e.what());
    }
    // A readable file without the named section is reported as a missing tunnel, naming the file
    // that was searched.
    if (!v.found) NoSuchTunnel("there is no IPsec tunnel " + name + " in " + ipsec::IpsecConfPath(in.clientDir));
    std::vector<std::pair<std::string, std::string>> fields = {{"kind", "ipsec"}, {"name", name}};
    // The auth field appears only when the section's tunnel kind could be determined.
    if (v.kind) fields.emplace_back("auth", *v.kind == ipsec::TunnelKind::X509 ? "x509" : "psk");
    // Values absent from the section are skipped rather than printed empty.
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
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    if (v.network) fields.emplace_back("network", lower(ipsec::NetworkText(*v.network)));
    if (v.authMode) fields.emplace_back("authmode", lower(ipsec::AuthModeText(*v.authMode)));
    if (v.pfs) fields.emplace_back("pfs", lower(ipsec::PfsText(*v.pfs)));
    // The key itself is a secret: only whether there is one.
    std::vector<std::pair<std::string, bool>> flags;
    // psk-set is listed only for preshared-key tunnels, and an empty stored key counts as not set.
    if (v.kind == ipsec::TunnelKind::PresharedKey) flags.emplace_back("psk-set", v.presharedKey && !v.presharedKey->empty());
    PrintFields(args, fields, flags);
    return kDone;
}

}  // namespace

int Show(const Arguments& args) {
    const std::string name = args.name();
    // Unlike set-service, show makes no guess from the name: a kind must be resolved by
    // RequiredKind, since one name can exist in both stores.
    const Kind kind = RequiredKind(args);
    const Installation in = ReadInstallation();
    // The SSL/TLS path maps the given name through StoredName, while the IPsec path uses it as
    // given.
    return kind == Kind::SslTls ? ShowSslTls(args, in, name) : ShowIpsec(args, in, name);
}

}  // namespace vvc::cli
