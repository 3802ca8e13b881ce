#include "platform/wildcard.h"

#include <array>

#include "platform/unicode.h"

namespace vvc::platform {

bool HasWildcards(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

std::string FoldName(std::string_view name) { return detail::FoldCodePage(name); }

namespace {

// The position after the character at `at`: one byte in the code page; in UTF-8 (the
// program's text on Windows) the byte and the continuation bytes after it.
std::size_t NextChar(std::string_view s, std::size_t at) {
    ++at;
    if constexpr (detail::kProgramTextIsUtf8)
        while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

bool WildcardMatchFolded(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-track point: linear in practice, never exponential.
    // '?' takes one character; bytes of the same text compare one by one.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            n = NextChar(name, n);
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = starN = NextChar(name, starN);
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

std::string NameOrderKey(std::string_view name) {
    if constexpr (detail::kProgramTextIsUtf8) {
        // UTF-16 units of the upper-case letters, high byte first.
        std::string key;
        key.reserve(name.size() * 2);
        auto unit = [&key](char32_t u) {
            key += static_cast<char>((u >> 8) & 0xFF);
            key += static_cast<char>(u & 0xFF);
        };
        std::size_t pos = 0;
        while (pos < name.size()) {
            char32_t c;
            if (!detail::DecodeUtf8(name, pos, c)) c = static_cast<unsigned char>(name[pos++]);
            c = detail::UpperCase(c);
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        return key;
    }
    // One table for the code page, made once: listings key every name they sort.
    static const auto upper = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[static_cast<std::size_t>(i)] =
                static_cast<char16_t>(detail::UpperCase(detail::CodePageByteToChar(static_cast<unsigned char>(i))));
        return t;
    }();
    // Two bytes per character, high first, so comparing keys byte by byte compares
    // the UTF-16 values (a code page byte is always one BMP character).
    std::string key;
    key.reserve(name.size() * 2);
    for (char ch : name) {
        const char16_t c = upper[static_cast<unsigned char>(ch)];
        key += static_cast<char>(c >> 8);
        key += static_cast<char>(c & 0xFF);
    }
    return key;
}

}  // namespace vvc::platform
