// Conversions between the code page, UTF-8 and UTF-16LE. The code page's own table
// (CodePageByteToChar / CharToCodePageByte) lives with each system's implementation.
#include "platform/codepage.h"

#include <array>
#include <cstdio>

#include "platform/errors.h"
#include "platform/unicode.h"

namespace vvc::platform {
namespace detail {

// Reads one character at pos. On success it sets c and moves pos past the character's bytes. On
// failure pos and c are left as they were. Overlong forms, values above 0x10FFFF and surrogates
// are refused. Example: C3 A9 gives b0 = 0xC3, so extra = 1 and value = 3; then (3 << 6) | 0x29 =
// 0xE9, which is at least min 0x80, so c = U+00E9 and pos advances by 2.
bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& c) {
    if (pos >= s.size()) return false;
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        c = b0;
        ++pos;
        return true;
    }
    int extra;
    char32_t value, min;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1; value = b0 & 0x1F; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2; value = b0 & 0x0F; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3; value = b0 & 0x07; min = 0x10000;
    } else {
        // A continuation byte (0x80–0xBF) or 0xF8–0xFF cannot start a character.
        return false;
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (pos + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return false;
        value = (value << 6) | (b & 0x3F);
    }
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    c = value;
    pos += extra + 1;
    return true;
}

// The size of c picks a length of 1 to 4 bytes, and c is not checked. Example: U+20AC is between
// 0x800 and 0x10000, so it becomes E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Lowers capitals in the blocks listed here; any other value comes back unchanged. Some blocks
// keep capitals a fixed distance below their small letters (+0x20, +0x50). Others alternate
// capital and small letter: c | 1 turns even into odd, and (c & 1) ? c + 1 moves odd to even.
// Example: 0x100 gives 0x101, and 0x139 gives 0x13A.
char32_t FoldCase(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c >= 0x100 && c <= 0x137) return c | 1;
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    // The one capital in this range whose small letter lies in the Latin-1 range.
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

// The reverse of FoldCase over the same blocks. A value that is already a capital comes back as it
// was. Example: 0x13A is even, so it gives 0x139; 0x139 is odd and stays.
char32_t UpperCase(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x101 && c <= 0x137) return (c & 1) ? c - 1 : c;
    if (c >= 0x13A && c <= 0x148) return (c & 1) ? c : c - 1;
    if (c >= 0x14B && c <= 0x177) return (c & 1) ? c - 1 : c;
    if (c >= 0x17A && c <= 0x17E) return (c & 1) ? c : c - 1;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return c;
}

// Folds every decodable character. A byte that does not decode is copied unchanged, one byte at a
// time, so the text after it is still folded.
std::string FoldUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c;
        if (DecodeUtf8(utf8, pos, c)) {
            AppendUtf8(out, FoldCase(c));
        } else {
            out += utf8[pos++];
        }
    }
    return out;
}

std::string FoldCodePage(std::string_view bytes) {
    // On UTF-8 builds the bytes are UTF-8 text, so the table below is never used.
    if constexpr (kProgramTextIsUtf8) return FoldUtf8(bytes);
    // One table for the code page, made once: listings fold every name they sort.
    static const auto table = [] {
        std::array<char, 256> t{};
        for (int i = 0; i < 256; ++i) {
            // Each byte goes to its character, then to the folded character, then back to a byte.
            // When the folded character has no byte in the code page (b < 0), the byte maps to
            // itself. Example: 0x41 maps to 0x61.
            const int b = CharToCodePageByte(FoldCase(CodePageByteToChar(static_cast<unsigned char>(i))));
            t[static_cast<std::size_t>(i)] = static_cast<char>(b >= 0 ? b : i);
        }
        return t;
    }();
    std::string out(bytes);
    for (char& ch : out) ch = table[static_cast<unsigned char>(ch)];
    return out;
}

}  // namespace detail

using namespace detail;

namespace {

// Program text as UTF-8 where it is UTF-8 itself: malformed bytes become U+FFFD
// (`replacement`), or end the conversion (nullopt when `replacement` is 0).
std::optional<std::string> CheckedUtf8(std::string_view utf8, char32_t replacement) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t at = pos;
        char32_t c;
        if (DecodeUtf8(utf8, pos, c)) {
            out.append(utf8.substr(at, pos - at));
            continue;
        }
        if (!replacement) return std::nullopt;
        ++pos;
        AppendUtf8(out, replacement);
    }
    return out;
}

}  // namespace

std::string CodePageToUtf8(std::string_view bytes) {
    // The replacement is nonzero, so CheckedUtf8 never gives nullopt here.
    if constexpr (kProgramTextIsUtf8) return *CheckedUtf8(bytes, 0xFFFD);
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) AppendUtf8(out, CodePageByteToChar(static_cast<unsigned char>(ch)));
    return out;
}

