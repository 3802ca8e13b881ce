/*
 * Builds a tunnel's file paths by plain concatenation and implements the tunnel file's text rules.
 * A template line counts only by the placeholder it ends with: FieldSetOf uses that to choose the
 * editor's fields, TunnelFileLines writes the type line followed by each template line passed
 * through ApplyPlaceholders, and ReadStoredLines reverses the writing by matching stored lines
 * against template prefixes. LoadTunnel must run its checks in order (tunnel file, type line,
 * template) before any line is read back, and reports how far it got. TunnelNameFromEntry recovers
 * a tunnel name from a tunnel list entry.
 */
#include "ssltls/tunnel_file.h"

#include "common/file_helpers.h"
#include "common/text_lines.h"
#include "platform/files.h"

namespace vvc::ssltls {

// ---------------------------------------------------------------------------
// Files of one tunnel

std::string TunnelFilePath(const std::string& configDir, const std::string& name) {
    // No separator is added, so configDir must already end with "\": "C:\cfg\" + "home" gives
    // "C:\cfg\home.ovpn".
    return configDir + name + std::string(kTunnelExtension);
}

std::string SetFilePath(const std::string& configDir, const std::string& name, std::string_view suffix) {
    return configDir + name + std::string(suffix);
}

std::string CertListPath(const std::string& configDir) { return configDir + std::string(kCertListName); }

std::string TemplatePath(const std::string& templateDir, const std::string& type) {
    return templateDir + type + std::string(kTunnelExtension);
}

// ---------------------------------------------------------------------------
// Fields

bool FieldsUnchanged(const TunnelFields& submitted, const TunnelFields& activated) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // An emptied field never counts as a change: activated port "1194" and submitted "" still
        // compare as unchanged.
        if (!submitted[i].empty() && submitted[i] != activated[i]) return false;
    }
    return true;
}

std::string CleanTunnelName(std::string_view name) {
    static constexpr std::string_view kForbidden = "<.~@#$-%^&*()`=+\\|/>!?':;{}[],\" ";
    std::string cleaned(name);
    for (char& c : cleaned) {
        // The replacement is one character for one, so the length stays the same: "my tunnel.1"
        // becomes "my_tunnel_1".
        if (kForbidden.find(c) != std::string_view::npos) c = '_';
    }
    return cleaned;
}

bool KeyAccepted(int code) { return (code >= '0' && code <= '9') || code == '.' || code == 8 || code == 12; }

// ---------------------------------------------------------------------------
// Templates

std::string_view PlaceholderText(Placeholder p) {
    switch (p) {
        case Placeholder::Device: return "[device]";
        case Placeholder::Tunnel: return "[tunnel]";
        case Placeholder::Ip: return "[ip]";
        case Placeholder::Port: return "[port]";
        case Placeholder::Ca: return "[ca]";
        case Placeholder::Vpn: return "[vpn]";
        case Placeholder::Key: return "[key]";
        case Placeholder::Static: return "[static]";
        case Placeholder::Dh: return "[dh]";
        case Placeholder::Remote: return "[remote]";
        case Placeholder::Local: return "[local]";
    }
    return {};
}

std::optional<Placeholder> EndingPlaceholder(std::string_view line) {
    // Only the line's very end is tested, so "remote [ip] 1" ends with no placeholder.
    for (Placeholder p : kPlaceholderOrder) {
        if (line.ends_with(PlaceholderText(p))) return p;
    }
    return std::nullopt;
}

std::optional<Field> FieldOf(Placeholder p) {
    switch (p) {
        case Placeholder::Ip: return kRemoteAddress;
        case Placeholder::Port: return kRemotePort;
        case Placeholder::Ca: return kCaSource;
        case Placeholder::Vpn: return kPublicKeySource;
        case Placeholder::Key: return kPrivateKeySource;
        case Placeholder::Dh: return kDhSource;
        case Placeholder::Remote: return kRemoteEndPoint;
        case Placeholder::Local: return kLocalEndPoint;
        // These three are derived from the name or fixed when writing, so no box carries them.
        case Placeholder::Device:
        case Placeholder::Tunnel:
        case Placeholder::Static: break;
    }
    return std::nullopt;
}

