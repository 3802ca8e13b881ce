// varnook-reg: reads and writes the registry with a subset of the reg command's
// syntax, so the client's batch file stand-ins, people and tests can reach it.
//
//   varnook-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]
//   varnook-reg query KEY [/v NAME | /ve | /s]
//   varnook-reg delete KEY [/v NAME | /ve | /va] [/f]
//   varnook-reg import FILE          merges a .reg file (UTF-16 as regedit writes it, or UTF-8)
//   varnook-reg export KEY FILE [/y] writes KEY and all below it as regedit does
//   varnook-reg nativepath PATH      prints the native path of a program path
//
// Arguments and output are UTF-8; inside, text is in the code page, as the program
// holds it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/linux/reg_file.h"
#include "platform/paths.h"
#include "platform/registry.h"

using namespace vvc::platform;

namespace {

// Shared by every missing key or value, and by most failed opens and lookups below.
constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";

// Thrown to main, which prints the message to standard error and exits with 1; a message starting
// "ERROR: Invalid syntax" is followed by the usage text.
struct Failure {
    std::string message;
};

void Usage(std::ostream& out) {
    out << "Usage:\n"
           "  varnook-reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
           "  varnook-reg query KEY [/v NAME | /ve | /s]\n"
           "  varnook-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
           "  varnook-reg import FILE\n"
           "  varnook-reg export KEY FILE [/y]\n"
           "  varnook-reg nativepath PATH\n"
           "KEY begins with a root: HKLM, HKCU, HKU, HKCR (or its full name).\n"
           "TYPE: REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE.\n";
}

// Used to compare verbs, options, types and names without regard to case.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Fails with the original UTF-8 text in the message, so the user sees what they typed.
std::string ToCodePage(const std::string& utf8) {
    auto cp = Utf8ToCodePage(utf8);
    if (!cp) throw Failure{"ERROR: \"" + utf8 + "\" holds a character the system code page cannot store."};
    return *cp;
}

// valueName is empty (nullopt) when neither /v nor /ve was given, and "" for the default value.
// The separator default is the two characters backslash and zero, not a NUL byte.
struct Options {
    std::string verb;
    std::string key;
    std::optional<std::string> valueName;  // "" with /ve
    bool allValues = false;                // /va
    std::optional<std::string> type;
    std::optional<std::string> data;
    std::string separator = "\\0";
    bool force = false;
    bool recurse = false;  // query /s
};

// Accepts "/" or "-" and any case, so "/ve" and "-VE" both match "VE", while "/vx" matches nothing
// because the whole rest must be equal.
bool IsOption(const std::string& arg, const char* name) {
    return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') && Upper(arg.substr(1)) == name;
}

// argv[1] is the verb and argv[2] the key; every later word must be an option. A repeated /t or /d
// keeps its last value.
Options ParseArguments(int argc, char** argv) {
    Options o;
    if (argc < 3) throw Failure{"ERROR: Invalid syntax."};
    o.verb = Upper(argv[1]);
    o.key = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value, so a value such as "/x" is never read again as an option.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) throw Failure{"ERROR: Invalid syntax. " + a + " needs a value."};
            return argv[++i];
        };
        if (IsOption(a, "V")) {
            // /v and /ve exclude each other, and neither may be given twice.
            if (o.valueName) throw Failure{"ERROR: Invalid syntax. Name the value once."};
            o.valueName = next();
        } else if (IsOption(a, "VE")) {
            if (o.valueName) throw Failure{"ERROR: Invalid syntax. Name the value once."};
            o.valueName = "";
        } else if (IsOption(a, "VA")) {
            o.allValues = true;
        } else if (IsOption(a, "T")) {
            o.type = Upper(next());
        } else if (IsOption(a, "D")) {
            o.data = next();
        } else if (IsOption(a, "S") && o.verb == "QUERY") {
            o.recurse = true;
        } else if (IsOption(a, "S")) {
            o.separator = next();
            if (o.separator.empty()) throw Failure{"ERROR: Invalid syntax. The separator cannot be empty."};
        } else if (IsOption(a, "F")) {
            o.force = true;
        } else {
            throw Failure{"ERROR: Invalid syntax. Unknown option " + a + "."};
        }
    }
    return o;
}

