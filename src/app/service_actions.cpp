/*
 * Derives the client's batch file, help page and log paths by appending fixed parts to the install
 * folders, and runs the service batch files with error reporting. StartBatch starts a file only if
 * it exists; otherwise ReportBatchNotStarted says which of the two checks failed. SetAsService
 * chooses by entry. SSL/TLS entries run the SSL/TLS service script hidden and wait for it, then
 * write the service's ImagePath registry value. Other entries only start the generic service
 * batch.
 */
#include "app/service_actions.h"

#include "common/file_helpers.h"
#include "common/registry_helpers.h"
#include "gui/dialogs.h"
#include "platform/shell.h"

namespace vvc {

// Folders are joined with a backslash, so Frompath is expected without a trailing one.
std::string StartIpsecBatch(const std::string& Frompath) { return Frompath + "\\ipsec\\startipsec.bat"; }
std::string DeleteIpsecServiceBatch(const std::string& Frompath) { return Frompath + "\\bin\\deleteservice.bat"; }
std::string DeleteSslTlsServiceBatch(const std::string& Frompath) { return Frompath + "\\bin\\SSLTLSserdel.bat"; }
std::string StartSslTlsServiceBatch(const std::string& Frompath) { return Frompath + "\\bin\\SSLTLSserstart.bat"; }
std::string StartServiceBatch(const std::string& Frompath) { return Frompath + "\\bin\\startservice.bat"; }
// No separator is added here, so help must already end with one.
std::string HelpPage(const std::string& help) { return help + "Frame.html"; }
std::string IpsecLog(const std::string& winpath) { return winpath + "\\debug\\oakley.log"; }

// Example: "home (SSL/TLS)" matches. The marker must end the entry exactly.
bool IsSslTlsServiceEntry(std::string_view entry) { return entry.ends_with("(SSL/TLS)"); }

// Example: "home (SSL/TLS)" gives "home". An entry with no space yields all of it, since find
// returns npos and substr then runs to the end.
std::string ServiceTunnelName(std::string_view entry) { return std::string(entry.substr(0, entry.find(' '))); }

std::string ServiceImagePath(const std::string& Frompath, const std::string& tunnelName) {
    // Example: Frompath X and tunnel home give the quoted X\bin\openvpn-gui.exe followed by
    // --connect home.ovpn.
    return "\"" + Frompath + "\\bin\\openvpn-gui.exe\" --connect " + tunnelName + ".ovpn";
}

bool StartBatch(gui::Dialogs& dialogs, const std::string& file) {
    if (FileExists(file) && RunBrowser1(file)) return true;
    ReportBatchNotStarted(dialogs, file);
    return false;
}

void ReportBatchNotStarted(gui::Dialogs& dialogs, const std::string& file) {
    // The file's existence is checked again, so the message tells a missing file apart from one
    // that failed to start.
    dialogs.message(FileExists(file) ? "The batch file could not be started: " + file
                                     : "The batch file does not exist: " + file,
                    {}, gui::Buttons::Ok, gui::Icon::Exclamation);
}

bool SetAsService(gui::Dialogs& dialogs, const std::string& Frompath, const std::string& entry,
                  const BusyScope& busy) {
    if (!IsSslTlsServiceEntry(entry)) return StartBatch(dialogs, StartServiceBatch(Frompath));
    // The service script creates the service key; ImagePath is written once it has
    // finished, so the two never race.
    const std::string script = StartSslTlsServiceBatch(Frompath);
    platform::WaitResult result;
    {
        // The busy scope, when one is given, lasts only while the script runs and ends before any
        // dialog shows.
        const auto scope = busy ? busy() : nullptr;
        result = FileExists(script) ? platform::ShellOpenAndWait(script, platform::WindowState::Hidden,
                                                                 kServiceScriptLimit)
                                    : platform::WaitResult::NotStarted;
    }
    // Any other wait result goes on to the registry write.
    if (result == platform::WaitResult::NotStarted) {
        ReportBatchNotStarted(dialogs, script);
        return false;
    }
    const std::string name = ServiceTunnelName(entry);
    long error = platform::kErrorSuccess;
    if (!SetRegistryValue(RegRoot::LocalMachine, std::string(kSslTlsServiceKey), std::string(kImagePathValue),
                          RegVariant{ServiceImagePath(Frompath, name)}, &error)) {
        dialogs.message(ServiceNotSetText(error, name), {}, gui::Buttons::Ok, gui::Icon::Exclamation);
        return false;
    }
    return true;
}

std::string ServiceNotSetText(long error, const std::string& tunnelName) {
    const std::string key = "HKEY_LOCAL_MACHINE\\" + std::string(kSslTlsServiceKey);
    std::string what;
    // Example: kErrorFileNotFound for tunnel home reads "The SSL/TLS service is not installed (the
    // registry key … is missing), so the tunnel home was not set as the service."
    if (error == platform::kErrorFileNotFound)
        what = "The SSL/TLS service is not installed (the registry key " + key + " is missing)";
    else if (error == platform::kErrorAccessDenied)
        what = "Access to the registry key " + key + " is denied (the program may need to run as an administrator)";
    else
        what = "The registry could not be written (the key " + key + ", error " + std::to_string(error) + ")";
    return what + ", so the tunnel " + tunnelName + " was not set as the service.";
}

}  // namespace vvc
