#pragma once
// Text files of the client: in the code page (on Windows the system's ANSI code
// page, converted from and to the program's text here); a line ends at CR LF or at a CR alone
// (a LF alone stays in the line); every line written ends with CR LF.
#include <string>
#include <string_view>
#include <vector>

namespace vvc {

// Splits file content into lines without their ends. "" gives no line; a last line
// without an end counts.
std::vector<std::string> SplitLines(std::string_view bytes);

// Lines joined, each followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Reads a whole text file into lines. Throws FileError when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);
// Like ReadLines, but a missing file gives no lines.
std::vector<std::string> ReadLinesIfExists(const std::string& path);

// Writes the file whole (temporary file + rename), every line ended by CR LF.
void WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines, bool ownerOnly = false);

// Appends lines, each ended by CR LF, creating the file when missing.
void AppendLines(const std::string& path, const std::vector<std::string>& lines, bool ownerOnly = false);

// True when the value fits the code page of the client's files (always on Linux,
// where the program's text is that code page; on Windows the machine's ANSI code page).
bool FitsInFiles(std::string_view value);
// Refuses (CodePageError) a value the client's files cannot hold, naming `what` and
// never the value (it may be a preshared key).
void RequireFitsInFiles(std::string_view value, std::string_view what);

// Refuses (CodePageError) a value holding a CR or LF: field values must never carry
// a line break into a file.
void RequireSingleLine(std::string_view value, std::string_view what);

}  // namespace vvc
