/*
 * Builds the main window's tunnel list. SSL/TLS names come from the ".ovpn" file names in the
 * configuration directory, and IPsec names from the client folder's ipsec.conf through
 * ipsec::ConnectionNames. ListTunnels picks which of these fills the list by the configured kind.
 * The Both list tags each name with a kind suffix and lists IPsec entries first.
 */
#include "client/tunnel_list.h"

#include "client/client_settings.h"
#include "common/file_helpers.h"
#include "common/text_lines.h"
#include "ipsec/ipsec_listing.h"
#include "platform/files.h"

namespace vvc {

std::optional<std::string> TunnelNameOfFile(std::string_view fileName) {
    // Names are cut at the first dot: "home.ovpn" gives "home", "a.b.ovpn" gives "a", and
    // "x.ovpn.bak" still gives "x".
    if (fileName.find(".ovpn") == std::string_view::npos) return std::nullopt;
    return std::string(fileName.substr(0, fileName.find('.')));
}

std::vector<std::string> SslTlsTunnelNames(const std::string& configDir) {
    std::vector<std::string> names;
    // The pattern is configDir plus "*", so configDir must end with its separator for the scan to
    // list inside the folder.
    for (const auto& file : platform::ListNormalFiles(configDir + "*"))
        if (auto name = TunnelNameOfFile(file)) names.push_back(*name);
    return names;
}

std::optional<std::vector<std::string>> IpsecTunnelNames(const std::vector<std::string>& lines) {
    // With fewer than two lines the caller gets nullopt, the same as for a missing ipsec.conf.
    if (lines.size() < 2) return std::nullopt;
    return ipsec::ConnectionNames(lines);
}

std::optional<std::vector<std::string>> ReadIpsecTunnelNames(const std::string& clientDir) {
    const std::string file = ipsec::IpsecConfPath(clientDir);
    // A missing ipsec.conf is a client without IPsec tunnels yet, not an error.
    if (!SingleFileExists(file)) return std::nullopt;
    return IpsecTunnelNames(ReadLines(file));
}

void ListSslTlsTunnels(std::vector<std::string>& list, const std::string& configDir) {
    list.clear();
    for (auto& name : SslTlsTunnelNames(configDir)) list.push_back(std::move(name));
}

void ListIpsecTunnels(std::vector<std::string>& list, const std::string& clientDir) {
    auto names = ReadIpsecTunnelNames(clientDir);
    // Without a listing the previous entries stay as they are.
    if (!names) return;
    list.clear();
    for (auto& name : *names) list.push_back(std::move(name));
}

void ListBothKinds(std::vector<std::string>& list, const std::string& configDir, const std::string& clientDir) {
    // Rebuilt whole even when ipsec.conf gives no listing (a new installation):
    // otherwise every refresh appends the SSL/TLS entries once more.
    list.clear();
    if (auto names = ReadIpsecTunnelNames(clientDir)) {
        // "office" becomes "office   (IPsec)", with three blanks before the kind.
        for (const auto& name : *names) list.push_back(name + std::string(kIpsecEntrySuffix));
    }
    for (const auto& name : SslTlsTunnelNames(configDir)) list.push_back(name + std::string(kSslTlsEntrySuffix));
}

bool ListTunnels(std::vector<std::string>& list, std::string_view kind, const std::string& configDir,
              const std::string& clientDir) {
    // Kinds are compared exactly, so a differently cased kind falls through to false.
    if (kind == kKindOpenVpn) ListSslTlsTunnels(list, configDir);
    else if (kind == kKindIpsec) ListIpsecTunnels(list, clientDir);
    else if (kind == kKindBoth) ListBothKinds(list, configDir, clientDir);
    else return false;
    return true;
}

std::string RightChars(std::string_view text, std::size_t n) {
    // For "home   (SSL/TLS)" and n = 10 this gives " (SSL/TLS)", which is kSelectedSslTls.
    return std::string(text.size() <= n ? text : text.substr(text.size() - n));
}

}  // namespace vvc
