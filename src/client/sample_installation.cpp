#include "client/sample_installation.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace fs = std::filesystem;

namespace vvc {

namespace {

// The client configuration file belongs to the user's choice of tunnel kinds: the
// first start must find it missing, and a later laying must never replace it.
constexpr const char* kClientConfigurationFile = "Program Files/OpenVPN/bin/vnkcfg.dll";
// Placeholders that keep empty folders in the sources; not part of the installation.
constexpr const char* kFolderKeeper = ".gitkeep";

#ifdef _WIN32
// On Windows the installation is laid onto the machine itself: there is no prefix.
class PrefixOverride {
public:
    explicit PrefixOverride(const fs::path&) {}
};
#else
// The platform layer finds the prefix through VARNOOK_PREFIX; point it at the
// prefix being laid for as long as the laying runs.
class PrefixOverride {
public:
    explicit PrefixOverride(const fs::path& prefix) {
        if (const char* old = std::getenv("VARNOOK_PREFIX")) old_ = std::string(old);
        setenv("VARNOOK_PREFIX", prefix.c_str(), 1);
    }
    ~PrefixOverride() {
        if (old_) setenv("VARNOOK_PREFIX", old_->c_str(), 1);
        else unsetenv("VARNOOK_PREFIX");
    }
    PrefixOverride(const PrefixOverride&) = delete;
    PrefixOverride& operator=(const PrefixOverride&) = delete;

private:
    std::optional<std::string> old_;
};
#endif

bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string ReadNativeFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw FileError(file.string(), "Cannot read the file");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- Files ------------------------------------------------------------------

// "Program Files/OpenVPN/bin/x.bat" (native, relative to drive_c) -> "C:\Program Files\OpenVPN\bin\x.bat".
std::string ProgramPath(const fs::path& relative) {
    std::string path = "C:";
    for (const auto& part : relative) {
        path += '\\';
        path += platform::Utf8ToCodePageOrThrow(part.string());
    }
    return path;
}

bool IsClientConfigurationFile(const fs::path& relative) {
    return SameText(relative.generic_string(), kClientConfigurationFile);
}

// Copies a file that is missing at `target`, with the source's permissions (the
// batch file stand-ins keep their execute bit). The copy appears whole or not at all.
void CopyMissingFile(const fs::path& source, const fs::path& target) {
    const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".laying");
    std::error_code ec;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(temp, fs::status(source).permissions(), fs::perm_options::replace, ec);
    // A file that appeared meanwhile is the user's: keep it.
    if (!ec && !fs::exists(fs::symlink_status(target))) fs::rename(temp, target, ec);
    std::error_code ignored;
    fs::remove(temp, ignored);
    if (ec) throw FileError(target.string(), "Cannot lay the sample file (" + ec.message() + ")");
}

bool LayFiles(const fs::path& driveC) {
    bool laid = false;
    std::error_code ec;
    fs::recursive_directory_iterator it(driveC, ec), end;
    if (ec) throw FileError(driveC.string(), "Cannot read the sample installation (" + ec.message() + ")");
    for (; it != end; it.increment(ec)) {
        if (ec) throw FileError(driveC.string(), "Cannot read the sample installation (" + ec.message() + ")");
        const fs::path relative = it->path().lexically_relative(driveC);
        const bool isDirectory = it->is_directory();
        // A keeper's folder is laid as a folder of its own; the client configuration
        // file is never laid.
        if (!isDirectory && (relative.filename() == kFolderKeeper || IsClientConfigurationFile(relative)))
            continue;
        const fs::path target = platform::NativePath(ProgramPath(relative));
        if (isDirectory) {
            if (!fs::is_directory(target)) {
                fs::create_directories(target, ec);
                if (ec) throw FileError(target.string(), "Cannot create the folder (" + ec.message() + ")");
                laid = true;
            }
            continue;
        }
        if (!it->is_regular_file()) continue;
        if (fs::exists(fs::symlink_status(target))) continue;  // the user's file (or folder) stays
        CopyMissingFile(it->path(), target);
        laid = true;
    }
    return laid;
}

// ---- Registry -----------------------------------------------------------------

struct RegFileValue {
    std::string name;  // code page; "" is the default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegFileKey {
    platform::RegRoot root{};
    std::string subKey;  // code page
    std::vector<RegFileValue> values;
};

[[noreturn]] void BadLine(const fs::path& file, int number, const std::string& why) {
    throw RegistryFileError(file.string() + ", line " + std::to_string(number) + ": " + why);
}

// A quoted .reg string starting at text[pos] == '"'; returns the unescaped text
// and sets pos after the closing quote.
std::string QuotedString(const std::string& text, std::size_t& pos, const fs::path& file, int number) {
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\') {
            if (++pos >= text.size()) break;
            out += text[pos];
        } else {
            out += c;
        }
    }
    BadLine(file, number, "unterminated string");
}

