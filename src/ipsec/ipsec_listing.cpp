/*
 * Finds tunnels in ipsec.conf lines: a line that begins with the start prefix starts a section,
 * and the rest of that line is its name.
 */
#include "ipsec/ipsec_listing.h"

namespace vvc::ipsec {

bool IsStartLine(std::string_view line, std::string* name) {
    if (!line.starts_with(kStartPrefix)) return false;
    if (name) *name = std::string(line.substr(kStartPrefix.size()));
    return true;
}

std::vector<std::string> ConnectionNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    // Reused for every line; only a start line overwrites it.
    std::string name;
    for (const auto& line : lines)
        if (IsStartLine(line, &name)) names.push_back(name);
    return names;
}

}  // namespace vvc::ipsec
