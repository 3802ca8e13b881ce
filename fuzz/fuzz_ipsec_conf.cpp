// The ipsec.conf reader and the section removal: any bytes are read without a
// fault, and the removal keeps every line outside the removed sections, in order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_lines.h"
#include "ipsec/ipsec_conf.h"
#include "ipsec/ipsec_listing.h"

using namespace vvc;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f'; }

bool TopLevel(const std::string& line) { return !line.empty() && !Blank(line.front()); }

bool Indented(const std::string& line) {
    return !line.empty() && Blank(line.front()) && line.find_first_not_of(" \t\n\v\f") != std::string::npos;
}

// A top-level line ends a section; a comment only when no indented line follows it
// before the next top-level line that is no comment (or the end).
bool EndsSection(const std::vector<std::string>& lines, std::size_t i) {
    if (!TopLevel(lines[i])) return false;
    if (lines[i].front() != '#') return true;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
        if (Indented(lines[j])) return false;
        if (TopLevel(lines[j]) && lines[j].front() != '#') return true;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto lines = SplitLines(bytes);
    // Lines read back as written.
    if (SplitLines(JoinLines(lines)) != lines) std::abort();

    // The section to remove: the name of the first start line, else a fixed one.
    std::string name = "x";
    for (const std::string& l : lines) {
        if (l.rfind("conn ", 0) == 0) {
            name = l.substr(5);
            break;
        }
    }
    (void)ipsec::ConnectionNames(lines);
    (void)ipsec::ReadSectionLines(lines, name);
    const std::string start = "conn " + name;

    const auto kept = ipsec::RemoveSectionLines(lines, name);
    // `kept` is `lines` less the lines of the sections: from a start line up to the
    // next line that ends a section.
    std::vector<std::string> expected;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == start) inSection = true;
        else if (EndsSection(lines, i)) inSection = false;
        if (!inSection) expected.push_back(lines[i]);
    }
    if (kept != expected) std::abort();
    if (ipsec::HasSectionLine(kept, name)) std::abort();
    // The rewrite of the file gives the same bytes as the line rule.
    if (ipsec::RemoveSectionBytes(bytes, name) != JoinLines(kept)) std::abort();
    return 0;
}
