#pragma once
// Helpers for the archive tests: running the independent archive readers (unzip, 7z)
// and building fixture archives entry by entry.
//
// The readers are Linux programs. The Windows tests run under Wine, which lets a
// Windows program start a Linux one: there the readers run through /bin/sh on the
// Linux names of the files (Wine's own wine_get_unix_file_name), and their output and
// exit status come back through files, since Wine hands back neither.
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace vvc::test {

// One shell word, as it is.
inline std::string QuoteArg(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// A file for a Linux program: under Wine its Linux name.
inline std::string Quote(const std::filesystem::path& p) {
#ifdef _WIN32
    return QuoteArg(WineUnixPath(p));
#else
    return QuoteArg(p.string());
#endif
}
// Text is no file: QuoteArg (a string would become a path and, under Wine, a Linux file name).
std::string Quote(const std::string&) = delete;
std::string Quote(const char*) = delete;

// Runs a shell command; returns its exit status and fills `out` with its output.
inline int RunCommand(const std::string& command, std::string* out = nullptr) {
    std::string text;
#ifdef _WIN32
    const int status = RunUnixShell(command, &text);
    if (out) *out = text;
    return status;
#else
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    const int status = ::pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// A path as libzip takes it: UTF-8 on Windows, the bytes of the name elsewhere.
inline std::string ZipPath(const std::filesystem::path& p) {
#ifdef _WIN32
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
#else
    return p.string();
#endif
}

// Entry names of an archive as unzip lists them, in archive order.
inline std::vector<std::string> UnzipNames(const std::filesystem::path& zip) {
    std::string out;
    if (RunCommand("unzip -Z1 " + Quote(zip), &out) != 0) return {"<unzip failed: " + out + ">"};
    std::vector<std::string> names;
    std::size_t start = 0, end;
    while ((end = out.find('\n', start)) != std::string::npos) {
        names.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// One entry's content, as unzip extracts it.
inline std::string UnzipContent(const std::filesystem::path& zip, const std::string& entry) {
    std::string out;
    RunCommand("unzip -p " + Quote(zip) + " " + QuoteArg(entry), &out);
    return out;
}

// A fixture entry.
struct FixtureEntry {
    FixtureEntry(std::string n, std::string d = "") : name(std::move(n)), data(std::move(d)) {}
    std::string name;
    std::string data;
    std::uint8_t opsys = ZIP_OPSYS_UNIX;
    std::uint32_t attributes = 0100644u << 16;
    std::uint16_t encryption = ZIP_EM_NONE;
    std::string password;
    bool folder = false;
};

// Writes an archive holding exactly these entries (names as given, unchecked).
inline bool WriteFixture(const std::filesystem::path& path, const std::vector<FixtureEntry>& entries) {
    int error = 0;
    zip_t* za = zip_open(ZipPath(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) return false;
    for (const FixtureEntry& e : entries) {
        zip_int64_t i;
        if (e.folder) {
            i = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* s = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            i = zip_file_add(za, e.name.c_str(), s, ZIP_FL_ENC_RAW);
        }
        if (i < 0) {
            zip_discard(za);
            return false;
        }
        const auto index = static_cast<zip_uint64_t>(i);
        if (!e.folder) zip_file_set_external_attributes(za, index, 0, e.opsys, e.attributes);
        if (e.encryption != ZIP_EM_NONE) zip_file_set_encryption(za, index, e.encryption, e.password.c_str());
    }
    return zip_close(za) == 0;
}

}  // namespace vvc::test
