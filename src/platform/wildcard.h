#pragma once
// Wild card matching of names, without regard to case, as the system matches file
// names: "*" any run of characters, "?" any one character. Code page bytes.
// One matcher for the file listing and the zip library.
#include <string>
#include <string_view>

namespace vvc::platform {

bool HasWildcards(std::string_view pattern);
// The name folded to lower case (the code page's letters), for comparisons and sorting.
std::string FoldName(std::string_view name);
// Matches text folded by FoldName on both sides (callers that fold once and match often).
bool WildcardMatchFolded(std::string_view foldedPattern, std::string_view foldedName);
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The order file names are listed in, on every system: the order NTFS keeps them
// in, each character upper-cased and compared by its UTF-16 value ("my_vpn" after
// "myavpn", as '_' follows 'A'). Code page names; sort by (key, name) so names
// differing only in case still come in one order.
std::string NameOrderKey(std::string_view name);

}  // namespace vvc::platform
