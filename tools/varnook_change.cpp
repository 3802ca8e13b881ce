// varnook add-ssltls, add-ipsec, modify and delete: one tunnel changed, as its editor
// changes it.
#include "ipsec/ipsec_conf.h"
#include "ipsec/ipsec_limits.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "ssltls/tunnel_setup.h"
#include "varnook_internal.h"

namespace vvc::cli {

// ---------------------------------------------------------------- add, delete

namespace {

// Prints one result line, either as a JSON object with result, kind and name, or as the text
// "action kind name".
void Report(const Arguments& args, const char* action, Kind kind, const std::string& name) {
    if (args.has("json")) PrintJson(JsonObject().text("result", action).text("kind", KindWord(kind)).text("name", name).str());
    else Print(std::string(action) + " " + KindWord(kind) + " " + name);
}

// Throws Stop with kWouldReplace, so an existing tunnel ends the command with that exit code
// before anything is written.
[[noreturn]] void WouldReplace(Kind kind, const std::string& name) {
    throw Stop{kWouldReplace,
               std::string("the ") + KindTitle(kind) + " tunnel " + name +
                   " exists already; nothing was changed (--replace replaces it)",
               {}};
}

}  // namespace

// Order matters here. Options are checked as typed, the name is cleaned, and the template, the
// fields it offers and the certificate files are checked. Only then is the save planned, the
// adapter provisioned and the files written.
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
        // This relies on the field order. Every field from kCaSource through kDhSource is a file
        // path and goes through FilePath. All other fields are taken as text.
        const bool file = f.field >= kCaSource && f.field <= kDhSource;
        fields[f.field] = file ? FilePath(*args.raw(f.option), std::string("--") + f.option) : *args.text(f.option);
    }
    // The limits and the key filter of the editor's boxes: what a person could type.
    try {
        // The check runs on the name as typed, before CleanTunnelName, just as the editor's box
        // sees it.
        apply::CheckSslTlsTyped(fields, apply::OptionName);
    } catch (const apply::ChangeError& e) {
        Fail(e.what());
    }

    // Cleaning can leave nothing, for example when the name holds only characters the cleaner
    // drops. So emptiness is checked again here.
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
    // Any given field the template does not offer fails with the option's own name and the
    // template's path.
    for (const Field refused : FieldsNotOffered(set, fields))
        for (const FieldName& f : kSslTlsFields)
            if (f.field == refused)
                Fail(std::string("--") + f.option + ": the tunnel type " + type + " does not offer this field (" +
                     TemplatePath(templateDir, type) + ")");
    // The editor starts with the default port in its box.
    if (set.offers[kRemotePort] && !args.has("remote-port")) fields[kRemotePort] = std::string(kDefaultRemotePort);
    // A certificate file that cannot be read is named now, before anything changes.
    for (const SourceSlot& slot : kSourceSlots) {
        // Empty slots are skipped. The bytes read are thrown away, because only whether the file
        // can be read matters here.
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
    // If PlanSave gives no plan, this is reported as an empty name.
    if (!plan) Fail("--name: the tunnel name is empty");
    // askOverwrite means a tunnel of this name already exists. Without --replace nothing is saved,
    // and the adapter is not touched.
    if (plan->askOverwrite && !args.has("replace")) WouldReplace(Kind::SslTls, plan->name);

    ConsoleDialogs dialogs;
    // What went wrong with the adapter is told on standard error (varnook: lines) and
    // the tunnel is saved all the same, as the editor saves it; the exit code says so.
    bool adapterReady = true;
    // --no-adapter skips provisioning. adapterReady then stays true and the exit code is not
    // affected.
    if (plan->provisionAdapter && !args.has("no-adapter"))
        adapterReady = ProvisionAdapter(dialogs, in.clientDir, configDir, plan->name, DriverWait::WaitForInstaller);
    try {
        ExecuteSave(*plan);
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    // This runs after ExecuteSave, so the tunnel files are already written when the command fails
    // here.
    if (!adapterReady)
        Fail("the tunnel " + plan->name + " was saved, but no virtual adapter was installed and named after it");
    Report(args, plan->askOverwrite ? "replaced" : "added", Kind::SslTls, plan->name);
    return kDone;
}

namespace {

// The IPsec options given onto `s` (the others leave it as it is), the editor's
// limits checked. `keyOptional`: a psk tunnel may keep the key it has.
void TakeIpsecOptions(const Arguments& args, ipsec::Section& s, bool keyOptional) {
    // --auth is read first because the checks below branch on s.kind. For modify, that kind may
    // still come from the stored section.
    if (auto a = args.choice("auth", {"x509", "psk"}))
        s.kind = *a == "x509" ? ipsec::TunnelKind::X509 : ipsec::TunnelKind::PresharedKey;
    if (auto ip = args.text("ip")) s.ipAddress = *ip;
    if (auto subnet = args.text("remote-subnet")) s.remoteSubnet = *subnet;
    const char* x509Only[] = {"ca-certificate", "mac", "rekey", "authmode"};
    const char* pskOnly[] = {"psk-file", "psk-stdin"};
    if (s.kind == ipsec::TunnelKind::X509) {
        // An option that belongs to the other authentication kind is a usage error. It is never
        // silently ignored.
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
        // With keyOptional, a psk tunnel that already has a key may leave both key options out and
        // keep its key.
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
    // Only psk tunnels read a key. With x509, any psk option has already been refused above.
    if (s.kind != ipsec::TunnelKind::PresharedKey) return;
    std::optional<std::string> key = ReadSecret(args, "psk-file", "psk-stdin", "preshared key");
    if (!key) return;
    s.presharedKey = std::move(*key);
    // The moved-from string is wiped as well, so no copy of the key is left behind in it.
    WipeString(*key);
}

// A scope guard. Its destructor wipes the referenced key on every way out of the scope, including
// exceptions thrown by Fail or Stop.
struct WipeKey {
    std::string& key;
    ~WipeKey() { WipeString(key); }
};

}  // namespace

int AddIpsec(const Arguments& args) {
    args.noPositional();
    if (!args.has("auth")) args.usage("missing option --auth");
    ipsec::Section s;
    // The editor's defaults for what is left out: network Auto, PFS Yes, neither MD5
    // nor SHA.
    s.network = ipsec::Network::Auto;
    s.pfs = ipsec::Pfs::Yes;
    // The name is cleaned, but it is not checked for emptiness here. ValidateSection below sees
    // it.
    s.name = ssltls::CleanTunnelName(args.required("name"));
    s.ipAddress = args.required("ip");
    s.remoteSubnet = args.required("remote-subnet");
    // --ip and --remote-subnet are required above, so TakeIpsecOptions sets them again to the same
    // values. The defaults set above are only overridden when --network or --pfs are given.
    TakeIpsecOptions(args, s, /*keyOptional=*/false);
    TakeKey(args, s);
    // The guard is set up right after the key is read, so every path below wipes it.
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

namespace {

// IPsec-only options are refused first. Then the stored tunnel is found under any case and loaded.
// Only the options given overwrite its fields, and each one is marked in wanted.given.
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
    // The stored spelling replaces the one typed, so the files keep their names.
    wanted.fields[kName] = *stored;
    if (auto type = args.text("type")) {
        wanted.fields[kTunnelType] = *type;
        wanted.given[kTunnelType] = true;
    }
    for (const apply::SslTlsOption& o : apply::kSslTlsOptions) {
        if (!args.has(o.option)) continue;
        const bool file = o.field >= kCaSource && o.field <= kDhSource;
        // Paths go through FilePath, as in add-ssltls, using the same enum range to tell file
        // fields from text fields.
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
    // The stored spelling is reported, not the one given.
    Report(args, outcome == apply::Outcome::Unchanged ? "unchanged" : "modified", Kind::SslTls, *stored);
    return kDone;
}

// SSL/TLS-only options are refused first. Then the stored section is read into `s`, the given
// options are laid over it, and MakeIpsec writes it only if something changed.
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
    // The guard is created before any Fail below, so the key read from the file is wiped as well.
    WipeKey wipe{s.presharedKey};
    // A section with no configuration type cannot be completed from the stored values, so --auth
    // must choose one.
    if (s.kind == ipsec::TunnelKind::None && !args.has("auth"))
        Fail("the IPsec tunnel " + name + " has no configuration type in " + ipsec::IpsecConfPath(in.clientDir) +
             "; give --auth");
    TakeIpsecOptions(args, s, /*keyOptional=*/hadKey);
    TakeKey(args, s);
    apply::Outcome outcome;
    try {
        // The name is the one given, used as typed, with no case lookup as there is for SSL/TLS.
        outcome = apply::MakeIpsec(in.places(), s, apply::OptionName, /*dryRun=*/false);
    } catch (const apply::ChangeError& e) {
        Fail(e.what());
    }
    Report(args, outcome == apply::Outcome::Unchanged ? "unchanged" : "modified", Kind::Ipsec, name);
    return kDone;
}

}  // namespace

// The tunnel is looked up once by --kind, and only the matching modifier runs.
int Modify(const Arguments& args) {
    const std::string name = args.name();
    const Kind kind = RequiredKind(args);
    const Installation in = ReadInstallation();
    return kind == Kind::SslTls ? ModifySslTls(args, in, name) : ModifyIpsec(args, in, name);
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
                // The comma operator prints the absent report and then returns kDone, so
                // --if-exists makes a missing tunnel a success.
                if (args.has("if-exists")) return Report(args, "absent", kind, given), kDone;
                NoSuchTunnel("there is no SSL/TLS tunnel " + given + ": its file does not exist: " +
                             ssltls::TunnelFilePath(in.other.configDir, given));
            }
            // The stored spelling is used for deleting and for the report, so a name typed in
            // another case deletes the right files.
            name = StoredName(in, given);
            ssltls::DeleteTunnel(in.other.configDir, name);
        } else {
            if (!ipsec::SectionExists(in.clientDir, given)) {
                if (args.has("if-exists")) return Report(args, "absent", kind, given), kDone;
                NoSuchTunnel("there is no IPsec tunnel " + given + " in " + ipsec::IpsecConfPath(in.clientDir));
            }
            // An IPsec section is removed under the name as given.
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

}  // namespace vvc::cli