// "HKLM\SOFTWARE\x" -> root and sub key (code page); `shown` is the key as reg prints it.
void SplitKey(const std::string& key, RegRoot* root, std::string* subKey, std::string* shown) {
    const std::size_t slash = key.find('\\');
    const std::string rootName = key.substr(0, slash);
    if (!ParseRegRoot(rootName, root)) throw Failure{"ERROR: Invalid key name \"" + key + "\"."};
    std::string rest = slash == std::string::npos ? "" : key.substr(slash + 1);
    while (!rest.empty() && rest.back() == '\\') rest.pop_back();
    *subKey = ToCodePage(rest);
    *shown = RegRootName(*root) + (rest.empty() ? "" : "\\" + rest);
}

// Decimal, or hex after "0x"; no sign is accepted, and "0x" alone fails because 'x' is not a
// digit. Overflow is refused before it happens: with max 0xFFFFFFFF, "4294967295" passes because
// 429496729 is not above (4294967295-5)/10, while "4294967296" fails.
bool ParseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t* out) {
    if (text.empty()) return false;
    std::uint64_t v = 0;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    for (std::size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        const std::uint64_t base = hex ? 16 : 10;
        if (v > (max - static_cast<std::uint64_t>(d)) / base) return false;
        v = v * base + static_cast<std::uint64_t>(d);
    }
    *out = v;
    return true;
}

// Exact match on the upper-case name; ParseArguments already upper-cases /t, so "reg_dword" works.
std::uint32_t TypeNumber(const std::string& name) {
    static const std::pair<const char*, std::uint32_t> kTypes[] = {
        {"REG_SZ", kRegSz},       {"REG_EXPAND_SZ", kRegExpandSz}, {"REG_MULTI_SZ", kRegMultiSz},
        {"REG_DWORD", kRegDword}, {"REG_QWORD", kRegQword},        {"REG_BINARY", kRegBinary},
        {"REG_NONE", kRegNone},
    };
    for (const auto& [n, t] : kTypes)
        if (name == n) return t;
    throw Failure{"ERROR: Invalid value type " + name + "."};
}

// A type with no name is printed in hex, so type 32 prints as "0x20".
std::string TypeName(std::uint32_t type) {
    switch (type) {
    case kRegSz: return "REG_SZ";
    case kRegExpandSz: return "REG_EXPAND_SZ";
    case kRegMultiSz: return "REG_MULTI_SZ";
    case kRegDword: return "REG_DWORD";
    case kRegQword: return "REG_QWORD";
    case kRegBinary: return "REG_BINARY";
    case kRegNone: return "REG_NONE";
    default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "0x%x", type);
        return buf;
    }
    }
}

