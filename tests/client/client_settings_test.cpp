// The client configuration file: its three forms, the header test, the reading rules.
#include <gtest/gtest.h>

#include "client/client_settings.h"
#include "platform/errors.h"
#include "support/temp_prefix.h"

namespace vvc {
namespace {

// Each form is a header line, a blank line, three kind lines of which exactly one is True, a blank
// line and then positions, all ending in CRLF. The two single forms hold Left and top, while Both
// holds four button positions.
TEST(ClientSettings, TheThreeFormsByteForByte) {
    EXPECT_EQ(ClientSettingsBytes(ClientSettingsForm::SslTlsOnly),
              "Configuration Varnook Client\r\n\r\n[OpenVPN = True]\r\n[IPsec = False]\r\n[OpenVPN&IPsec = False]\r\n"
              "\r\nLeft = 4440\r\ntop = 4440\r\n");
    EXPECT_EQ(ClientSettingsBytes(ClientSettingsForm::IpsecOnly),
              "Configuration Varnook Client\r\n\r\n[OpenVPN = False]\r\n[IPsec = True]\r\n[OpenVPN&IPsec = False]\r\n"
              "\r\nLeft = 4440\r\ntop = 4440\r\n");
    EXPECT_EQ(ClientSettingsBytes(ClientSettingsForm::Both),
              "Configuration Varnook Client\r\n\r\n[OpenVPN = False]\r\n[IPsec = False]\r\n[OpenVPN&IPsec = True]\r\n"
              "\r\nbtnovpnleft = 2430\r\nbtnovpntop = 4440\r\nbtnipsecleft = 3970\r\nbtnipsectop = 4440\r\n");
    // The settings path is the given folder followed by bin\vnkcfg.dll.
    EXPECT_EQ(ClientSettingsPath("C:\\Program files\\OpenVPN"), "C:\\Program files\\OpenVPN\\bin\\vnkcfg.dll");
}

TEST(ClientSettings, HeaderTest) {
    // The header passes when the line starts with the exact, case-sensitive text. Anything may
    // follow it, even with no space, but a leading blank or an empty line fails.
    const std::pair<const char*, bool> cases[] = {
        {"Configuration Varnook Client", true},
        {"Configuration Varnook Client 2.1.0", true},
        {"Configuration Varnook ClientX", true},
        {"configuration Varnook Client", false},
        {"Configuration Varnook client", false},
        {"Configuration Varnook Clien", false},
        {" Configuration Varnook Client", false},
        {"", false},
    };
    for (const auto& [line, passes] : cases) EXPECT_EQ(PassesHeader(line), passes) << '"' << line << '"';
}

// Fills an std::optional<int> slot in the positional case lists.
std::optional<int> None() { return std::nullopt; }

TEST(ClientSettings, ReadingRules) {
    const std::string H = "Configuration Varnook Client";
    // Every field left out of a case stays unset, and since every field is compared below, leaving
    // one out also asserts it is not set.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool header;
        // Left out of a case: not set.
        std::optional<std::string> kind = std::nullopt;
        std::optional<int> singleLeft = std::nullopt, singleTop = std::nullopt, ovpnLeft = std::nullopt,
                           ovpnTop = std::nullopt, ipsecLeft = std::nullopt, ipsecTop = std::nullopt;
    };
    // "Left=4440" giving 440 is what follows if the value is read from just past "Left =", which
    // is index 6 and skips the first digit. In "Left = 4440", index 6 is a blank that
    // ParsePosition trims. The same holds for "top=" at index 5.
    const Case cases[] = {
        {"ssl/tls form", ClientSettingsLines(ClientSettingsForm::SslTlsOnly), true, "OpenVPN", 4440, 4440},
        {"ipsec form", ClientSettingsLines(ClientSettingsForm::IpsecOnly), true, "IPsec", 4440, 4440},
        {"both form", ClientSettingsLines(ClientSettingsForm::Both), true, "Both", None(), None(), 2430, 4440, 3970,
         4440},
        {"later kind wins", {H, "[OpenVPN = True]", "[IPsec = True]"}, true, "IPsec"},
        {"later position wins", {H, "Left = 4440", "Left = 100"}, true, std::nullopt, 100},
        {"Left without blanks", {H, "Left=4440", "top=4440"}, true, std::nullopt, 440, 440},
        {"not a number", {H, "Left = abc", "top = 12x"}, true},
        {"a word after the value's start", {H, "Leftover = 5"}, true},
        {"kind lines are exact", {H, "[openvpn = True]", "[IPsec = True] ", " [OpenVPN&IPsec = True]"}, true},
        {"header alone", {H}, true},
        {"header fails", {"Configuration Varnook Clint", "[IPsec = True]", "Left = 1"}, false},
        {"empty file", {}, false},
        {"header line not repeated", {H, H + " again", "[OpenVPN&IPsec = True]"}, true, "Both"},
    };
    // A failed header leaves the kind and every position unset, as the "header fails" and "empty
    // file" cases require.
    for (const auto& c : cases) {
        const ClientSettings s = ParseClientSettings(c.lines);
        EXPECT_EQ(s.headerPassed, c.header) << c.what;
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.singleLeft, c.singleLeft) << c.what;
        EXPECT_EQ(s.singleTop, c.singleTop) << c.what;
        EXPECT_EQ(s.ovpnLeft, c.ovpnLeft) << c.what;
        EXPECT_EQ(s.ovpnTop, c.ovpnTop) << c.what;
        EXPECT_EQ(s.ipsecLeft, c.ipsecLeft) << c.what;
        EXPECT_EQ(s.ipsecTop, c.ipsecTop) << c.what;
    }
}

