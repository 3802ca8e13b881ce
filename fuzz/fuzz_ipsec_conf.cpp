// The ipsec.conf reader and the section removal: any bytes are read without a
// fault, and the removal keeps every line outside the removed sections, in order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text_lines.h"
#include "ipsec/ipsec_conf.h"
#include "ipsec/ipsec_listing.h"

using namespace vvc;

namespace {

bool TopLevel(const std::string& line) {
    return !line.empty() && line.front() != ' ' && line.front() != '\t' && line.front() != '\n' &&
           line.front() != '\v' && line.front() != '\f';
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
    // `kept` is `lines` less some lines, in order; a line is dropped only inside a
    // section: at its start line or after it with no top-level line in between.
    std::size_t k = 0;
    bool inSection = false;
    for (const std::string& line : lines) {
        if (line == start) inSection = true;
        else if (TopLevel(line)) inSection = false;
        const bool isKept = k < kept.size() && kept[k] == line;
        if (!inSection && !isKept) std::abort();  // a line outside the section was lost
        if (inSection && isKept && line == start) std::abort();
        if (isKept) ++k;
    }
    if (k != kept.size()) std::abort();
    if (ipsec::HasSectionLine(kept, name)) std::abort();
    // The rewrite of the file gives the same bytes as the line rule.
    if (ipsec::RemoveSectionBytes(bytes, name) != JoinLines(kept)) std::abort();
    return 0;
}
