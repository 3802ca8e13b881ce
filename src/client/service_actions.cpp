/*
 * Builds the paths of the client installation's batch files and documents, runs those batch files,
 * and turns each run into a message for the user. RunBatch runs a file through
 * platform::RunBatchFile in one of three ways: directly, on a worker thread while `meanwhile`
 * runs, or through a caller's Waiter. ReportBatchRun then maps the resulting BatchRun to true or
 * to a dialog. StartBatch chains the two and counts a run still going at the limit as started.
 * SetAsService adds an ImagePath write for SSL/TLS entries once the service script has been
 * started, and ServiceNotSetText words a failed write.
 */
#include "client/service_actions.h"

#include "common/file_helpers.h"
#include "common/registry_helpers.h"
#include "gui/dialogs.h"
#include "platform/shell.h"

#include <thread>

namespace vvc {

// Each batch path appends a backslash and a fixed relative part, so clientDir is taken without a
// trailing separator: "C:\VPN" gives "C:\VPN\ipsec\startipsec.bat".
std::string StartIpsecBatch(const std::string& clientDir) { return clientDir + "\\ipsec\\startipsec.bat"; }
std::string DeleteIpsecServiceBatch(const std::string& clientDir) { return clientDir + "\\bin\\deleteservice.bat"; }
std::string DeleteSslTlsServiceBatch(const std::string& clientDir) { return clientDir + "\\bin\\SSLTLSserdel.bat"; }
std::string StartSslTlsServiceBatch(const std::string& clientDir) { return clientDir + "\\bin\\SSLTLSserstart.bat"; }
std::string StartServiceBatch(const std::string& clientDir) { return clientDir + "\\bin\\startservice.bat"; }
// Unlike the batch paths, nothing is inserted here, so helpDir must already end with its
// separator.
std::string HelpPage(const std::string& helpDir) { return helpDir + "Frame.html"; }
std::string IpsecLog(const std::string& windowsDir) { return windowsDir + "\\debug\\oakley.log"; }

// Matches the suffix ListBothKinds gives SSL/TLS entries, as in "home   (SSL/TLS)"; an IPsec entry
// or a bare name gives false.
bool IsSslTlsServiceEntry(std::string_view entry) { return entry.ends_with("(SSL/TLS)"); }

// Cuts at the first blank: "home   (SSL/TLS)" gives "home". An entry with no blank comes back
// whole, since find returns npos and substr then takes the rest.
std::string ServiceTunnelName(std::string_view entry) { return std::string(entry.substr(0, entry.find(' '))); }

std::string ServiceImagePath(const std::string& clientDir, const std::string& tunnelName) {
    // For clientDir "C:\VPN" and tunnel "home" this gives "C:\VPN\bin\openvpn-gui.exe" in quotes,
    // then --connect home.ovpn.
    return "\"" + clientDir + "\\bin\\openvpn-gui.exe\" --connect " + tunnelName + ".ovpn";
}

platform::BatchRun RunBatch(const std::string& file, std::chrono::milliseconds limit, const Waiter& waiter,
                            const std::function<void()>& meanwhile) {
    platform::BatchRun run;
    // A missing file is never handed to the platform layer. `meanwhile` still runs once, so the
    // caller sees the same sequence, and the default BatchRun is returned.
    if (!FileExists(file)) {
        if (meanwhile) meanwhile();
        return run;
    }
    // The job writes `run` by reference, so it must have finished before `run` is returned; the
    // worker branch joins the thread for that reason.
    const auto job = [&] { run = platform::RunBatchFile(file, limit); };
    if (waiter) {
        waiter(job, meanwhile);
    } else if (meanwhile) {
        // With no Waiter but a `meanwhile`, the batch runs on a worker thread so that `meanwhile`
        // can use this thread at the same time.
        std::thread worker(job);
        meanwhile();
        worker.join();
    } else {
        job();
    }
    return run;
}

std::string BatchFailedText(const std::string& file, const platform::BatchRun& run) {
    std::string text = "The batch file failed with exit code " + std::to_string(run.exitCode) + ": " + file;
    if (!run.lastLines.empty()) text += "\n\nIts last output:";
    for (const std::string& line : run.lastLines) text += "\n" + line;
    return text;
}

bool ReportBatchRun(gui::Dialogs& dialogs, const std::string& file, const platform::BatchRun& run,
                    std::chrono::milliseconds limit, bool mustFinish) {
    switch (run.outcome) {
    case platform::WaitResult::NotStarted: ReportBatchNotStarted(dialogs, file); return false;
    case platform::WaitResult::Finished:
        if (run.exitCode == 0) return true;
        dialogs.message(BatchFailedText(file, run), {}, gui::Buttons::Ok, gui::Icon::Exclamation);
        return false;
    case platform::WaitResult::TimedOut:
        // With mustFinish false, a batch still running at the limit is reported as success and no
        // box is shown.
        if (!mustFinish) return true;  // started, as far as anyone can tell
        // The limit is shown in whole seconds, truncated by duration_cast: 30000 ms shows 30, and
        // 1500 ms shows 1.
        dialogs.message("The batch file did not finish within " +
                            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                            " seconds: " + file,
                        {}, gui::Buttons::Ok, gui::Icon::Exclamation);
        return false;
    }
    // Reached only for an outcome value that none of the cases names.
    return false;
}

bool StartBatch(gui::Dialogs& dialogs, const std::string& file, const Waiter& waiter,
                std::chrono::milliseconds limit) {
    // mustFinish is false here, so only a start failure or a finished non-zero exit code gives
    // false.
    return ReportBatchRun(dialogs, file, RunBatch(file, limit, waiter), limit, false);
}

void ReportBatchNotStarted(gui::Dialogs& dialogs, const std::string& file) {
    // Existence is checked again when the message is built, to pick between the two texts.
    dialogs.message(FileExists(file) ? "The batch file could not be started: " + file
                                     : "The batch file does not exist: " + file,
                    {}, gui::Buttons::Ok, gui::Icon::Exclamation);
}

bool SetAsService(gui::Dialogs& dialogs, const std::string& clientDir, const std::string& entry,
                  const Waiter& waiter) {
    // Other entries only start startservice.bat; no ImagePath is written for them.
    if (!IsSslTlsServiceEntry(entry)) return StartBatch(dialogs, StartServiceBatch(clientDir), waiter);
    // The service script creates the service key; ImagePath is written once it has
    // finished (or is still running at the limit), so the two never race.
    const std::string script = StartSslTlsServiceBatch(clientDir);
    // If the script fails, ImagePath is not touched.
    if (!StartBatch(dialogs, script, waiter)) return false;
    const std::string name = ServiceTunnelName(entry);
    long error = platform::kErrorSuccess;
    // The registry's result code is kept in `error` so that the message can tell a missing key
    // from denied access.
    if (!SetRegistryValue(RegRoot::LocalMachine, std::string(kSslTlsServiceKey), std::string(kImagePathValue),
                          RegVariant{ServiceImagePath(clientDir, name)}, &error)) {
        dialogs.message(ServiceNotSetText(error, name), {}, gui::Buttons::Ok, gui::Icon::Exclamation);
        return false;
    }
    return true;
}

std::string ServiceNotSetText(long error, const std::string& tunnelName) {
    const std::string key = "HKEY_LOCAL_MACHINE\\" + std::string(kSslTlsServiceKey);
    std::string what;
    if (error == platform::kErrorFileNotFound)
        what = "The SSL/TLS service is not installed (the registry key " + key + " is missing)";
    else if (error == platform::kErrorAccessDenied)
        what = "Access to the registry key " + key + " is denied (the program may need to run as an administrator)";
    else
        what = "The registry could not be written (the key " + key + ", error " + std::to_string(error) + ")";
    // For tunnel "home" the text ends ", so the tunnel home was not set as the service."
    return what + ", so the tunnel " + tunnelName + " was not set as the service.";
}

}  // namespace vvc
