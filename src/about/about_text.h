#pragma once
// The texts of the About window.
#include <string>
#include <string_view>

namespace vvc {

inline constexpr std::string_view kProductTitle = "Varnook Velquist Client";

// "Version <major>.<minor>.<revision>", each a plain decimal number, from a version
// text such as "2.1.0" (missing parts count as 0).
std::string AboutVersionText(std::string_view version);
// The program's own version line (from the build's project version).
std::string AboutVersionText();

// The maker's notice: five lines joined by CR LF (rights holder, postal address,
// rights reserved, blank, trademarks).
std::string MakersNotice();

}  // namespace vvc
