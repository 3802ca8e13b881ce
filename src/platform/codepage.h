#pragma once
// The system's single-byte code page. Inside the program every string is in this
// code page (one byte a character), as the files and the registry's single-byte
// interface hold them; text crosses into UTF-8 only at the edges (windows, native
// file names on Linux, the Linux registry file).
#include <optional>
#include <string>
#include <string_view>

namespace vvc::platform {

// Code page bytes -> UTF-8. Total: every byte has a character.
std::string CodePageToUtf8(std::string_view bytes);

// UTF-8 -> code page bytes; nullopt when a character has no place in the code page
// (or the UTF-8 is malformed).
std::optional<std::string> Utf8ToCodePage(std::string_view utf8);

// The same, throwing CodePageError naming the first character that does not fit.
std::string Utf8ToCodePageOrThrow(std::string_view utf8);

// Code page bytes <-> UTF-16LE bytes, as the registry stores strings.
std::string CodePageToUtf16le(std::string_view bytes);
// Characters the code page cannot hold become '?', as the single-byte interface does.
std::string Utf16leToCodePage(std::string_view utf16le);

// UTF-8 -> code page where a lossless answer is impossible (names shown or listed):
// characters the code page cannot hold, and malformed bytes, become '?'.
std::string Utf8ToCodePageLossy(std::string_view utf8);

// UTF-8 <-> UTF-16LE (the registry file keeps strings as the registry stores them).
// Malformed UTF-8 becomes U+FFFD; UTF-16 with an odd size or a lone surrogate gives nullopt.
std::string Utf8ToUtf16le(std::string_view utf8);
std::optional<std::string> Utf16leToUtf8(std::string_view utf16le);

}  // namespace vvc::platform
