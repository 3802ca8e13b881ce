// The client configuration file reader: any bytes are read without a fault, and
// what it reads obeys the file's rules.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/client_settings.h"
#include "common/text_lines.h"

using namespace vvc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto lines = SplitLines(bytes);
    const ClientSettings s = ParseClientSettings(lines);
    const auto form = PreselectedForm(lines);

    const bool header = !lines.empty() && PassesHeader(lines.front());
    if (s.headerPassed != header) std::abort();
    // A failing header reads nothing else.
    if (!header && (s.kind || s.singleLeft || s.singleTop || s.ovpnLeft || s.ovpnTop || s.ipsecLeft || s.ipsecTop || form))
        std::abort();
    // The kind and the pre-selected form come from the same last kind line.
    if (s.kind.has_value() != form.has_value()) std::abort();
    if (form) {
        const std::string_view expected = *form == ClientSettingsForm::SslTlsOnly ? kKindOpenVpn
                                          : *form == ClientSettingsForm::IpsecOnly ? kKindIpsec
                                                                                    : kKindBoth;
        if (*s.kind != expected) std::abort();
    }
    for (std::string_view line : lines) (void)ParsePosition(line);
    return 0;
}
