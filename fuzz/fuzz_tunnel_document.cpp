// The document `varnook apply` reads: any bytes give a document or a DocumentError,
// never another exception or a fault, and every entry it keeps is either usable
// (a known kind, its fields those of the kind) or says why not.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "apply/tunnel_document.h"

using namespace vvc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    apply::TunnelDocument doc;
    try {
        doc = apply::ParseTunnelDocument(text);
    } catch (const apply::DocumentError&) {
        return 0;
    }
    for (const apply::DeclaredTunnel& t : doc.tunnels) {
        if (!t.error.empty()) continue;
        if (t.kind != "ssltls" && t.kind != "ipsec") std::abort();
        const auto& allowed = t.kind == "ssltls" ? apply::SslTlsDocumentFields() : apply::IpsecDocumentFields();
        for (const auto& [field, value] : t.values)
            if (std::find(allowed.begin(), allowed.end(), field) == allowed.end()) std::abort();
    }
    return 0;
}