// Turns the /d text into the bytes to store. Strings get the code page text plus one NUL. Multi
// strings are split at the separator: "a\0b" gives "a", NUL, "b", NUL, and a final NUL. Empty data
// gives two NULs. Numbers are little-endian, and anything else is read as hex pairs.
std::string Data(std::uint32_t type, const std::string& utf8Data, const std::string& separator) {
    std::string d;
    switch (type) {
    case kRegSz:
    case kRegExpandSz:
        return ToCodePage(utf8Data) + '\0';
    case kRegMultiSz: {
        const std::string text = ToCodePage(utf8Data);
        const std::string sep = ToCodePage(separator);
        std::size_t start = 0;
        while (!text.empty()) {
            const std::size_t at = text.find(sep, start);
            const std::string part = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
            // An empty part, as in "a\0\0b" or a trailing separator in "a\0", fails instead of
            // ending the list early.
            if (part.empty()) throw Failure{"ERROR: A REG_MULTI_SZ value cannot hold an empty string."};
            d += part + '\0';
            if (at == std::string::npos) break;
            start = at + sep.size();
        }
        return d + (d.empty() ? std::string(2, '\0') : std::string(1, '\0'));
    }
    case kRegDword:
    case kRegQword: {
        std::uint64_t v;
        const int bytes = type == kRegDword ? 4 : 8;
        if (!ParseUnsigned(utf8Data, type == kRegDword ? 0xFFFFFFFFull : ~0ull, &v))
            throw Failure{"ERROR: \"" + utf8Data + "\" is not a number for " + TypeName(type) + "."};
        // Little-endian: 258 as REG_DWORD is stored as 02 01 00 00.
        for (int i = 0; i < bytes; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
        return d;
    }
    default: {
        if (utf8Data.size() % 2) throw Failure{"ERROR: Binary data needs an even number of hex digits."};
        for (std::size_t i = 0; i < utf8Data.size(); i += 2) {
            std::uint64_t v;
            // The "0x" prefix makes ParseUnsigned read each pair as hex, so "0aFF" stores 0x0A
            // 0xFF; empty data stores no bytes.
            if (!ParseUnsigned("0x" + utf8Data.substr(i, 2), 0xFF, &v))
                throw Failure{"ERROR: \"" + utf8Data + "\" is not hex data."};
            d += static_cast<char>(v);
        }
        return d;
    }
    }
}

// How query prints data. For REG_SZ only one trailing NUL is dropped. For REG_MULTI_SZ all
// trailing NULs are dropped and inner ones are shown as "\0", mirroring Data's input.
std::string Shown(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    std::string s(data.begin(), data.end());
    char buf[32];
    switch (type) {
    case kRegSz:
    case kRegExpandSz:
        if (!s.empty() && s.back() == '\0') s.pop_back();
        return CodePageToUtf8(s);
    case kRegMultiSz: {
        while (!s.empty() && s.back() == '\0') s.pop_back();
        std::string out;
        for (char c : s) out += c == '\0' ? std::string("\\0") : std::string(1, c);
        return CodePageToUtf8(out);
    }
    case kRegDword:
    case kRegQword:
        // Read back little-endian only when the size fits the type, so 02 01 00 00 prints 0x102;
        // any other size falls through to hex bytes.
        if (data.size() == (type == kRegDword ? 4u : 8u)) {
            std::uint64_t v = 0;
            for (std::size_t i = data.size(); i-- > 0;) v = (v << 8) | data[i];
            std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
            return buf;
        }
        [[fallthrough]];
    default: {
        std::string out;
        for (auto b : data) {
            std::snprintf(buf, sizeof buf, "%02X", b);
            out += buf;
        }
        return out;
    }
    }
}

// Only an answer starting with y or Y confirms; an empty line or end of input counts as No, and
// the caller then cancels.
bool Confirm(const std::string& question) {
    std::cout << question << " (Yes/No)? " << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

// The default value, whose name is empty, is printed as "(Default)", as reg does.
void PrintValue(const RegValueEntry& v) {
    std::cout << "    " << (v.name.empty() ? "(Default)" : CodePageToUtf8(v.name)) << "    " << TypeName(v.type)
              << "    " << Shown(v.type, v.data) << "\n";
}

// Without /v or /ve only the key is created. With a value name the type defaults to REG_SZ and the
// data to empty.
int Add(const Options& o) {
    RegRoot root;
    std::string subKey, shown;
    SplitKey(o.key, &root, &subKey, &shown);
    if (subKey.empty()) throw Failure{"ERROR: Name a key below the root."};
    if (o.allValues) throw Failure{"ERROR: Invalid syntax. /va belongs to delete."};
    if (!o.valueName && (o.type || o.data)) throw Failure{"ERROR: Invalid syntax. Name the value with /v or /ve."};
    if (RegCreateKey(root, subKey) != kErrorSuccess) throw Failure{"ERROR: Cannot create the key " + shown + "."};
    if (o.valueName) {
        const std::string name = ToCodePage(*o.valueName);
        const std::uint32_t type = TypeNumber(o.type.value_or("REG_SZ"));
        const std::string data = Data(type, o.data.value_or(""), o.separator);
        RegKeyPtr key;
        if (RegOpenKey(root, subKey, kKeyRead | kKeyWrite, &key) != kErrorSuccess) throw Failure{kNotFound};
        std::uint32_t existingType;
        // The query with null buffers only tests whether the value exists; without /f an existing
        // value needs a Yes, and a No returns 1 and writes nothing.
        if (!o.force && RegQueryValue(*key, name, &existingType, nullptr, nullptr) == kErrorSuccess &&
            !Confirm("Value " + (name.empty() ? std::string("(Default)") : *o.valueName) + " exists, overwrite")) {
            std::cout << "The operation was cancelled.\n";
            return 1;
        }
        const long rc = RegSetValue(*key, name, type, reinterpret_cast<const std::uint8_t*>(data.data()),
                                    static_cast<std::uint32_t>(data.size()));
        if (rc == kErrorFileNotFound) throw Failure{kNotFound};
        if (rc != kErrorSuccess) throw Failure{"ERROR: Cannot write the value (error " + std::to_string(rc) + ")."};
    }
    std::cout << "The operation completed successfully.\n";
    return 0;
}

// The values of `subKey` and of every key below it, in the layout of reg query /s:
// each key's name, its values and a blank line; the key queried shows its name only
// when it holds values, the keys below it always.
void QueryTree(RegRoot root, const std::string& subKey, const std::string& shown, bool below) {
    std::vector<RegValueEntry> values;
    std::vector<std::string> subKeys;
    // The enumeration here doubles as the existence check: a missing key fails before any output.
    if (RegEnumerate(root, subKey, &values, &subKeys) != kErrorSuccess) return;  // removed meanwhile
    if (below || !values.empty()) {
        std::cout << shown << "\n";
        for (const auto& v : values) PrintValue(v);
        std::cout << "\n";
    }
    // In the order the system's registry lists subkeys: by name, without regard to case.
    std::stable_sort(subKeys.begin(), subKeys.end(),
                     [](const std::string& a, const std::string& b) { return Upper(a) < Upper(b); });
    // The child's path is joined with a backslash, except directly below a root, where the sub key
    // is empty.
    for (const auto& s : subKeys)
        QueryTree(root, subKey.empty() ? s : subKey + "\\" + s, shown + "\\" + CodePageToUtf8(s), true);
}

// Three layouts: with /s the whole tree, with /v or /ve one value, and otherwise the key's values
// followed by its direct subkeys.
int Query(const Options& o) {
    RegRoot root;
    std::string subKey, shown;
    SplitKey(o.key, &root, &subKey, &shown);
    std::vector<RegValueEntry> values;
    std::vector<std::string> subKeys;
    if (RegEnumerate(root, subKey, &values, &subKeys) != kErrorSuccess) throw Failure{kNotFound};
    if (o.recurse) {
        if (o.valueName) throw Failure{"ERROR: Invalid syntax. /s lists whole keys: it takes no /v or /ve."};
        std::cout << "\n";
        QueryTree(root, subKey, shown, false);
        return 0;
    }
    if (o.valueName) {
        const std::string name = ToCodePage(*o.valueName);
        RegKeyPtr key;
        if (RegOpenKey(root, subKey, kKeyRead, &key) != kErrorSuccess) throw Failure{kNotFound};
        std::uint32_t type = 0, size = 0;
        // Asked twice: first for the size, then for the data; the buffer is trimmed to the size
        // actually returned.
        if (RegQueryValue(*key, name, &type, nullptr, &size) != kErrorSuccess) throw Failure{kNotFound};
        std::vector<std::uint8_t> data(size);
        if (RegQueryValue(*key, name, &type, data.data(), &size) != kErrorSuccess) throw Failure{kNotFound};
        data.resize(size);
        std::cout << "\n" << shown << "\n";
        // The stored spelling of the name.
        RegValueEntry entry{name, type, data};
        for (const auto& v : values)
            if (Upper(v.name) == Upper(name)) entry.name = v.name;
        PrintValue(entry);
        std::cout << "\n";
        return 0;
    }
    std::cout << "\n" << shown << "\n";
    for (const auto& v : values) PrintValue(v);
    std::cout << "\n";
    // Direct subkeys are printed in the order RegEnumerate returns them, unsorted, unlike the /s
    // layout.
    for (const auto& s : subKeys) std::cout << shown << "\\" << CodePageToUtf8(s) << "\n";
    return 0;
}

// The first match decides: /v or /ve deletes one value, /va deletes every value of the key but
// leaves its subkeys, and otherwise the key and everything below it go.
int Delete(const Options& o) {
    RegRoot root;
    std::string subKey, shown;
    SplitKey(o.key, &root, &subKey, &shown);
    if (o.valueName) {
        const std::string name = ToCodePage(*o.valueName);
        if (!o.force && !Confirm("Delete the registry value " + (name.empty() ? std::string("(Default)") : *o.valueName))) {
            std::cout << "The operation was cancelled.\n";
            return 1;
        }
        if (RegDeleteValue(root, subKey, name) != kErrorSuccess) throw Failure{kNotFound};
    } else if (o.allValues) {
        std::vector<RegValueEntry> values;
        if (RegEnumerate(root, subKey, &values, nullptr) != kErrorSuccess) throw Failure{kNotFound};
        if (!o.force && !Confirm("Delete all values under the registry key " + shown)) {
            std::cout << "The operation was cancelled.\n";
            return 1;
        }
        for (const auto& v : values) RegDeleteValue(root, subKey, v.name);
    } else {
        // A whole root is refused even with /f.
        if (subKey.empty()) throw Failure{"ERROR: A root key cannot be deleted."};
        if (!o.force && !Confirm("Permanently delete the registry key " + shown)) {
            std::cout << "The operation was cancelled.\n";
            return 1;
        }
        if (RegDeleteTree(root, subKey) != kErrorSuccess) throw Failure{kNotFound};
    }
    std::cout << "The operation completed successfully.\n";
    return 0;
}

int Import(const std::string& file) {
    const std::string path = ToCodePage(file);
    std::string bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const vvc::FileError&) {
        // Any read error becomes the same message, in the wording reg uses.
        throw Failure{"ERROR: Error opening the file. There may be a disk or file system error."};
    }
    regfile::ImportIntoRegistry(bytes, file);
    std::cout << "The operation completed successfully.\n";
    return 0;
}

// The file as reg export and regedit write it: UTF-16LE with its mark, CR LF.
int Export(int argc, char** argv) {
    // Parses its own arguments: /y may stand anywhere, and exactly KEY and FILE must remain.
    bool overwrite = false;
    std::vector<std::string> positional;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (IsOption(a, "Y")) overwrite = true;
        else positional.push_back(a);
    }
    if (positional.size() != 2) throw Failure{"ERROR: Invalid syntax."};
    RegRoot root;
    std::string subKey, shown;
    SplitKey(positional[0], &root, &subKey, &shown);
    const std::optional<std::string> text = regfile::ExportFromRegistry(root, subKey);
    // The key is looked up before the file question, so a missing key never prompts.
    if (!text) throw Failure{kNotFound};
    const std::string path = ToCodePage(positional[1]);
    if (!overwrite && std::filesystem::exists(NativePath(path)) &&
        !Confirm("File " + positional[1] + " already exists. Overwrite")) {
        std::cout << "The operation was cancelled.\n";
        return 1;
    }
    std::string crlf;
    for (char c : *text) {
        // Each LF becomes CR LF before the text is encoded.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // "\xFF\xFE" is the UTF-16LE byte order mark.
    WriteFileAtomic(path, "\xFF\xFE" + Utf8ToUtf16le(crlf));
    std::cout << "The operation completed successfully.\n";
    return 0;
}

}  // namespace

