#pragma once
// Which tunnels an ipsec.conf holds: one per start line. Shared by the main
// window's list and the IPsec editor's section search.
#include <string>
#include <string_view>
#include <vector>

namespace vvc::ipsec {

// clientDir + "\ipsec\ipsec.conf": the one spelling of the file's path, for the
// list and the IPsec core alike.
std::string IpsecConfPath(const std::string& clientDir);

// "conn " exactly (lower case, one blank, column 1) starts a connection section.
inline constexpr std::string_view kStartPrefix = "conn ";

// True when the line starts a section; *name then receives the text after "conn ".
bool IsStartLine(std::string_view line, std::string* name = nullptr);

// The names of every start line, in file order ("conn " alone gives "").
std::vector<std::string> ConnectionNames(const std::vector<std::string>& lines);

}  // namespace vvc::ipsec
