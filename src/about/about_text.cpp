/*
 * Turns a version text into the About window's three-part version line and supplies the maker's
 * notice.
 */
#include "about/about_text.h"

#include <charconv>

#ifndef VVC_VERSION
#error "VVC_VERSION (the project version) must be defined by the build"
#endif

namespace vvc {

// Each pass reads one decimal part and skips past the next dot, stopping when no dot is left; a
// part without digits or out of range counts as 0. "2.x.5" gives 2, 0, 5, and "2.1" gives 2, 1, 0.
std::string AboutVersionText(std::string_view version) {
    unsigned long parts[3] = {0, 0, 0};
    for (auto& part : parts) {
        const char* end = version.data() + version.size();
        auto [ptr, ec] = std::from_chars(version.data(), end, part);
        if (ec != std::errc()) part = 0;
        version.remove_prefix(static_cast<std::size_t>(ptr - version.data()));
        const auto dot = version.find('.');
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return "Version " + std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string AboutVersionText() { return AboutVersionText(VVC_VERSION); }

std::string MakersNotice() {
    return "Copyright (c) Varnook Velquist Networks\r\n"
           "Velquistweg 14, 2513 VK Varnook\r\n"
           "All rights reserved.\r\n"
           "\r\n"
           "Varnook(R) is a registered trademark.";
}

}  // namespace vvc
