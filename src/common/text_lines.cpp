/*
 * Reads and writes the client's text files as lines. On reading, the file's bytes are converted to
 * program text, then split at CR or CR LF. On writing, lines are joined with CR LF, converted
 * back, and either written atomically or appended. A conversion failure while writing becomes a
 * FileError naming the path. The Require checks throw CodePageError naming the field only.
 */
#include "common/text_lines.h"

#include <algorithm>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vvc {

std::vector<std::string> SplitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    // Files of tens of thousands of lines (ipsec.conf) are split at every read.
    lines.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r')) + 1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t i = bytes.find('\r', start);
        if (i == std::string_view::npos) break;
        lines.emplace_back(bytes.substr(start, i - start));
        start = i + 1;
        // A LF right after a CR belongs to that line end, so "a\r\n\nb" gives "a" and "\nb".
        if (start < bytes.size() && bytes[start] == '\n') ++start;
    }
    // Text after the last CR is a line; content ending at a CR adds none, so "a\r" gives only "a".
    if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    std::size_t size = 0;
    // Two extra bytes per line make room for its CR LF.
    for (const auto& line : lines) size += line.size() + 2;
    out.reserve(size);
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> ReadLines(const std::string& path) {
    return SplitLines(platform::FileTextToProgram(platform::ReadFileBytes(path)));
}

std::vector<std::string> ReadLinesIfExists(const std::string& path) {
    std::error_code ec;
    // An error while checking counts as missing, giving no lines rather than an exception.
    if (!std::filesystem::exists(platform::NativePath(path), ec)) return {};
    return ReadLines(path);
}

namespace {

// The lines in the file's own form; text it cannot hold fails the write, naming the file.
std::string FileBytes(const std::string& path, const std::vector<std::string>& lines) {
    try {
        return platform::ProgramToFileText(JoinLines(lines));
    } catch (const CodePageError& e) {
        throw FileError(path, e.what());
    }
}

}  // namespace

void WriteLinesAtomic(const std::string& path, const std::vector<std::string>& lines, bool ownerOnly) {
    platform::WriteFileAtomic(path, FileBytes(path, lines), ownerOnly);
}

void AppendLines(const std::string& path, const std::vector<std::string>& lines, bool ownerOnly) {
    platform::AppendFileBytes(path, FileBytes(path, lines), ownerOnly);
}

bool FitsInFiles(std::string_view value) {
    // The converted text is dropped; only whether conversion throws matters.
    try {
        (void)platform::ProgramToFileText(value);
        return true;
    } catch (const CodePageError&) {
        return false;
    }
}

void RequireFitsInFiles(std::string_view value, std::string_view what) {
    if (!FitsInFiles(value))
        throw CodePageError(std::string(what) + " holds a character that cannot be stored in the system code page.");
}

void RequireSingleLine(std::string_view value, std::string_view what) {
    if (value.find_first_of("\r\n") != std::string_view::npos)
        throw CodePageError(std::string(what) + " cannot hold a line break.");
}

}  // namespace vvc
