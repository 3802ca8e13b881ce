// Reading and writing the .reg export syntax.
#include "platform/linux/reg_file.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/unicode.h"

namespace vvc::platform::regfile {
namespace {

// Every key and value name comparison goes through folding, so case never matters in lookups.
std::string Fold(const std::string& s) { return detail::FoldUtf8(s); }

// Only backslashes separate, and empty components are dropped. For example, "HKCU\\\\A\\" gives
// ["HKCU", "A"], so spare backslashes never change which key is meant.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Joins the first count parts. A count of 0 gives the empty string.
std::string Join(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

// True when `path` is `key` or lies below it (both folded).
bool Within(const std::string& foldedPath, const std::string& foldedKey) {
    // The separator check keeps sibling prefixes apart. For example, "hkcu\\a\\b" lies within
    // "hkcu\\a", but "hkcu\\ab" does not.
    return foldedPath == foldedKey ||
           (foldedPath.size() > foldedKey.size() && foldedPath.compare(0, foldedKey.size(), foldedKey) == 0 &&
            foldedPath[foldedKey.size()] == '\\');
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const Key* Registry::Find(const std::string& path) const {
    const auto parts = Components(path);
    // The path is normalised through Components and Join before folding. Each stored path is
    // folded on every call, and the first match in stored order is returned.
    const std::string f = Fold(Join(parts, parts.size()));
    for (const auto& k : keys)
        if (Fold(k.path) == f) return &k;
    return nullptr;
}

Key* Registry::Find(const std::string& path) {
    return const_cast<Key*>(static_cast<const Registry*>(this)->Find(path));
}

bool Registry::Exists(const std::string& path) const {
    const auto parts = Components(path);
    // A root or an empty path always exists. Any other key exists when it is stored or when some
    // stored key lies below it, so levels that are only implied still count.
    if (parts.size() <= 1) return true;  // a root
    const std::string f = Fold(Join(parts, parts.size()));
    for (const auto& k : keys)
        if (Within(Fold(k.path), f)) return true;
    return false;
}

Key& Registry::Create(const std::string& path) {
    const auto parts = Components(path);
    Key* key = nullptr;
    std::string parentSpelt;
    // Walks the prefixes from the shortest. Example: keys hold "HKCU\\Soft\\X" and
    // Create("hkcu\\soft\\y") is called. At n=1 "HKCU" is spelt from the stored key and skipped.
    // At n=2 "HKCU\\Soft" is not stored, so it is inserted after index 0. At n=3 "HKCU\\Soft\\y"
    // goes after index 1.
    for (std::size_t n = 1; n <= parts.size(); ++n) {
        const std::string wanted = Join(parts, n);
        const std::string folded = Fold(wanted);
        if (Key* k = Find(wanted)) {
            key = k;
            parentSpelt = k->path;
            continue;
        }
        // A key that exists above a stored key keeps the case stored there; a new
        // one takes its parent's spelling and its own.
        std::string spelt = n == 1 ? parts[0] : parentSpelt + "\\" + parts[n - 1];
        for (const auto& k : keys)
            if (Within(Fold(k.path), folded)) {
                spelt = Join(Components(k.path), n);
                break;
            }
        parentSpelt = spelt;
        // A one-component path is the only case in which a root is stored here; it then goes to
        // the end.
        if (n == 1 && parts.size() > 1) continue;  // roots are not stored
        // Placed after the last key of its parent's tree, so the file stays grouped.
        const std::string parentFolded = Fold(Join(parts, n - 1));
        std::size_t insertAt = keys.size();
        if (n > 1) {
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (Within(Fold(keys[i].path), parentFolded)) insertAt = i + 1;
        }
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(insertAt), Key{spelt, {}});
        // The insert may reallocate, so the returned reference stays valid only until keys next
        // changes size.
        key = &keys[insertAt];
    }
    return *key;
}

bool Registry::RemoveTree(const std::string& path) {
    // Removes the stored key and every key below it. For a root, that is its whole tree.
    if (!Exists(path)) return false;
    const auto parts = Components(path);
    const std::string f = Fold(Join(parts, parts.size()));
    std::erase_if(keys, [&](const Key& k) { return Within(Fold(k.path), f); });
    return true;
}

std::vector<std::string> Registry::Children(const std::string& path) const {
    const auto parts = Components(path);
    const std::string f = Fold(Join(parts, parts.size()));
    std::vector<std::string> out, folded;
    for (const auto& k : keys) {
        const auto kp = Components(k.path);
        // Only stored keys deeper than path and within it contribute their next component. The
        // names come out in stored order, spelt as the first key that shows them, each once
        // regardless of case.
        if (kp.size() <= parts.size() || !Within(Fold(k.path), f)) continue;
        const std::string child = kp[parts.size()];
        const std::string cf = Fold(child);
        bool seen = false;
        for (const auto& x : folded) seen = seen || x == cf;
        if (seen) continue;
        folded.push_back(cf);
        out.push_back(child);
    }
    return out;
}

const Value* Registry::FindValue(const Key& key, const std::string& name) {
    const std::string f = Fold(name);
    // Folded names are compared, and the first match wins.
    for (const auto& v : key.values)
        if (Fold(v.name) == f) return &v;
    return nullptr;
}

Value* Registry::FindValue(Key& key, const std::string& name) {
    return const_cast<Value*>(FindValue(static_cast<const Key&>(key), name));
}

void Registry::SetValue(Key& key, Value value) {
    if (Value* v = FindValue(key, value.name)) {
        // An existing value is replaced in place, so its position and its stored name's case stay
        // the same.
        v->type = value.type;  // the stored name keeps its case, as the system does
        v->data = std::move(value.data);
    } else {
        key.values.push_back(std::move(value));
    }
}

bool Registry::RemoveValue(Key& key, const std::string& name) {
    const std::string f = Fold(name);
    const auto before = key.values.size();
    // Every value whose folded name matches is removed. The return is true when at least one went.
    std::erase_if(key.values, [&](const Value& v) { return Fold(v.name) == f; });
    return key.values.size() != before;
}

// ---- reading ----

namespace {

class Parser {
public:
    Parser(const std::string& fileName) : fileName_(fileName) {}

    [[noreturn]] void Fail(std::size_t line, const std::string& problem) const {
        throw RegistryFileError(fileName_ + ", line " + std::to_string(line) + ": " + problem);
    }

    // A quoted string at s[pos] ('"'); returns the text, pos after the closing quote.
    std::string Quoted(const std::string& s, std::size_t& pos, std::size_t line) const {
        std::string out;
        ++pos;
        while (pos < s.size()) {
            const char c = s[pos];
            if (c == '"') {
                ++pos;
                return out;
            }
            if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) {
                out += s[pos + 1];
                pos += 2;
                continue;
            }
            out += c;
            ++pos;
        }
        // Reached only when the line ends inside the quotes.
        Fail(line, "a quoted text has no closing quote");
    }

    std::string HexList(const std::string& s, std::size_t line) const {
        std::string out;
        // Items are one or two hex digits separated by commas, with spaces allowed around them.
        // For example, " 01, ff,a" gives the bytes 01 ff 0a. A trailing comma ends the list, but
        // "01,,02" fails.
        const std::string body = Trim(s);
        if (body.empty()) return out;
        std::size_t pos = 0;
        while (true) {
            std::size_t comma = body.find(',', pos);
            const std::string item = Trim(std::string_view(body).substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
            if (item.empty()) {
                if (comma == std::string::npos) break;  // a trailing comma
                Fail(line, "a hex byte is missing");
            }
            if (item.size() > 2 || HexDigit(item[0]) < 0 || (item.size() == 2 && HexDigit(item[1]) < 0))
                Fail(line, "\"" + item + "\" is not a hex byte");
            int v = HexDigit(item[0]);
            if (item.size() == 2) v = v * 16 + HexDigit(item[1]);
            out += static_cast<char>(v);
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        return out;
    }

    // Applies the file to `reg`: keys and values added, "[-KEY]" and "name"=- removed.
    void Run(std::string_view bytes, Registry& reg) {
        std::string text;
        // A leading FF FE marks UTF-16LE. Anything else is taken as UTF-8, with a UTF-8 byte order
        // mark dropped.
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
            static_cast<unsigned char>(bytes[1]) == 0xFE) {
            // An export straight from a Windows machine: UTF-16LE.
            auto utf8 = Utf16leToUtf8(bytes.substr(2));
            if (!utf8) Fail(1, "the file is not valid UTF-16 text");
            text = *utf8;
        } else {
            text = std::string(bytes);
            if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        }

        std::vector<std::string> lines;
        {
            std::size_t start = 0;
            // The <= keeps a last empty line after a final newline. The carriage return of CRLF
            // files is removed from each line.
            while (start <= text.size()) {
                std::size_t nl = text.find('\n', start);
                std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(std::move(line));
                if (nl == std::string::npos) break;
                start = nl + 1;
            }
        }

        bool headerSeen = false;
        bool inKey = false;       // a key section is open
        std::string keyPath;      // its path (empty after a "[-...]" section)
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t lineNo = i + 1;
            std::string line = Trim(lines[i]);
            if (line.empty()) continue;
            if (!headerSeen) {
                // Blank lines may come before the header, but the first non-blank line must equal
                // the header exactly, after trimming.
                if (line != kHeader) Fail(lineNo, "the file does not begin with \"" + std::string(kHeader) + "\"");
                headerSeen = true;
                continue;
            }
            // Comment lines are only recognised after the header.
            if (line[0] == ';') continue;
            if (line[0] == '[') {
                if (line.back() != ']') Fail(lineNo, "a key line does not end with \"]\"");
                std::string inner = line.substr(1, line.size() - 2);
                const bool remove = !inner.empty() && inner[0] == '-';
                if (remove) inner.erase(0, 1);
                const auto parts = Components(inner);
                RegRoot root;
                // The root is parsed and renamed through RegRootName, so every stored path uses
                // one spelling of each root, whatever the file wrote.
                if (parts.empty() || !ParseRegRoot(parts[0], &root)) Fail(lineNo, "unknown root key in \"" + line + "\"");
                std::vector<std::string> named = parts;
                named[0] = RegRootName(root);
                const std::string path = Join(named, named.size());
                // inKey is set for removal sections too, so their value lines are still checked
                // for syntax but then dropped.
                inKey = true;
                if (remove) {
                    reg.RemoveTree(path);
                    keyPath.clear();
                } else {
                    if (named.size() == 1) {
                        // A root's own values are kept under a stored root entry.
                        if (!reg.Find(path)) reg.keys.push_back(Key{path, {}});
                    } else {
                        reg.Create(path);
                    }
                    keyPath = path;
                }
                continue;
            }
            // Inside a section, every remaining line must start with a quote or @.
            if (line[0] != '"' && line[0] != '@') Fail(lineNo, "unreadable line");
            // Hex data may continue on the next lines, each ending with "\".
            while (!line.empty() && line.back() == '\\' && i + 1 < lines.size()) {
                line.pop_back();
                line += Trim(lines[++i]);
            }
            if (!inKey) Fail(lineNo, "a value before the first key");
            std::size_t pos = 0;
            std::string name;
            // @ is the default value and keeps an empty name.
            if (line[0] == '@') {
                pos = 1;
            } else {
                name = Quoted(line, pos, lineNo);
            }
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
            if (pos >= line.size() || line[pos] != '=') Fail(lineNo, "\"=\" is missing after the value name");
            ++pos;
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
            const std::string rest = line.substr(pos);

            Value value;
            value.name = name;
            bool remove = false;
            if (!rest.empty() && rest[0] == '"') {
                std::size_t p = 0;
                const std::string textValue = Quoted(rest, p, lineNo);
                if (!Trim(std::string_view(rest).substr(p)).empty()) Fail(lineNo, "text after the closing quote");
                value.type = kRegSz;
                // Text is stored as UTF-16LE followed by two zero bytes as the terminator.
                value.data = Utf8ToUtf16le(textValue) + std::string(2, '\0');
            } else if (rest == "-") {
                remove = true;
            } else if (rest.rfind("dword:", 0) == 0) {
                // At most 8 digits, so the value cannot overflow. For example, "dword:0000012c"
                // gives 300, stored little-endian as 2c 01 00 00.
                const std::string digits = Trim(std::string_view(rest).substr(6));
                if (digits.empty() || digits.size() > 8) Fail(lineNo, "a dword needs 1 to 8 hex digits");
                std::uint32_t v = 0;
                for (char c : digits) {
                    if (HexDigit(c) < 0) Fail(lineNo, "\"" + digits + "\" is not a hex dword");
                    v = v * 16 + static_cast<std::uint32_t>(HexDigit(c));
                }
                value.type = kRegDword;
                for (int b = 0; b < 4; ++b) value.data += static_cast<char>((v >> (8 * b)) & 0xFF);
            } else if (rest.rfind("hex", 0) == 0) {
                // "hex:" means binary, while "hex(<hex digits>):" takes its type from those
                // digits. For example, "hex(1a):" gives type 26.
                std::size_t p = 3;
                value.type = kRegBinary;
                if (p < rest.size() && rest[p] == '(') {
                    const std::size_t close = rest.find(')', p);
                    // close == p + 1 is the empty "hex()". More than 8 digits could overflow the
                    // 32-bit type.
                    if (close == std::string::npos || close == p + 1 || close - p - 1 > 8)
                        Fail(lineNo, "unreadable value type in \"" + rest.substr(0, 12) + "\"");
                    std::uint32_t t = 0;
                    for (std::size_t k = p + 1; k < close; ++k) {
                        if (HexDigit(rest[k]) < 0) Fail(lineNo, "unreadable value type");
                        t = t * 16 + static_cast<std::uint32_t>(HexDigit(rest[k]));
                    }
                    value.type = t;
                    p = close + 1;
                }
                if (p >= rest.size() || rest[p] != ':') Fail(lineNo, "\":\" is missing after the value type");
                value.data = HexList(rest.substr(p + 1), lineNo);
            } else {
                Fail(lineNo, "unreadable value data");
            }
            // Value lines under a removed key are parsed but discarded.
            if (keyPath.empty()) continue;  // values of a removed key
            // keyPath was stored or created when its section opened, so Find does not miss it.
            Key* key = reg.Find(keyPath);
            if (remove) Registry::RemoveValue(*key, name);
            else Registry::SetValue(*key, std::move(value));
        }
        // An empty file, or one of only spaces and tabs, gives an empty registry. A file of only
        // line breaks fails here, because Trim leaves line breaks in place.
        if (!headerSeen && !Trim(text).empty()) Fail(1, "the file does not begin with the header");
    }

private:
    std::string fileName_;
};

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The inverse of Quoted: only backslash and quote get a backslash in front.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// REG_SZ data that the quoted form reproduces byte for byte: valid UTF-16 text with
// one terminating NUL, no other NUL, and no control character (a line break would
// end the line).
bool AsText(const Value& v, std::string* text) {
    // For example, "hi" stored as 68 00 69 00 00 00 passes. Data holding a line break, an extra
    // NUL or an odd byte count fails and is written in the hex form instead.
    if (v.type != kRegSz || v.data.size() < 2 || v.data.size() % 2) return false;
    const std::size_t n = v.data.size();
    if (v.data[n - 1] != '\0' || v.data[n - 2] != '\0') return false;
    auto utf8 = Utf16leToUtf8(std::string_view(v.data).substr(0, n - 2));
    if (!utf8) return false;
    for (char c : *utf8)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    *text = std::move(*utf8);
    return true;
}

}  // namespace

Registry Parse(std::string_view bytes, const std::string& fileName) {
    Registry reg;
    // Parse fills an empty registry, so removal lines find nothing to remove.
    Parser(fileName).Run(bytes, reg);
    return reg;
}

void Merge(Registry& registry, std::string_view bytes, const std::string& fileName) {
    // The file is applied to a copy, which replaces the original only when Run returns without
    // throwing.
    Registry merged = registry;  // all or nothing: a fault half-way changes nothing
    Parser(fileName).Run(bytes, merged);
    registry = std::move(merged);
}

namespace {

void AppendKey(std::string& out, const Key& key) {
    // Room for two hex digits and the terminating NUL.
    char hex[8];
    {
        out += "[" + key.path + "]\n";
        for (const auto& v : key.values) {
            std::string line = v.name.empty() ? "@=" : "\"" + Escape(v.name) + "\"=";
            std::string text;
            if (AsText(v, &text)) {
                out += line + "\"" + Escape(text) + "\"\n";
                continue;
            }
            // Only data of exactly four bytes uses the dword form. Other sizes fall through to the
            // hex(...) form.
            if (v.type == kRegDword && v.data.size() == 4) {
                std::uint32_t d = 0;
                // Reassembles the bytes little-endian. For example, 2c 01 00 00 gives 0x12c,
                // printed as "0000012c" so that Parse reads it back.
                for (int b = 3; b >= 0; --b) d = (d << 8) | static_cast<unsigned char>(v.data[b]);
                char buf[16];
                std::snprintf(buf, sizeof buf, "%08x", d);
                out += line + "dword:" + buf + "\n";
                continue;
            }
            if (v.type == kRegBinary) {
                line += "hex:";
            } else {
                char buf[24];
                std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
                line += buf;
            }
            for (std::size_t i = 0; i < v.data.size(); ++i) {
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(v.data[i]));
                if (i == 0) {
                    line += hex;
                } else if (line.size() + 5 > 80) {  // room for ",xx,\\"
                    out += line + ",\\\n";
                    line = std::string("  ") + hex;
                } else {
                    line += std::string(",") + hex;
                }
            }
            out += line + "\n";
        }
        out += "\n";
    }
}

}  // namespace

std::string Serialize(const Registry& registry) {
    std::string out = std::string(kHeader) + "\n\n";
    // Keys are written in stored order, so the grouping kept by Create decides the layout.
    for (const auto& key : registry.keys) AppendKey(out, key);
    return out;
}

std::optional<std::string> SerializeTree(const Registry& registry, const std::string& path) {
    // Returns nullopt when nothing is stored at or below path.
    if (!registry.Exists(path)) return std::nullopt;
    std::string out = std::string(kHeader) + "\n\n";
    // The key itself also when it is stored only as the way to a key below it.
    if (const Key* key = registry.Find(path)) AppendKey(out, *key);
    else AppendKey(out, Key{path, {}});
    for (const std::string& child : registry.Children(path)) {
        const auto below = SerializeTree(registry, path + "\\" + child);
        // Depth first: each child's subtree is built with its own header, and the header plus its
        // blank line is cut off. Each key below path appears once, after its parent.
        if (below) out += below->substr(std::string(kHeader).size() + 2);
    }
    return out;
}

}  // namespace vvc::platform::regfile
