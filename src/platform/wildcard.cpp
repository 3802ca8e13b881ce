#include "platform/wildcard.h"

#include "platform/unicode.h"

namespace vvc::platform {

bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

std::string FoldName(std::string_view name) { return detail::FoldCodePage(name); }

bool WildcardMatchFolded(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-track point: linear in practice, never exponential.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    return WildcardMatchFolded(FoldName(pattern), FoldName(name));
}

}  // namespace vvc::platform
