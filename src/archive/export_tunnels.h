#pragma once
// The export of the SSL/TLS tunnels' files, without the window: every "*.ovpn" and
// "*.pem" of the OpenVPN configuration folder and the folders below it, under their
// relative paths, into Exportpath + "\varnook.zip". The export window wires its
// check boxes, its input boxes and its message boxes to these.
#include <optional>
#include <string>

#include "archive/zip_builder.h"

namespace vvc::archive {

inline constexpr char kExportArchiveName[] = "\\varnook.zip";
inline constexpr char kExportedTo[] = "Exported to: ";
inline constexpr char kZippingFailed[] = "Zipping failed.";
inline constexpr char kEnterPassword[] = "Enter password:";
inline constexpr char kConfirmPassword[] = "Confirm password:";
inline constexpr char kEnterComment[] = "Enter comment:";

struct ExportResult {
    bool success = false;   // information icon when true, exclamation icon when false
    std::string message;    // the message box text (code page)
};

// cmdSingleFile_Click without the window: creates the export folder when it does not
// exist (its last folder only), sets up `m_cZ` (ZipFile, Encrypt, AddComment,
// BasePath = `path` without its trailing backslash, the file specs "*.pem" and
// "*.ovpn", StoreFolderNames and RecurseSubDirs) and runs Zip. The events of `m_cZ`
// (password, comment) are the caller's. `path` is the configuration folder, ending
// with a backslash. Never throws for a failed export: the result says what to show.
ExportResult ExportTunnels(cZip& m_cZ, const std::string& Exportpath, const std::string& path, bool encrypt,
                           bool addComment);

// The same run into the archive `archiveFile` (a program path) instead; its folder
// must exist.
ExportResult ExportTunnelsTo(cZip& m_cZ, const std::string& archiveFile, const std::string& path, bool encrypt,
                             bool addComment);

// The prompt of a password request.
const char* PasswordPrompt(bool bConfirm);

// Puts an input box answer (nullopt when the box was cancelled) into a request's
// in/out parameters: spaces trimmed from both ends; nothing left sets bCancel.
void AnswerRequest(const std::optional<std::string>& answer, std::string& out, bool& bCancel);

}  // namespace vvc::archive
