#pragma once
// The export of the SSL/TLS tunnels' files, without the window: every "*.ovpn" and
// "*.pem" of the OpenVPN configuration folder and the folders below it, under their
// relative paths, into exportDir + "\varnook.zip". The export window wires its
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

// The export window's EXPORT without the window: creates the export folder when it does not
// exist (its last folder only), sets up `zipBuilder` (zip file, encryption, comment,
// base path = `configDir` without its trailing backslash, the file specs "*.pem" and
// "*.ovpn", folder names kept, recursing) and runs zip(). The events of `zipBuilder`
// (password, comment) are the caller's. `configDir` is the configuration folder, ending
// with a backslash. Never throws for a failed export: the result says what to show.
ExportResult ExportTunnels(ZipBuilder& zipBuilder, const std::string& exportDir, const std::string& configDir, bool encrypt,
                           bool addComment);

// The same run into the archive `archiveFile` (a program path) instead; its folder
// must exist.
ExportResult ExportTunnelsTo(ZipBuilder& zipBuilder, const std::string& archiveFile, const std::string& configDir, bool encrypt,
                             bool addComment);

// The prompt of a password request.
const char* PasswordPrompt(bool confirm);

// Puts an input box answer (nullopt when the box was cancelled) into a request's
// in/out parameters: spaces trimmed from both ends; nothing left sets cancel.
void AnswerRequest(const std::optional<std::string>& answer, std::string& out, bool& cancel);

}  // namespace vvc::archive
