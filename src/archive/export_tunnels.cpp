#include "archive/export_tunnels.h"

#include <filesystem>

#include "archive/archive_files.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace vvc::archive {

namespace {

// "the two passwords differ" -> "The two passwords differ."
std::string Sentence(std::string text) {
    if (text.empty()) return text;
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
    if (text.back() != '.') text += '.';
    return text;
}

// Without the configuration folder the run would pack the current directory.
ExportResult NoConfigurationFolder() {
    return {false, std::string(kZippingFailed) + "\nThe OpenVPN configuration folder is not known."};
}

// Without the Desktop the archive would land at the root of the drive.
ExportResult NoExportFolder() {
    return {false, std::string(kZippingFailed) +
                       "\nThe export folder is not known: Windows names no Desktop folder for this account."};
}

}  // namespace

ExportResult ExportTunnels(ZipBuilder& zipBuilder, const std::string& exportDir, const std::string& configDir, bool encrypt,
                           bool addComment) {
    if (configDir.empty()) return NoConfigurationFolder();
    if (exportDir.empty()) return NoExportFolder();
    bool createdFolder = false;
    try {
        if (!platform::DirectoryExists(exportDir)) {
            platform::CreateDirectory(exportDir);
            createdFolder = true;
        }
    } catch (const std::exception& e) {
        return {false, std::string(kZippingFailed) + "\nThe export folder cannot be created.\n" + e.what()};
    }
    ExportResult result = ExportTunnelsTo(zipBuilder, exportDir + kExportArchiveName, configDir, encrypt, addComment);
    // A failed export leaves no empty folder of its own behind.
    if (!result.success && createdFolder) {
        std::error_code ec;
        std::filesystem::remove(platform::NativePath(exportDir), ec);  // only when still empty
    }
    return result;
}

ExportResult ExportTunnelsTo(ZipBuilder& zipBuilder, const std::string& archiveFile, const std::string& configDir, bool encrypt,
                             bool addComment) {
    if (configDir.empty()) return NoConfigurationFolder();
    zipBuilder.setZipFile(archiveFile);
    zipBuilder.setEncrypt(encrypt);
    zipBuilder.setAddComment(addComment);
    zipBuilder.setBasePath(configDir.substr(0, configDir.size() - 1));
    zipBuilder.clearFileSpecs();
    zipBuilder.addFileSpec("*.pem");
    zipBuilder.addFileSpec("*.ovpn");
    zipBuilder.setStoreFolderNames(true);
    zipBuilder.setRecurseSubDirs(true);
    // The window shows no library messages, but a failure should say why: listen for
    // the library's error while no one else does.
    std::string reason;
    const bool listen = !zipBuilder.progress;
    if (listen) {
        zipBuilder.progress = [&reason](std::int32_t, const std::string& message) {
            static const std::string kError = "zip error: ";
            if (message.rfind(kError, 0) == 0) reason = Sentence(message.substr(kError.size()));
        };
    }
    struct Unhook {
        ZipBuilder& zip;
        bool active;
        ~Unhook() {
            if (active) zip.progress = nullptr;
        }
    } unhook{zipBuilder, listen};
    try {
        zipBuilder.zip();
    } catch (const std::exception& e) {
        return {false, std::string(kZippingFailed) + "\n" + e.what()};
    }
    if (zipBuilder.succeeded()) return {true, kExportedTo + zipBuilder.zipFile()};
    return {false, reason.empty() ? std::string(kZippingFailed) : std::string(kZippingFailed) + "\n" + reason};
}

const char* PasswordPrompt(bool confirm) { return confirm ? kConfirmPassword : kEnterPassword; }

void AnswerRequest(const std::optional<std::string>& answer, std::string& out, bool& cancel) {
    std::string trimmed = answer ? detail::TrimSpaces(*answer) : std::string();
    if (trimmed.empty()) {
        cancel = true;
        return;
    }
    out = trimmed;
}

}  // namespace vvc::archive
