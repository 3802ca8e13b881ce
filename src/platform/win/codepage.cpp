// The code page is the system ANSI code page (Windows). Its table is read once from
// the system; the conversions themselves are shared with the other systems.
#include <array>
#include <unordered_map>

#include "platform/unicode.h"
#include "platform/win/win32.h"

namespace vvc::platform::detail {
namespace {

struct Table {
    std::array<char32_t, 256> toChar{};
    std::unordered_map<char32_t, unsigned char> toByte;

    Table() {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            wchar_t w = 0;
            // A byte the code page leaves undefined (or a lead byte of a double-byte
            // code page) keeps its own number, so every byte survives a round trip.
            char32_t c = static_cast<char32_t>(b);
            if (b != 0 && MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &w, 1) == 1 &&
                (w < 0xD800 || w > 0xDFFF))
                c = w;
            toChar[b] = c;
        }
        for (int b = 0; b < 256; ++b) toByte.emplace(toChar[b], static_cast<unsigned char>(b));
    }
};

const Table& SystemTable() {
    static const Table table;
    return table;
}

}  // namespace

char32_t CodePageByteToChar(unsigned char b) { return SystemTable().toChar[b]; }

int CharToCodePageByte(char32_t c) {
    const auto& map = SystemTable().toByte;
    const auto it = map.find(c);
    return it == map.end() ? -1 : it->second;
}

}  // namespace vvc::platform::detail
