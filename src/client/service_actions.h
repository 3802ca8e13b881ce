#pragma once
// What the main window's service and IPsec actions start and write: the batch
// files of the client installation and the SSL/TLS service's ImagePath.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace vvc {

namespace gui {
class Dialogs;
}

// Registry key of the SSL/TLS service (HKEY_LOCAL_MACHINE) and its value.
inline constexpr std::string_view kSslTlsServiceKey = "SYSTEM\\CurrentControlSet\\Services\\SSLTLS";
inline constexpr std::string_view kImagePathValue = "ImagePath";

// Batch files and documents, from the main window's variables.
std::string StartIpsecBatch(const std::string& clientDir);      // <clientDir>\ipsec\startipsec.bat
std::string DeleteIpsecServiceBatch(const std::string& clientDir);  // <clientDir>\bin\deleteservice.bat
std::string DeleteSslTlsServiceBatch(const std::string& clientDir); // <clientDir>\bin\SSLTLSserdel.bat
std::string StartSslTlsServiceBatch(const std::string& clientDir);  // <clientDir>\bin\SSLTLSserstart.bat
std::string StartServiceBatch(const std::string& clientDir);        // <clientDir>\bin\startservice.bat
std::string HelpPage(const std::string& helpDir);                     // <help>Frame.html
std::string IpsecLog(const std::string& windowsDir);                  // <windowsDir>\debug\oakley.log

// True when the entry is an SSL/TLS entry of the "Both" list (ends with "(SSL/TLS)").
bool IsSslTlsServiceEntry(std::string_view entry);

// The tunnel name of an entry: its text before the first blank.
std::string ServiceTunnelName(std::string_view entry);

// The service's command line. The program path is quoted, so a path with a blank
// ("C:\Program Files\...") cannot start another program in its place:
//   "<clientDir>\bin\openvpn-gui.exe" --connect <name>.ovpn
std::string ServiceImagePath(const std::string& clientDir, const std::string& tunnelName);

// How a wait on a batch file is spent. `job` runs the batch file and waits for it;
// `meanwhile`, when set, runs on the caller's thread while the job runs (a box for
// the user), and the wait goes on after it. The windows keep painting and answering
// while they wait (gui::WaitResponsively); left empty, the caller's thread waits.
using Waiter = std::function<void(const std::function<void()>& job, const std::function<void()>& meanwhile)>;

// How long the program waits for a service or IPsec batch file; one still running
// then counts as started.
inline constexpr std::chrono::seconds kServiceScriptLimit{30};

// Runs a batch file of the client installation (platform::RunBatchFile) through
// `waiter`; a file that does not exist (FileExists) is not started.
platform::BatchRun RunBatch(const std::string& file, std::chrono::milliseconds limit, const Waiter& waiter = {},
                            const std::function<void()>& meanwhile = {});

// Tells the user what went wrong with a run, naming the batch file: not started, a
// non-zero exit code (with its last output lines), or, when `mustFinish`, not ended
// within `limit`. True when nothing went wrong.
bool ReportBatchRun(gui::Dialogs& dialogs, const std::string& file, const platform::BatchRun& run,
                    std::chrono::milliseconds limit, bool mustFinish);
// The text for a batch file that ended with a non-zero exit code.
std::string BatchFailedText(const std::string& file, const platform::BatchRun& run);

// Runs a batch file of the client installation and waits for it up to `limit`
// (one still running then counts as started). What went wrong is told, naming the
// file. True when it ended with exit code 0 or is still running.
bool StartBatch(gui::Dialogs& dialogs, const std::string& file, const Waiter& waiter = {},
                std::chrono::milliseconds limit = kServiceScriptLimit);
// Tells the user that a batch file was not started: that it does not exist, or that
// it could not be started.
void ReportBatchNotStarted(gui::Dialogs& dialogs, const std::string& file);

// "Set as service" on a tunnel list entry. An SSL/TLS entry: the service script
// creates the service key and is waited for, then ImagePath names the tunnel; any
// other entry starts startservice.bat (StartBatch). What fails is told (a script
// that ends with a non-zero exit code is a failure). True when done.
bool SetAsService(gui::Dialogs& dialogs, const std::string& clientDir, const std::string& entry,
                  const Waiter& waiter = {});
// What "Set as service" tells when ImagePath could not be written, from the
// registry's result code: the service key is missing, access to it is denied, or
// the registry could not be written; it names the key and the tunnel.
std::string ServiceNotSetText(long error, const std::string& tunnelName);

}  // namespace vvc