namespace {

// Converts, stopping at the first character that does not fit; returns its position
// in `bad` (npos when everything converted).
std::string ConvertUtf8(std::string_view utf8, std::size_t* bad, char32_t* badChar) {
    // out holds the converted text up to the failure. badChar is the raw lead byte when the UTF-8
    // is malformed, or the decoded character when the code page has no byte for it.
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    *bad = std::string_view::npos;
    while (pos < utf8.size()) {
        char32_t c;
        const std::size_t at = pos;
        if (!DecodeUtf8(utf8, pos, c)) {
            *bad = at;
            *badChar = static_cast<unsigned char>(utf8[at]);
            return out;
        }
        const int b = CharToCodePageByte(c);
        if (b < 0) {
            *bad = at;
            *badChar = c;
            return out;
        }
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace

std::optional<std::string> Utf8ToCodePage(std::string_view utf8) {
    // With UTF-8 program text, only the validity of the UTF-8 is checked.
    if constexpr (kProgramTextIsUtf8) return CheckedUtf8(utf8, 0);
    std::size_t bad;
    char32_t badChar;
    std::string out = ConvertUtf8(utf8, &bad, &badChar);
    if (bad != std::string_view::npos) return std::nullopt;
    return out;
}

std::string Utf8ToCodePageOrThrow(std::string_view utf8) {
    if constexpr (kProgramTextIsUtf8) {
        if (auto checked = CheckedUtf8(utf8, 0)) return *checked;
        throw CodePageError("The text is not valid UTF-8.");
    }
    std::size_t bad;
    char32_t badChar = 0;
    std::string out = ConvertUtf8(utf8, &bad, &badChar);
    if (bad == std::string_view::npos) return out;
    // Decodes again at the failure to tell the two causes apart. If the decoding succeeds there,
    // the character simply has no place in the code page. The message then quotes the character's
    // own bytes and its code, for example "U+0416"; a code above 0xFFFF prints five hex digits.
    std::size_t end = bad;
    char32_t c;
    std::string shown;
    if (DecodeUtf8(utf8, end, c)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        shown = "\"" + std::string(utf8.substr(bad, end - bad)) + "\" (" + code + ")";
        throw CodePageError("The character " + shown +
                            " cannot be stored: the system code page has no place for it.");
    }
    throw CodePageError("The text is not valid UTF-8.");
}

// Gives one '?' for each malformed byte and one for each character the code page lacks, so the
// conversion never fails.
std::string Utf8ToCodePageLossy(std::string_view utf8) {
    if constexpr (kProgramTextIsUtf8) return *CheckedUtf8(utf8, U'?');
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t c;
        if (!DecodeUtf8(utf8, pos, c)) {
            ++pos;
            out += '?';
            continue;
        }
        const int b = CharToCodePageByte(c);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// Each byte becomes one 16-bit unit, low byte first. Example: "A" becomes 41 00.
std::string CodePageToUtf16le(std::string_view bytes) {
    if constexpr (kProgramTextIsUtf8) return Utf8ToUtf16le(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const char32_t c = CodePageByteToChar(static_cast<unsigned char>(ch));  // always in the BMP
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
    }
    return out;
}

namespace {

// UTF-16LE units (a last odd byte ignored) -> UTF-8. A lone surrogate becomes
// `lone`, or fails the whole text when there is no stand-in.
std::optional<std::string> Utf16leUnitsToUtf8(std::string_view utf16le, std::optional<char32_t> lone) {
    // Joins a high surrogate followed by a low one into a single character. Example: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A high surrogate in the last unit, or one
    // followed by anything but a low surrogate, counts as lone.
    std::string out;
    const std::size_t units = utf16le.size() / 2;
    auto at = [&](std::size_t i) -> char32_t {
        return static_cast<unsigned char>(utf16le[2 * i]) | (static_cast<unsigned char>(utf16le[2 * i + 1]) << 8);
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t u = at(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && at(i + 1) >= 0xDC00 && at(i + 1) <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (at(i + 1) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (!lone) return std::nullopt;
            u = *lone;
        }
        AppendUtf8(out, u);
    }
    return out;
}

}  // namespace

std::string Utf16leToCodePage(std::string_view utf16le) {
    // A lone surrogate (which no name of a well-made file holds) becomes '?'.
    if constexpr (kProgramTextIsUtf8) return *Utf16leUnitsToUtf8(utf16le, U'?');
    std::string out;
    out.reserve(utf16le.size() / 2);
    const std::size_t units = utf16le.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = static_cast<unsigned char>(utf16le[2 * i]) |
                           (static_cast<unsigned char>(utf16le[2 * i + 1]) << 8);
        // A high surrogate followed by a low one uses up both units for a single '?'. A high
        // surrogate followed by anything else uses up only itself, and the next unit is converted
        // normally.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<unsigned char>(utf16le[2 * i + 2]) |
                                 (static_cast<unsigned char>(utf16le[2 * i + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) ++i;  // one character outside the BMP: one '?'
            out += '?';
            continue;
        }
        // A lone low surrogate, or a high surrogate in the last unit, is looked up like any other
        // unit.
        const int b = CharToCodePageByte(u);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

// Each malformed byte becomes one U+FFFD. Characters at or above 0x10000 become a surrogate pair.
// Example: U+1F600 becomes D83D DE00, stored as the bytes 3D D8 00 DE.
std::string Utf8ToUtf16le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    std::size_t pos = 0;
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    while (pos < utf8.size()) {
        char32_t c;
        if (!DecodeUtf8(utf8, pos, c)) {
            c = 0xFFFD;
            ++pos;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

std::optional<std::string> Utf16leToUtf8(std::string_view utf16le) {
    // An odd size is refused here. The shared helper would instead ignore the last byte.
    if (utf16le.size() % 2) return std::nullopt;
    return Utf16leUnitsToUtf8(utf16le, std::nullopt);
}

}  // namespace vvc::platform
