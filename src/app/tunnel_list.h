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
// SelectedSuffix values: always the last 10 characters of a "Both" entry.
inline constexpr std::string_view kSelectedSslTls = " (SSL/TLS)";
inline constexpr std::string_view kSelectedIpsec = "   (IPsec)";

// "<Frompath>\ipsec\ipsec.conf".
std::string IpsecConfPath(const std::string& Frompath);

// The tunnel name a file name of the configuration directory stands for: the part
// before its first "." when the name contains ".ovpn" anywhere (case-sensitive).
std::optional<std::string> TunnelNameOfFile(std::string_view fileName);

// The SSL/TLS scan of `path` (ends with "\"): the tunnel names of its normal files,
// in the order the file system lists them. A missing folder gives none.
std::vector<std::string> SslTlsTunnelNames(const std::string& path);

// The IPsec connection names of the lines of ipsec.conf; nullopt when the file has
// fewer than two lines (then nothing is read and the list is not cleared).
std::optional<std::vector<std::string>> IpsecTunnelNames(const std::vector<std::string>& lines);

// Reads ipsec.conf of `Frompath`. A missing file counts as empty (no IPsec entries).
// Throws FileError when it exists but cannot be read.
std::optional<std::vector<std::string>> ReadIpsecTunnelNames(const std::string& Frompath);

// The list rebuilds, on the entries of the list box. ListBoxIPsec leaves the list as
// it is when ipsec.conf gives no listing; ListBoxBoth always rebuilds it whole.
// Checkbtn dispatches on the configured kind exactly ("OpenVPN", "IPsec", "Both");
// any other kind leaves the list as it is and returns false.
void ListBoxOpenVPN(std::vector<std::string>& list, const std::string& path);
void ListBoxIPsec(std::vector<std::string>& list, const std::string& Frompath);
void ListBoxBoth(std::vector<std::string>& list, const std::string& path, const std::string& Frompath);
bool Checkbtn(std::vector<std::string>& list, std::string_view kind, const std::string& path,
              const std::string& Frompath);

// The last `n` characters of a text (the whole text when shorter).
std::string RightChars(std::string_view text, std::size_t n);

}  // namespace vvc
