#pragma once
// The tunnel list of the main window: which entries it holds for each configured
// kind. SSL/TLS tunnels are the ".ovpn" files of the configuration directory,
// IPsec tunnels the connection start lines of ipsec.conf.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vvc {

// Kind suffixes of the entries of the "Both" list.
inline constexpr std::string_view kIpsecEntrySuffix = "   (IPsec)";     // three blanks
inline constexpr std::string_view kSslTlsEntrySuffix = "   (SSL/TLS)";  // three blanks
// selectedSuffix values: always the last 10 characters of a "Both" entry.
inline constexpr std::string_view kSelectedSslTls = " (SSL/TLS)";
inline constexpr std::string_view kSelectedIpsec = "   (IPsec)";

// The tunnel name a file name of the configuration directory stands for: the part
// before its first "." when the name contains ".ovpn" anywhere (case-sensitive).
std::optional<std::string> TunnelNameOfFile(std::string_view fileName);

// The SSL/TLS scan of `configDir` (ends with "\"): the tunnel names of its normal files,
// in the order the file system lists them. A missing folder gives none.
std::vector<std::string> SslTlsTunnelNames(const std::string& configDir);

// The IPsec connection names of the lines of ipsec.conf; nullopt when the file has
// fewer than two lines (then nothing is read and the list is not cleared).
std::optional<std::vector<std::string>> IpsecTunnelNames(const std::vector<std::string>& lines);

// Reads ipsec.conf of `clientDir`. A missing file counts as empty (no IPsec entries).
// Throws FileError when it exists but cannot be read.
std::optional<std::vector<std::string>> ReadIpsecTunnelNames(const std::string& clientDir);

// The list rebuilds, on the entries of the list box. ListIpsecTunnels leaves the list as
// it is when ipsec.conf gives no listing; ListBothKinds always rebuilds it whole.
// ListTunnels dispatches on the configured kind exactly ("OpenVPN", "IPsec", "Both");
// any other kind leaves the list as it is and returns false.
void ListSslTlsTunnels(std::vector<std::string>& list, const std::string& configDir);
void ListIpsecTunnels(std::vector<std::string>& list, const std::string& clientDir);
void ListBothKinds(std::vector<std::string>& list, const std::string& configDir, const std::string& clientDir);
bool ListTunnels(std::vector<std::string>& list, std::string_view kind, const std::string& configDir,
              const std::string& clientDir);

// The last `n` characters of a text (the whole text when shorter).
std::string RightChars(std::string_view text, std::size_t n);

}  // namespace vvc
