// Windows-1252, by our own table so the result never depends on the C library's
// locale data. 0x80-0x9F hold the typographic characters; the five bytes the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control
// characters of the same number, so every byte survives a round trip.
#include "platform/codepage.h"
#include "platform/unicode.h"

namespace vvc::platform::detail {
namespace {

constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char32_t CodePageByteToChar(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80];
    return b;
}

int CharToCodePageByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

}  // namespace vvc::platform::detail

namespace vvc::platform {

// The program's text is the files' code page.
std::string FileTextToProgram(std::string_view bytes) { return std::string(bytes); }
std::string ProgramToFileText(std::string_view text) { return std::string(text); }

}  // namespace vvc::platform