TemplateFieldSet FieldSetOf(const std::vector<std::string>& templateLines) {
    TemplateFieldSet set;
    // Name and type are offered even by a template without placeholders, so the window always
    // shows them.
    set.offers[kName] = true;
    set.offers[kTunnelType] = true;
    for (const std::string& line : templateLines) {
        if (auto p = EndingPlaceholder(line)) {
            if (auto f = FieldOf(*p)) set.offers[*f] = true;
        }
    }
    return set;
}

std::vector<std::string> TunnelTypes(const std::string& templateDir) {
    std::vector<std::string> types;
    for (const std::string& file : platform::ListNormalFiles(templateDir + "*")) {
        // Five characters are cut whatever the extension is: "home.ovpn" gives "home", and
        // "readme.txt" gives "readme".
        if (file.size() < 5) continue;  // cannot be type + ".ovpn"
        types.push_back(file.substr(0, file.size() - 5));
    }
    return types;
}

bool TemplateExists(const std::string& templateDir, const std::string& type) {
    // A type is a file name of the template folder; one naming another folder
    // (as a stored tunnel file could claim) has no template.
    if (type.find_first_of("\\/") != std::string::npos) return false;
    // The path is built only after the check above, so it cannot leave the template folder.
    return FileExists(TemplatePath(templateDir, type));
}

std::vector<std::string> ReadTemplate(const std::string& templateDir, const std::string& type) {
    return ReadLines(TemplatePath(templateDir, type));
}

// ---------------------------------------------------------------------------
// Writing

namespace {

std::string Replacement(Placeholder p, const TunnelFields& f) {
    const std::string& n = f[kName];
    switch (p) {
        // Certificate placeholders become bare file names beside the tunnel file; for the name
        // "home", "[ca]" gives "home_CA.pem".
        case Placeholder::Device: return "tun";
        case Placeholder::Tunnel: return n;
        case Placeholder::Ip: return f[kRemoteAddress];
        case Placeholder::Port: return f[kRemotePort];
        case Placeholder::Ca: return n + std::string(kCaSuffix);
        case Placeholder::Vpn: return n + std::string(kPublicKeySuffix);
        case Placeholder::Key: return n + std::string(kPrivateKeySuffix);
        case Placeholder::Static: return n + std::string(kStaticKeySuffix);
        case Placeholder::Dh: return n + std::string(kDhSuffix);
        case Placeholder::Remote: return f[kRemoteEndPoint];
        case Placeholder::Local: return f[kLocalEndPoint];
    }
    return {};
}

}  // namespace

std::string ApplyPlaceholders(std::string line, const TunnelFields& fields) {
    // In table order on the line as changed so far: a replacement that ends with a
    // later placeholder is replaced again; earlier ones are never revisited.
    for (Placeholder p : kPlaceholderOrder) {
        const std::string_view text = PlaceholderText(p);
        if (line.ends_with(text)) {
            // Cutting at size minus the placeholder's length removes exactly the matched ending.
            line.erase(line.size() - text.size());
            line += Replacement(p, fields);
        }
    }
    return line;
}

std::vector<std::string> TunnelFileLines(const std::vector<std::string>& templateLines,
                                         const TunnelFields& fields) {
    std::vector<std::string> lines;
    // One extra slot holds the type line.
    lines.reserve(templateLines.size() + 1);
    // The type line comes first because LoadTunnel reads the type from the file's front line.
    lines.push_back(std::string(kTypeLinePrefix) + fields[kTunnelType]);
    for (const std::string& t : templateLines) lines.push_back(ApplyPlaceholders(t, fields));
    return lines;
}

void RequireSingleLineFields(const TunnelFields& fields) {
    // The values that end up in the tunnel file, the certificate list or the registry.
    static constexpr std::pair<Field, std::string_view> kWritten[] = {
        {kName, "Tunnel Name"},         {kRemoteAddress, "Remote Address"}, {kRemotePort, "Remote Port"},
        {kLocalEndPoint, "Local Endpoint"}, {kRemoteEndPoint, "Remote Endpoint"}, {kTunnelType, "Tunnel Type"}};
    // The label is passed along so the error can name the field that holds the line break.
    for (const auto& [field, label] : kWritten) RequireSingleLine(fields[field], label);
}

// ---------------------------------------------------------------------------
// Reading

std::optional<std::string> TunnelTypeOf(std::string_view firstLine) {
    // "# Tunnel type: home" gives "home"; a line equal to the prefix alone gives an empty type.
    if (firstLine.size() < kTypeLinePrefix.size() || !firstLine.starts_with(kTypeLinePrefix)) return std::nullopt;
    return std::string(firstLine.substr(kTypeLinePrefix.size()));
}

