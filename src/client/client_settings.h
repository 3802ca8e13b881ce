#pragma once
// The client configuration file: "<clientDir>\bin\vnkcfg.dll", a text file that
// says which tunnel kinds the client offers and where the main window's
// new-tunnel buttons sit. The chooser writes it in one of three forms; the main
// window and the chooser read it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vvc {

inline constexpr std::string_view kClientSettingsHeader = "Configuration Varnook Client";  // 28 characters

// Configured kinds, as the main window passes them to ListTunnels.
inline constexpr std::string_view kKindOpenVpn = "OpenVPN";
inline constexpr std::string_view kKindIpsec = "IPsec";
inline constexpr std::string_view kKindBoth = "Both";

// The three forms of the file, one per option of the chooser.
enum class ClientSettingsForm { SslTlsOnly, IpsecOnly, Both };

// "<clientDir>\bin\vnkcfg.dll".
std::string ClientSettingsPath(const std::string& clientDir);

// The lines of a form (header, blank, kind lines, blank, positions).
std::vector<std::string> ClientSettingsLines(ClientSettingsForm form);
// The same as file bytes: every line ended by CR LF.
std::string ClientSettingsBytes(ClientSettingsForm form);

// The header test on the first line: at least 28 characters, the first 28 equal
// to the header (case-sensitive); anything after them is ignored.
bool PassesHeader(std::string_view firstLine);

// What a file sets. Every field is the effect of the last line that set it;
// unset fields leave the window as it was.
struct ClientSettings {
    bool headerPassed = false;
    // Set by "[OpenVPN = True]", "[IPsec = True]", "[OpenVPN&IPsec = True]".
    std::optional<std::string> kind;  // "OpenVPN", "IPsec" or "Both"
    // Button positions in twips.
    std::optional<int> singleLeft, singleTop;  // "Left", "top": both single-kind buttons
    std::optional<int> ovpnLeft, ovpnTop;      // "btnovpnleft", "btnovpntop": newSslTlsButton
    std::optional<int> ipsecLeft, ipsecTop;    // "btnipsecleft", "btnipsectop": newIpsecButton
};

// Applies the reading rules to the lines of a file (the first line is the header).
// With a failing header nothing else is read.
ClientSettings ParseClientSettings(const std::vector<std::string>& lines);

// Reads and parses the file. Throws FileError when it cannot be read.
ClientSettings ReadClientSettings(const std::string& file);

// The chooser's pre-selection: the form named by the last kind line of a file
// whose header passes; nullopt when there is none.
std::optional<ClientSettingsForm> PreselectedForm(const std::vector<std::string>& lines);

// Writes a form whole (temporary file + rename). Throws FileError naming the file.
void WriteClientSettings(const std::string& file, ClientSettingsForm form);

// A position text ("from character n on"): a whole number, blanks around it
// ignored; nullopt for anything else (the button then stays where it is).
std::optional<int> ParsePosition(std::string_view text);

}  // namespace vvc
