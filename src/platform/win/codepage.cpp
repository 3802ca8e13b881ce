// The code page is the system ANSI code page (Windows): the program's text is UTF-8
// (codepage.h); the client's text files are in the ANSI code page. Its single-byte
// table is read once from the system, for what still asks for it byte by byte.
#include <array>
#include <cstdio>
#include <unordered_map>

#include "platform/codepage.h"
#include "platform/errors.h"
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

namespace vvc::platform {

namespace {

// The code page the client's files are in: the machine's ANSI code page, as every
// program without a code page of its own uses it. A manifest's activeCodePage would
// make GetACP() answer UTF-8 for this process alone; the machine's own setting then
// says which it is (UTF-8 too where "UTF-8 for worldwide language support" is on).
UINT FilesCodePage() {
    static const UINT cp = [] {
        const UINT acp = GetACP();
        if (acp != CP_UTF8) return acp;
        wchar_t value[16] = {};
        DWORD size = sizeof value - sizeof(wchar_t);
        if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"ACP",
                         RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS) {
            const unsigned long machine = wcstoul(value, nullptr, 10);
            if (machine != 0 && IsValidCodePage(static_cast<UINT>(machine))) return static_cast<UINT>(machine);
        }
        return acp;
    }();
    return cp;
}

}  // namespace

std::string FileTextToProgram(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const UINT cp = FilesCodePage();
    const int n = MultiByteToWideChar(cp, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(cp, 0, bytes.data(), size, wide.data(), n);
    return win_detail::Narrow(wide);
}

std::string ProgramToFileText(std::string_view text) {
    if (text.empty()) return {};
    const std::wstring wide = win_detail::Widen(std::string(text));
    const UINT cp = FilesCodePage();
    // The UTF-8 code page ("UTF-8 for worldwide language support") holds everything and
    // takes neither the flag nor the question.
    const DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* lossyArg = cp == CP_UTF8 ? nullptr : &lossy;
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(cp, flags, wide.data(), size, nullptr, 0, nullptr, lossyArg);
    if (n > 0 && !lossy) {
        std::string out(static_cast<std::size_t>(n), '\0');
        WideCharToMultiByte(cp, flags, wide.data(), size, out.data(), n, nullptr, lossyArg);
        return out;
    }
    // Name the first character that has no place.
    std::size_t pos = 0;
    char32_t c = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        if (!detail::DecodeUtf8(text, pos, c)) break;
        const std::wstring one = win_detail::Widen(std::string(text.substr(at, pos - at)));
        BOOL bad = FALSE;
        WideCharToMultiByte(cp, flags, one.data(), static_cast<int>(one.size()), nullptr, 0, nullptr,
                            cp == CP_UTF8 ? nullptr : &bad);
        if (bad) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            throw CodePageError("The character \"" + std::string(text.substr(at, pos - at)) + "\" (" + code +
                                ") cannot be stored: the system code page has no place for it.");
        }
    }
    throw CodePageError("The text cannot be stored in the system code page.");
}

}  // namespace vvc::platform
