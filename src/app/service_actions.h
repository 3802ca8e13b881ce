#pragma once
// What the main window's service and IPsec actions start and write: the batch
// files of the client installation and the SSL/TLS service's ImagePath.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vvc {

namespace gui {
class Dialogs;
}

// Registry key of the SSL/TLS service (HKEY_LOCAL_MACHINE) and its value.
inline constexpr std::string_view kSslTlsServiceKey = "SYSTEM\\CurrentControlSet\\Services\\SSLTLS";
inline constexpr std::string_view kImagePathValue = "ImagePath";

// Batch files and documents, from the main window's variables.
std::string StartIpsecBatch(const std::string& Frompath);      // <Frompath>\ipsec\startipsec.bat
std::string DeleteIpsecServiceBatch(const std::string& Frompath);  // <Frompath>\bin\deleteservice.bat
std::string DeleteSslTlsServiceBatch(const std::string& Frompath); // <Frompath>\bin\SSLTLSserdel.bat
std::string StartSslTlsServiceBatch(const std::string& Frompath);  // <Frompath>\bin\SSLTLSserstart.bat
std::string StartServiceBatch(const std::string& Frompath);        // <Frompath>\bin\startservice.bat
std::string HelpPage(const std::string& help);                     // <help>Frame.html
std::string IpsecLog(const std::string& winpath);                  // <winpath>\debug\oakley.log

// True when the entry is an SSL/TLS entry of the "Both" list (ends with "(SSL/TLS)").
bool IsSslTlsServiceEntry(std::string_view entry);

// The tunnel name of an entry: its text before the first blank.
std::string ServiceTunnelName(std::string_view entry);

// The service's command line. The program path is quoted, so a path with a blank
// ("C:\Program Files\...") cannot start another program in its place:
//   "<Frompath>\bin\openvpn-gui.exe" --connect <name>.ovpn
std::string ServiceImagePath(const std::string& Frompath, const std::string& tunnelName);

// Starts a batch file of the client installation hidden (RunBrowser1). A missing
// file, or one that cannot be started, is told to the user naming it. True when it
// was started.
bool StartBatch(gui::Dialogs& dialogs, const std::string& file);
// Tells the user that a batch file was not started: that it does not exist, or that
// it could not be started.
void ReportBatchNotStarted(gui::Dialogs& dialogs, const std::string& file);

// Held while the program waits on a batch file: the windows show a busy cursor.
using BusyScope = std::function<std::shared_ptr<void>()>;

// How long "Set as service" waits for the service script before writing ImagePath.
inline constexpr std::chrono::seconds kServiceScriptLimit{30};

// "Set as service" on a tunnel list entry. An SSL/TLS entry: the service script
// creates the service key and is waited for, then ImagePath names the tunnel; any
// other entry starts startservice.bat. What fails is told. True when done.
bool SetAsService(gui::Dialogs& dialogs, const std::string& Frompath, const std::string& entry,
                  const BusyScope& busy = {});
// What "Set as service" tells when ImagePath could not be written, from the
// registry's result code: the service key is missing, access to it is denied, or
// the registry could not be written; it names the key and the tunnel.
std::string ServiceNotSetText(long error, const std::string& tunnelName);

}  // namespace vvc
