#pragma once
// Wild card matching of names, without regard to case, as the system matches file
// names: "*" any run of characters, "?" any one character. Code page bytes.
#include <string>
#include <string_view>

namespace vvc::archive {

bool HasWildcards(std::string_view pattern);
bool WildcardMatch(std::string_view pattern, std::string_view name);
// The name folded to lower case (ASCII and the code page's Western letters), for
// comparisons and sorting.
std::string FoldName(std::string_view name);

}  // namespace vvc::archive
