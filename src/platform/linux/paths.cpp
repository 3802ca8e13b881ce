// Program paths mapped into the prefix (Linux).
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/linux/native.h"
#include "platform/unicode.h"

namespace fs = std::filesystem;

namespace vvc::platform {
namespace linux_detail {

std::string Reason(const std::string& what, int err) {
    // For example, Reason("Cannot change to the folder", ENOENT) gives "Cannot change to the
    // folder (No such file or directory)".
    return what + " (" + std::strerror(err) + ")";
}

bool NativeNameToCodePage(const std::string& utf8, std::string* out) {
    auto converted = Utf8ToCodePage(utf8);
    // On failure, *out is left untouched.
    if (!converted) return false;
    *out = std::move(*converted);
    return true;
}

namespace {

// Program paths may use either slash, so both split components.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Finds the entry of `dir` whose name equals `name` without regard to case; when
// several do, the first in byte order, so the answer is stable.
bool FindWithoutCase(const fs::path& dir, const std::string& name, std::string* found) {
    // The wanted name is folded once and each entry is folded as it is read. An unreadable folder,
    // or an error while iterating, ends the loop quietly, so the result is just false.
    const std::string wanted = detail::FoldUtf8(name);
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    bool any = false;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (detail::FoldUtf8(entry) != wanted) continue;
        // For example, "README" and "Readme" both match "readme". "README" sorts first in byte
        // order, so it is returned whatever the directory order.
        if (!any || entry < *found) *found = entry;
        any = true;
    }
    return any;
}

}  // namespace

fs::path MapProgramPath(const std::string& programPath, bool keepLastSpelling) {
    const std::string utf8 = CodePageToUtf8(programPath);
    // A path that is already a native absolute path is used as written, with no case lookup.
    if (!utf8.empty() && utf8[0] == '/') return fs::path(utf8);

    std::vector<std::string> parts;
    std::string current;
    // Runs of separators collapse and empty parts are dropped. For example, "C:\\\\a//b\\" becomes
    // ["C:", "a", "b"].
    for (char c : utf8) {
        if (IsSeparator(c)) {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));

    fs::path base;
    bool rooted = true;
    // Example: "c:foo\\bar" gives base Prefix()/drive_c and parts ["foo", "bar"]. The letter is
    // lowered, so "C:" and "c:" reach the same folder.
    if (!parts.empty() && parts[0].size() >= 2 && parts[0][1] == ':' &&
        std::isalpha(static_cast<unsigned char>(parts[0][0]))) {
        const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(parts[0][0])));
        base = Prefix() / (std::string("drive_") + drive);
        std::string rest = parts[0].substr(2);  // "C:name" names an entry of the drive's root
        if (rest.empty()) parts.erase(parts.begin());
        else parts[0] = rest;
    } else if (!utf8.empty() && IsSeparator(utf8[0])) {
        // A leading separator without a drive letter means the root of drive C.
        base = Prefix() / "drive_c";
    } else {
        // A relative path starts at the current folder, or at "." if that cannot be read. It is
        // not rooted, so ".." may climb out of it.
        std::error_code ec;
        base = fs::current_path(ec);
        if (ec) base = ".";
        rooted = false;
    }

    // "." and ".." are resolved on the text, as the system does; ".." never climbs
    // above a drive's root.
    std::vector<std::string> clean;
    for (auto& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            // Example: rooted "C:\\..\\a" drops the ".." and gives drive_c/a. Relative "..\\..\\a"
            // keeps both ".." so the path climbs from the current folder.
            if (!clean.empty() && clean.back() != "..") clean.pop_back();
            else if (!rooted) clean.push_back(part);
            continue;
        }
        clean.push_back(std::move(part));
    }

    fs::path result = base;
    bool lookUp = true;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const std::string& part = clean[i];
        const bool last = i + 1 == clean.size();
        // Once a part is missing even without regard to case, nothing below it can exist, so
        // lookUp stays false and the rest is appended as written. ".." parts, which only survive
        // in relative paths, are never looked up.
        if (lookUp && part != ".." && !(last && keepLastSpelling)) {
            std::error_code ec;
            // symlink_status lets a dangling link count as existing, so it is kept rather than
            // swapped for a case match. A status error reads as not existing and leads to the
            // search.
            if (!fs::exists(fs::symlink_status(result / part, ec))) {
                std::string found;
                if (FindWithoutCase(result, part, &found)) {
                    result /= found;
                    continue;
                }
                lookUp = false;
            }
        }
        result /= part;
    }
    return result;
}

}  // namespace linux_detail

fs::path Prefix() {
    // A non-empty VARNOOK_PREFIX wins. The cached absolute form is rebuilt whenever the variable's
    // text changes, and the mutex guards the three statics.
    if (const char* p = std::getenv("VARNOOK_PREFIX"); p && *p) {
        // A relative prefix is taken against the folder the program started in, the
        // first time it is seen: a test may change the current folder later.
        static std::mutex lock;
        static std::string seen;
        static fs::path absolute;
        const std::lock_guard<std::mutex> hold(lock);
        if (absolute.empty() || seen != p) {
            seen = p;
            absolute = fs::absolute(p);
        }
        return absolute;
    }
    // XDG_DATA_HOME is used only when it is an absolute path.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return fs::path(x) / "varnook-client";
    const char* home = std::getenv("HOME");
    // Without HOME, the password database entry for the user is tried, and after that "/".
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    return fs::path(home ? home : "/") / ".local" / "share" / "varnook-client";
}

fs::path NativePath(const std::string& programPath) {
    return linux_detail::MapProgramPath(programPath, false);
}

std::string CurrentDirectory() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) throw FileError(".", linux_detail::Reason("Cannot read the current folder", ec.value()));
    // The prefix is made weakly canonical so that it compares with current_path, which may already
    // be resolved. If this fails, the native folder is returned.
    const fs::path prefix = fs::weakly_canonical(Prefix(), ec);
    if (!ec) {
        const fs::path rel = cwd.lexically_relative(prefix);
        auto it = rel.begin();
        // A folder outside the prefix gives a relative path starting with "..", which cannot match
        // drive_<letter>. Unrelated paths give an empty path.
        if (!rel.empty() && it != rel.end()) {
            const std::string first = it->string();
            // Seven characters means "drive_" followed by exactly one letter, as built by
            // MapProgramPath.
            if (first.size() == 7 && first.rfind("drive_", 0) == 0 &&
                std::isalpha(static_cast<unsigned char>(first[6]))) {
                std::string out;
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(first[6])));
                out += ":";
                bool any = false;
                for (++it; it != rel.end(); ++it) {
                    if (it->empty()) continue;
                    out += "\\" + Utf8ToCodePageLossy(it->string());
                    any = true;
                }
                // The drive folder itself reads as "X:\\" rather than "X:".
                if (!any) out += "\\";
                return out;
            }
        }
    }
    // Outside the drive folders, the native path is returned, converted lossily to the code page.
    return Utf8ToCodePageLossy(cwd.string());
}

void SetCurrentDirectory(const std::string& programPath) {
    // The case-insensitive lookup applies, so a folder typed in the wrong case is still entered.
    const fs::path native = NativePath(programPath);
    if (::chdir(native.c_str()) != 0)
        throw FileError(programPath, linux_detail::Reason("Cannot change to the folder", errno));
}

fs::path ExecutableDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If /proc/self/exe cannot be read, the current folder is returned instead. The same ec is
    // reused for that call.
    if (ec) return fs::current_path(ec);
    return exe.parent_path();
}

}  // namespace vvc::platform
