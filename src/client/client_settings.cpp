/*
 * Builds, writes and reads the client configuration file. Writing picks one of three fixed line
 * sets by form and hands them to JoinLines or WriteLinesAtomic. Reading checks the header on the
 * first line; only when it passes are the later lines scanned, each against the three kind lines
 * and the six position words, with later lines overriding earlier ones. PreselectedForm uses the
 * same kind line table, so a kind line maps consistently to both a kind text and a form.
 */
#include "client/client_settings.h"

#include <charconv>

#include "common/text_lines.h"

namespace vvc {

namespace {

// The kind lines and the configured kind each sets.
struct KindLine {
    std::string_view line;
    std::string_view kind;
    ClientSettingsForm form;
};
// Matching against these lines is exact and whole-line: "[IPsec = True] " with a trailing blank
// sets nothing.
constexpr KindLine kKindLines[] = {
    {"[OpenVPN = True]", kKindOpenVpn, ClientSettingsForm::SslTlsOnly},
    {"[IPsec = True]", kKindIpsec, ClientSettingsForm::IpsecOnly},
    {"[OpenVPN&IPsec = True]", kKindBoth, ClientSettingsForm::Both},
};

// A position line: its leading word, and the value's text from the character after
// "word =" on (character word length + 3, counted from 1).
std::optional<int> PositionAfter(std::string_view line, std::string_view word) {
    // Only a prefix test. The two characters after the word are skipped whatever they are, so
    // "Left = 4440" gives from 6, text " 4440" and value 4440. A line as short as "Left" gives
    // empty text and nullopt.
    if (!line.starts_with(word)) return std::nullopt;
    const std::size_t from = word.size() + 2;
    return ParsePosition(from < line.size() ? line.substr(from) : std::string_view{});
}

}  // namespace

std::string ClientSettingsPath(const std::string& clientDir) { return clientDir + "\\bin\\vnkcfg.dll"; }

std::vector<std::string> ClientSettingsLines(ClientSettingsForm form) {
    switch (form) {
    case ClientSettingsForm::SslTlsOnly:
        return {std::string(kClientSettingsHeader), "", "[OpenVPN = True]", "[IPsec = False]",
                "[OpenVPN&IPsec = False]", "", "Left = 4440", "top = 4440"};
    case ClientSettingsForm::IpsecOnly:
        return {std::string(kClientSettingsHeader), "", "[OpenVPN = False]", "[IPsec = True]",
                "[OpenVPN&IPsec = False]", "", "Left = 4440", "top = 4440"};
    case ClientSettingsForm::Both:
        return {std::string(kClientSettingsHeader), "", "[OpenVPN = False]", "[IPsec = False]",
                "[OpenVPN&IPsec = True]", "", "btnovpnleft = 2430", "btnovpntop = 4440",
                "btnipsecleft = 3970", "btnipsectop = 4440"};
    }
    return {};
}

std::string ClientSettingsBytes(ClientSettingsForm form) { return JoinLines(ClientSettingsLines(form)); }

bool PassesHeader(std::string_view firstLine) { return firstLine.starts_with(kClientSettingsHeader); }

// Trims spaces and tabs, allows one leading '+', and from_chars must then consume the rest
// exactly. "  +4440 " gives 4440, "-20" gives -20, while "44x", "" and a value beyond int range
// give nullopt.
std::optional<int> ParsePosition(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

ClientSettings ParseClientSettings(const std::vector<std::string>& lines) {
    ClientSettings s;
    // With a failing header the result is all defaults, with headerPassed false.
    if (lines.empty() || !PassesHeader(lines.front())) return s;
    s.headerPassed = true;
    // Index 0 is the header, already tested.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        for (const auto& k : kKindLines)
            if (line == k.line) s.kind = std::string(k.kind);
        // Each rule is tested on its own; where two lines set the same thing the
        // later one wins, and a text that is no number changes nothing.
        if (auto v = PositionAfter(line, "Left")) s.singleLeft = v;
        if (auto v = PositionAfter(line, "top")) s.singleTop = v;
        if (auto v = PositionAfter(line, "btnovpnleft")) s.ovpnLeft = v;
        if (auto v = PositionAfter(line, "btnovpntop")) s.ovpnTop = v;
        if (auto v = PositionAfter(line, "btnipsecleft")) s.ipsecLeft = v;
        if (auto v = PositionAfter(line, "btnipsectop")) s.ipsecTop = v;
    }
    return s;
}

ClientSettings ReadClientSettings(const std::string& file) { return ParseClientSettings(ReadLines(file)); }

// The form of the last matching kind line wins; without a passing header, or without any kind
// line, the result is nullopt.
std::optional<ClientSettingsForm> PreselectedForm(const std::vector<std::string>& lines) {
    if (lines.empty() || !PassesHeader(lines.front())) return std::nullopt;
    std::optional<ClientSettingsForm> form;
    for (std::size_t i = 1; i < lines.size(); ++i)
        for (const auto& k : kKindLines)
            if (lines[i] == k.line) form = k.form;
    return form;
}

void WriteClientSettings(const std::string& file, ClientSettingsForm form) {
    WriteLinesAtomic(file, ClientSettingsLines(form));
}

}  // namespace vvc