// Reads the .reg file of the sample installation: keys, string values and dword
// values, in file order. Strings are UTF-8 in the file and code page in the result.
std::vector<RegFileKey> ReadRegFile(const fs::path& file) {
    std::istringstream in(ReadNativeFile(file));
    std::vector<RegFileKey> keys;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (line != "Windows Registry Editor Version 5.00") BadLine(file, number, "not a registry file");
            continue;
        }
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            if (line.back() != ']') BadLine(file, number, "key line without \"]\"");
            const std::string path = line.substr(1, line.size() - 2);
            const std::size_t slash = path.find('\\');
            RegFileKey key;
            if (!platform::ParseRegRoot(path.substr(0, slash), &key.root))
                BadLine(file, number, "unknown root key");
            key.subKey = slash == std::string::npos ? std::string() : platform::Utf8ToCodePageOrThrow(path.substr(slash + 1));
            keys.push_back(std::move(key));
            continue;
        }
        if (keys.empty()) BadLine(file, number, "value outside a key");
        RegFileValue value;
        std::size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            value.name = platform::Utf8ToCodePageOrThrow(QuotedString(line, pos, file, number));
        } else {
            BadLine(file, number, "unreadable line");
        }
        if (pos >= line.size() || line[pos] != '=') BadLine(file, number, "\"=\" expected");
        ++pos;
        if (pos < line.size() && line[pos] == '"') {
            std::string text = platform::Utf8ToCodePageOrThrow(QuotedString(line, pos, file, number));
            if (pos != line.size()) BadLine(file, number, "text after the string");
            value.type = platform::kRegSz;
            value.data.assign(text.begin(), text.end());
            value.data.push_back(0);  // REG_SZ data carries its terminating NUL
        } else if (line.compare(pos, 6, "dword:") == 0 && line.size() == pos + 14) {
            const std::string digits = line.substr(pos + 6);
            if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                BadLine(file, number, "bad dword");
            const auto v = static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16));
            value.type = platform::kRegDword;
            for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        } else {
            BadLine(file, number, "unsupported value");
        }
        keys.back().values.push_back(std::move(value));
    }
    return keys;
}

bool ValueExists(platform::RegRoot root, const std::string& subKey, const std::string& name) {
    platform::RegKeyPtr key;
    if (platform::RegOpenKey(root, subKey, platform::kKeyRead, &key) != platform::kErrorSuccess) return false;
    std::uint32_t type = 0, size = 0;
    const long result = platform::RegQueryValue(*key, name, &type, nullptr, &size);
    platform::RegCloseKey(key);
    return result == platform::kErrorSuccess || result == platform::kErrorMoreData;
}

std::string KeyName(const RegFileKey& key) {
    return platform::RegRootName(key.root) + (key.subKey.empty() ? "" : "\\" + key.subKey);
}

bool LayRegistry(const fs::path& regFile) {
    bool laid = false;
    for (const RegFileKey& key : ReadRegFile(regFile)) {
        platform::RegKeyPtr open;
        if (platform::RegOpenKey(key.root, key.subKey, platform::kKeyRead, &open) == platform::kErrorSuccess) {
            platform::RegCloseKey(open);
        } else {
            if (platform::RegCreateKey(key.root, key.subKey) != platform::kErrorSuccess)
                throw FileError(KeyName(key), "Cannot create the registry key");
            laid = true;
        }
        for (const RegFileValue& value : key.values) {
            if (ValueExists(key.root, key.subKey, value.name)) continue;  // the user's value stays
            platform::RegKeyPtr writable;
            long result = platform::RegOpenKey(key.root, key.subKey, platform::kKeyWrite, &writable);
            if (result == platform::kErrorSuccess) {
                result = platform::RegSetValue(*writable, value.name, value.type, value.data.data(),
                                               static_cast<std::uint32_t>(value.data.size()));
                platform::RegCloseKey(writable);
            }
            if (result != platform::kErrorSuccess)
                throw FileError(KeyName(key), "Cannot write the registry value \"" + value.name + "\"");
            laid = true;
        }
    }
    return laid;
}

}  // namespace

bool LaySampleInstallation(const fs::path& prefix, const fs::path& sampleDir) {
    const fs::path driveC = sampleDir / "drive_c";
    const fs::path regFile = sampleDir / "registry.reg";
    if (!fs::is_directory(driveC) || !fs::is_regular_file(regFile))
        throw FileError(sampleDir.string(), "The files of the sample client installation are missing");

#ifndef _WIN32
    std::error_code ec;
    fs::create_directories(prefix / "drive_c", ec);
    if (ec) throw FileError((prefix / "drive_c").string(), "Cannot create the prefix (" + ec.message() + ")");
#endif

    PrefixOverride useIt(prefix);
    // Files first: the registry file is what marks a prefix as laid, so a laying
    // that fails half-way is done again at the next start.
    const bool files = LayFiles(driveC);
    const bool values = LayRegistry(regFile);
    return files || values;
}

fs::path SampleInstallationDir() {
    if (const char* dir = std::getenv("VARNOOK_SAMPLE_DIR"); dir && *dir) return fs::path(dir);
    std::error_code ec;
    const fs::path beside = platform::ExecutableDirectory() / "client";
    if (fs::is_directory(beside / "drive_c", ec)) return beside;
#ifdef VVC_SAMPLE_DIR
    return fs::path(VVC_SAMPLE_DIR);
#else
    return beside;
#endif
}

}  // namespace vvc