namespace {

// The writer names certificate files bare, beside the tunnel file. A stored name that
// climbs out of the folder (a tunnel file from elsewhere, say an imported one) is not
// taken, so a later save never copies a file from outside into the certificate set.
bool StaysInFolder(std::string_view v) {
    std::size_t start = 0;
    // Segments are split on either slash, and only a whole ".." segment is refused: "..\x.pem"
    // fails, "a..b.pem" passes. The loop stops because start passes v.size() after the last
    // segment.
    while (start <= v.size()) {
        std::size_t end = v.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = v.size();
        if (v.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

void ReadStoredLines(std::span<const std::string> storedLines, const std::vector<std::string>& templateLines,
                     const std::string& configDir, TunnelFields& fields) {
    for (const std::string& l : storedLines) {
        for (const std::string& t : templateLines) {
            // p is the first "[", so the template text before it is the key a stored line must
            // begin with; a template line without "[" matches nothing.
            const std::size_t p = t.find('[');
            if (p == std::string::npos) continue;
            if (l.size() < p || l.compare(0, p, t, 0, p) != 0) continue;
            // For the template "ca [ca]", p is 3, and the stored line "ca home_CA.pem" gives V =
            // "home_CA.pem".
            const std::string v = l.substr(p);
            const auto placeholder = EndingPlaceholder(t);
            if (!placeholder) continue;
            switch (*placeholder) {
                case Placeholder::Ip:
                case Placeholder::Port:
                case Placeholder::Remote:
                // FieldOf gives a field for each of these four placeholders, so the dereference
                // always has a value.
                case Placeholder::Local: fields[*FieldOf(*placeholder)] = v; break;
                case Placeholder::Ca:
                case Placeholder::Vpn:
                case Placeholder::Key:
                case Placeholder::Dh:
                    // The stored bare name becomes a full path, so the value a later save reads is
                    // configDir + V.
                    if (StaysInFolder(v) && FileExists(configDir + v)) fields[*FieldOf(*placeholder)] = configDir + v;
                    break;
                case Placeholder::Device:
                case Placeholder::Tunnel:
                case Placeholder::Static: break;
            }
        }
    }
}

LoadResult LoadTunnel(const std::string& configDir, const std::string& templateDir, const std::string& name,
                      TunnelFields start) {
    LoadResult result;
    // Fields without a matching stored line keep the editor's values, while the name is always
    // forced to `name`.
    result.fields = std::move(start);
    result.fields[kName] = name;
    const std::string file = TunnelFilePath(configDir, name);
    if (!FileExists(file)) {
        result.status = LoadStatus::TunnelFileMissing;
        return result;
    }
    const std::vector<std::string> lines = ReadLines(file);
    // An empty file has no type line, which is reported just like a malformed first line.
    const auto type = lines.empty() ? std::nullopt : TunnelTypeOf(lines.front());
    if (!type) {
        result.status = LoadStatus::NoTypeLine;
        return result;
    }
    // The type is set before the template check, so a TemplateMissing result still carries it.
    result.fields[kTunnelType] = *type;
    if (!TemplateExists(templateDir, *type)) {
        result.status = LoadStatus::TemplateMissing;
        return result;
    }
    // subspan(1) skips the type line; lines is known to be non-empty because a type was found.
    ReadStoredLines(std::span<const std::string>(lines).subspan(1), ReadTemplate(templateDir, *type), configDir,
                    result.fields);
    result.status = LoadStatus::Loaded;
    return result;
}

std::string TunnelNameFromEntry(std::string_view entry, std::string_view selectedSuffix) {
    // An entry shorter than ten characters is compared whole, so it can only match a suffix of the
    // same length.
    const std::string_view last10 = entry.size() >= 10 ? entry.substr(entry.size() - 10) : entry;
    if (last10 != selectedSuffix) return std::string(entry);
    // find gives the first occurrence: for "home" + "  " + " (SSL/TLS)", at is 6, and cutting two
    // more gives "home".
    const std::size_t at = entry.find(selectedSuffix);
    // "name" + "  " + " (SSL/TLS)"; an entry with less before the suffix gives "".
    return std::string(entry.substr(0, at >= 2 ? at - 2 : 0));
}

}  // namespace vvc::ssltls
