#pragma once
// The document `varnook apply` reads: the tunnels a machine should hold, as JSON.
//
//   {"tunnels": [{"kind": "ssltls", "name": "Office_1", "type": "Client", ...},
//                {"kind": "ipsec", "name": "branch", "auth": "psk", ...}]}
//
// The field names are those of `varnook show --json`. Reading checks the shape only
// (known fields, their JSON types, kind and name given, no tunnel named twice); the
// values are checked when a tunnel is made. A fault of one tunnel stays with it, so
// the others can still be made; a document that is not such an object at all is
// refused whole.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vvc::apply {

// The whole document cannot be used: not JSON, not an object, no "tunnels" list.
struct DocumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DeclaredTunnel {
    std::string kind;  // "ssltls" or "ipsec" (as given; empty when missing or unknown)
    std::string name;  // as given, in the code page
    // The other fields, by their names, in the code page ("adapter": "true"/"false").
    std::map<std::string, std::string> values;
    std::string error;  // not empty: this entry cannot be made, and why

    bool has(const std::string& field) const { return values.count(field) != 0; }
    std::string value(const std::string& field) const {
        auto it = values.find(field);
        return it == values.end() ? std::string() : it->second;
    }
};

struct TunnelDocument {
    std::vector<DeclaredTunnel> tunnels;
};

// The fields an entry of each kind may hold, besides "kind" and "name".
const std::vector<std::string_view>& SslTlsDocumentFields();
const std::vector<std::string_view>& IpsecDocumentFields();

// Reads the document (UTF-8). Throws DocumentError for a document that cannot be
// used at all; never anything else, whatever the bytes.
TunnelDocument ParseTunnelDocument(std::string_view utf8);

}  // namespace vvc::apply
