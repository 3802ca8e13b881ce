#pragma once
// Small Unicode helpers shared by the platform services (not part of the program's
// interface): strict UTF-8 decoding and encoding, and the case folding used where
// names are found without regard to case (file names, registry names).
#include <string>
#include <string_view>

namespace vvc::platform::detail {

// The program's text: UTF-8 on Windows, where the system's wide interface and
// UTF-8 hold every name; the code page itself elsewhere (one byte a character).
// The "code page" functions of codepage.h then mean the program's text.
#ifdef _WIN32
inline constexpr bool kProgramTextIsUtf8 = true;
#else
inline constexpr bool kProgramTextIsUtf8 = false;
#endif

// Decodes one character at `pos`, advancing it. Returns false (pos unchanged) on
// malformed input: overlong forms, surrogates, values above U+10FFFF, truncation.
bool DecodeUtf8(std::string_view s, std::size_t& pos, char32_t& c);
void AppendUtf8(std::string& out, char32_t c);

// Simple case folding (to lower case) for the scripts a Western code page meets:
// ASCII, Latin-1, Latin Extended-A, basic Greek and Cyrillic.
char32_t FoldCase(char32_t c);
// The other way: the upper-case letter of a lower-case one, for the same scripts.
char32_t UpperCase(char32_t c);

// Folded form of UTF-8 text, for comparisons; malformed bytes are kept as they are.
std::string FoldUtf8(std::string_view utf8);

// Code page byte <-> character (the system's table).
char32_t CodePageByteToChar(unsigned char b);
// -1 when the code page has no byte for the character.
int CharToCodePageByte(char32_t c);

// Folded form of code page text, byte by byte.
std::string FoldCodePage(std::string_view bytes);

}  // namespace vvc::platform::detail
