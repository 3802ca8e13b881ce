/*
 * Reads the UTF-8 tunnel document into one DeclaredTunnel per entry. ParseTunnelDocument refuses
 * the whole document only when it is not JSON, is nested too deeply, or is not an object holding
 * nothing but a "tunnels" array. Each array element then goes through ReadEntry, which picks its
 * kind's list of allowed fields and turns every field into code-page text through FieldText. A
 * fault inside an entry is stored as that entry's error rather than thrown, so the entries after
 * it are still read. A last pass counts the error-free entries by kind and cleaned name, and marks
 * every entry whose key appears more than once.
 */
#include "apply/tunnel_document.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/codepage.h"
#include "ssltls/tunnel_file.h"

namespace vvc::apply {

namespace {

using Json = nlohmann::json;

// Deeper than any tunnel document: refused, so a hostile document cannot make the
// reader or the value's destruction recurse without bound.
constexpr int kDepthLimit = 16;

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A field's value as text in the code page; an error text when it cannot be one.
std::optional<std::string> FieldText(const std::string& field, const Json& value, std::string& error) {
    std::string utf8;
    // A string is accepted for any field, a boolean only for "adapter", and an unsigned integer
    // only for "remote_port" or "rekey" (443 becomes "443"). A negative or fractional number falls
    // to the error branch.
    if (value.is_string()) {
        utf8 = value.get<std::string>();
    } else if (field == "adapter" && value.is_boolean()) {
        utf8 = value.get<bool>() ? "true" : "false";
    } else if ((field == "remote_port" || field == "rekey") && value.is_number_unsigned()) {
        utf8 = std::to_string(value.get<std::uint64_t>());
    } else {
        error = "\"" + field + "\": " + (field == "adapter" ? "must be true or false" : "must be a text");
        return std::nullopt;
    }
    // On nullopt the caller learns of the failure only through `error`.
    std::optional<std::string> text = platform::Utf8ToCodePage(utf8);
    if (!text) error = "\"" + field + "\": holds a character the system code page cannot store";
    return text;
}

// `index` counts from zero, but the label counts from one: index 0 is "tunnel 1".
DeclaredTunnel ReadEntry(const Json& entry, std::size_t index) {
    DeclaredTunnel t;
    const std::string where = "tunnel " + std::to_string(index + 1);
    if (!entry.is_object()) {
        t.error = where + ": not an object";
        return t;
    }
    std::string error;
    // A missing name does not stop the kind from being read, but its error keeps the field loop
    // below from running.
    if (auto name = entry.find("name"); name != entry.end()) {
        if (auto text = FieldText("name", *name, error)) t.name = *text;
    } else {
        error = "\"name\" is missing";
    }
    std::string kind;
    // The kind is lower-cased, so "SSLTLS" is accepted and stored as "ssltls". A kind that is not
    // a string counts as unknown.
    if (auto k = entry.find("kind"); k != entry.end() && k->is_string()) kind = Lower(k->get<std::string>());
    const std::vector<std::string_view>* allowed = nullptr;
    if (kind == "ssltls") allowed = &SslTlsDocumentFields();
    else if (kind == "ipsec") allowed = &IpsecDocumentFields();
    if (allowed) t.kind = kind;
    else if (error.empty()) error = "\"kind\" must be \"ssltls\" or \"ipsec\"";
    if (allowed) {
        // The loop ends at the first error, including one that FieldText sets. Fields read before
        // it stay in `values`.
        for (auto it = entry.begin(); it != entry.end() && error.empty(); ++it) {
            const std::string& field = it.key();
            if (field == "kind" || field == "name") continue;
            if (std::find(allowed->begin(), allowed->end(), field) == allowed->end()) {
                error = "unknown field \"" + field + "\" for a tunnel of kind " + kind;
                break;
            }
            if (auto text = FieldText(field, it.value(), error)) t.values[field] = std::move(*text);
        }
    }
    // The "tunnel N: " prefix is added only when the entry has no name to identify it, e.g.
    // "tunnel 2: \"name\" is missing".
    if (!error.empty()) t.error = (t.name.empty() ? where : "") + (t.name.empty() ? ": " : "") + error;
    return t;
}

}  // namespace

// The static list is built on the first call, and the returned reference stays valid afterwards.
const std::vector<std::string_view>& SslTlsDocumentFields() {
    static const std::vector<std::string_view> fields = {
        "type", "remote_address", "remote_port", "local_endpoint", "remote_endpoint",
        "ca",   "public_key",     "private_key", "dh",             "adapter"};
    return fields;
}

const std::vector<std::string_view>& IpsecDocumentFields() {
    static const std::vector<std::string_view> fields = {"auth", "ip",      "remote_subnet", "ca_certificate", "mac",
                                                         "rekey", "network", "authmode",      "pfs",            "psk_file"};
    return fields;
}

TunnelDocument ParseTunnelDocument(std::string_view utf8) {
    struct TooDeep {};
    Json root;
    try {
        // The callback runs for each parse event. Throwing at depth 17 stops the parse before any
        // deeper value is built.
        root = Json::parse(utf8.begin(), utf8.end(), [](int depth, Json::parse_event_t, Json&) {
            if (depth > kDepthLimit) throw TooDeep{};
            return true;
        });
    } catch (const TooDeep&) {
        throw DocumentError("the document is nested deeper than a tunnel document is");
    } catch (const Json::exception& e) {
        throw DocumentError(std::string("not a JSON document: ") + e.what());
    }
    // Any top-level key other than "tunnels" refuses the whole document.
    if (!root.is_object()) throw DocumentError("the document must be a JSON object with a \"tunnels\" list");
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "tunnels") throw DocumentError("unknown field \"" + it.key() + "\" in the document");
    const auto tunnels = root.find("tunnels");
    if (tunnels == root.end() || !tunnels->is_array())
        throw DocumentError("the document must be a JSON object with a \"tunnels\" list");

    TunnelDocument doc;
    for (std::size_t i = 0; i < tunnels->size(); ++i) doc.tunnels.push_back(ReadEntry((*tunnels)[i], i));
    // A tunnel named twice would be made twice, the second over the first: both are
    // refused instead. SSL/TLS names are file names (case does not count); IPsec
    // names are matched exactly, as ipsec.conf is read.
    auto key = [](const DeclaredTunnel& t) {
        // SSL/TLS keys are lower-cased, so ssltls "Office_1" and "office_1" count as the same
        // tunnel. IPsec names must match exactly.
        const std::string cleaned = ssltls::CleanTunnelName(t.name);
        return t.kind + ":" + (t.kind == "ssltls" ? Lower(cleaned) : cleaned);
    };
    // All entries are counted first, so that every copy of a duplicate gets the error, not only
    // the later ones. Entries that already have an error are not counted.
    std::map<std::string, int> count;
    for (const DeclaredTunnel& t : doc.tunnels)
        if (t.error.empty()) ++count[key(t)];
    for (DeclaredTunnel& t : doc.tunnels)
        if (t.error.empty() && count[key(t)] > 1) t.error = "the document names this tunnel more than once";
    return doc;
}

}  // namespace vvc::apply