// Help, nativepath, export and import are checked before ParseArguments, because they do not take
// the KEY-then-options form. The exit code is 0 on success and 1 on failure or cancel; nativepath
// is taken only with exactly one argument.
int main(int argc, char** argv) {
    try {
        if (argc >= 2 && (std::string(argv[1]) == "/?" || std::string(argv[1]) == "-h" ||
                          std::string(argv[1]) == "--help")) {
            Usage(std::cout);
            return 0;
        }
        if (argc == 3 && Upper(argv[1]) == "NATIVEPATH") {
            std::cout << NativePath(ToCodePage(argv[2])).string() << "\n";
            return 0;
        }
        if (argc >= 2 && Upper(argv[1]) == "EXPORT") return Export(argc, argv);
        if (argc >= 2 && Upper(argv[1]) == "IMPORT") {
            if (argc != 3) throw Failure{"ERROR: Invalid syntax."};
            return Import(argv[2]);
        }
        const Options o = ParseArguments(argc, argv);
        if (o.verb == "ADD") return Add(o);
        if (o.verb == "QUERY") return Query(o);
        if (o.verb == "DELETE") return Delete(o);
        throw Failure{"ERROR: Invalid syntax. Unknown operation " + std::string(argv[1]) + "."};
    } catch (const Failure& f) {
        std::cerr << f.message << "\n";
        if (f.message.rfind("ERROR: Invalid syntax", 0) == 0) Usage(std::cerr);
        return 1;
    } catch (const std::exception& e) {
        // Any other exception, such as one raised while importing, is printed with reg's "ERROR: "
        // prefix.
        std::cerr << "ERROR: " << e.what() << "\n";
        return 1;
    }
}
