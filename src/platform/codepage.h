#pragma once
// The program's text and the code page. On Linux every string of the program is in
// the code page (Windows-1252, one byte a character), as the files hold them. On
// Windows the program's text is UTF-8, so that a path or a registry string holds any
// character the system's wide interface gives (a Cyrillic user name on a Western
// machine, a Japanese folder name whose second byte is a backslash); the "code page"
// of the functions below is then the program's text, and only the contents of the
// client's text files are in the system's ANSI code page (FileTextToProgram,
// ProgramToFileText). Text crosses into UTF-8 at the edges (windows, native file
// names on Linux, the Linux registry file).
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

// The contents of a text file of the client (tunnel files, templates, ipsec.conf,
// the lists beside them) -> program text. These files stay in the form the client
// reads: the system's ANSI code page on Windows; the code page itself on Linux, so
// both are the same there. Total: a byte the code page leaves undefined becomes a
// character of its own.
std::string FileTextToProgram(std::string_view bytes);
// Program text -> the contents of such a file. Throws CodePageError naming the first
// character the file's code page cannot hold (a Cyrillic tunnel name on a Western
// Windows machine), before anything is written.
std::string ProgramToFileText(std::string_view text);

// UTF-8 <-> UTF-16LE (the registry file keeps strings as the registry stores them).
// Malformed UTF-8 becomes U+FFFD; UTF-16 with an odd size or a lone surrogate gives nullopt.
std::string Utf8ToUtf16le(std::string_view utf8);
std::optional<std::string> Utf16leToUtf8(std::string_view utf16le);

}  // namespace vvc::platform