TEST(ClientSettings, PositionTexts) {
    // The whole text must be one integer, with surrounding blanks or tabs and an optional sign
    // allowed. Inner blanks, trailing letters, decimals and an 11-digit value are all rejected.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {" 4440", 4440}, {"4440  ", 4440}, {"\t12\t", 12}, {"-5", -5}, {"+7", 7}, {"", None()},
        {"   ", None()},  {"12a", None()},  {"1 2", None()},  {"99999999999", None()}, {"4.5", None()},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParsePosition(text), value) << '"' << text << '"';
}

TEST(ClientSettings, Preselection) {
    const std::string H = "Configuration Varnook Client";
    EXPECT_EQ(PreselectedForm(ClientSettingsLines(ClientSettingsForm::IpsecOnly)), ClientSettingsForm::IpsecOnly);
    // When two kind lines are True, the later one decides the form.
    EXPECT_EQ(PreselectedForm({H, "[OpenVPN&IPsec = True]", "[OpenVPN = True]"}), ClientSettingsForm::SslTlsOnly);
    // With no kind line, or with a failed header, there is nothing to preselect.
    EXPECT_EQ(PreselectedForm({H}), std::nullopt);
    EXPECT_EQ(PreselectedForm({"Configuration", "[IPsec = True]"}), std::nullopt);
}

TEST(ClientSettings, WrittenWholeOrNotAtAll) {
    VVC_NEEDS_PREFIX();
    test::TempPrefix prefix;
    prefix.mkdir("C:\\OpenVPN\\bin");
    // The old content is longer than the new bytes. Exact equality afterwards shows the file was
    // not overwritten in place with the old tail left behind.
    prefix.put("C:\\OpenVPN\\bin\\vnkcfg.dll", "old content, longer than the new one..........................."
                                               "..............................................................");
    WriteClientSettings(ClientSettingsPath("C:\\OpenVPN"), ClientSettingsForm::IpsecOnly);
    EXPECT_EQ(prefix.get("C:\\OpenVPN\\bin\\vnkcfg.dll"), ClientSettingsBytes(ClientSettingsForm::IpsecOnly));
    EXPECT_EQ(ReadClientSettings(ClientSettingsPath("C:\\OpenVPN")).kind, "IPsec");

    try {
        // With no bin folder, the write throws FileError, and its message names the file.
        WriteClientSettings(ClientSettingsPath("C:\\Missing"), ClientSettingsForm::Both);
        FAIL() << "no bin folder, yet written";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("vnkcfg.dll"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vvc
