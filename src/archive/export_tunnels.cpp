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

ExportResult ExportTunnels(cZip& m_cZ, const std::string& Exportpath, const std::string& path, bool encrypt,
                           bool addComment) {
    if (path.empty()) return NoConfigurationFolder();
    if (Exportpath.empty()) return NoExportFolder();
    bool createdFolder = false;
    try {
        if (!platform::DirectoryExists(Exportpath)) {
            platform::CreateDirectory(Exportpath);
            createdFolder = true;
        }
    } catch (const std::exception& e) {
        return {false, std::string(kZippingFailed) + "\nThe export folder cannot be created.\n" + e.what()};
    }
    ExportResult result = ExportTunnelsTo(m_cZ, Exportpath + kExportArchiveName, path, encrypt, addComment);
    // A failed export leaves no empty folder of its own behind.
    if (!result.success && createdFolder) {
        std::error_code ec;
        std::filesystem::remove(platform::NativePath(Exportpath), ec);  // only when still empty
    }
    return result;
}

ExportResult ExportTunnelsTo(cZip& m_cZ, const std::string& archiveFile, const std::string& path, bool encrypt,
                             bool addComment) {
    if (path.empty()) return NoConfigurationFolder();
    m_cZ.ZipFile(archiveFile);
    m_cZ.Encrypt(encrypt);
    m_cZ.AddComment(addComment);
    m_cZ.BasePath(path.substr(0, path.size() - 1));
    m_cZ.ClearFileSpecs();
    m_cZ.AddFileSpec("*.pem");
    m_cZ.AddFileSpec("*.ovpn");
    m_cZ.StoreFolderNames(true);
    m_cZ.RecurseSubDirs(true);
    // The window shows no library messages, but a failure should say why: listen for
    // the library's error while no one else does.
    std::string reason;
    const bool listen = !m_cZ.Progress;
    if (listen) {
        m_cZ.Progress = [&reason](std::int32_t, const std::string& sMsg) {
            static const std::string kError = "zip error: ";
            if (sMsg.rfind(kError, 0) == 0) reason = Sentence(sMsg.substr(kError.size()));
        };
    }
    struct Unhook {
        cZip& zip;
        bool active;
        ~Unhook() {
            if (active) zip.Progress = nullptr;
        }
    } unhook{m_cZ, listen};
    try {
        m_cZ.Zip();
    } catch (const std::exception& e) {
        return {false, std::string(kZippingFailed) + "\n" + e.what()};
    }
    if (m_cZ.Success()) return {true, kExportedTo + m_cZ.ZipFile()};
    return {false, reason.empty() ? std::string(kZippingFailed) : std::string(kZippingFailed) + "\n" + reason};
}

const char* PasswordPrompt(bool bConfirm) { return bConfirm ? kConfirmPassword : kEnterPassword; }

void AnswerRequest(const std::optional<std::string>& answer, std::string& out, bool& bCancel) {
    std::string trimmed = answer ? detail::TrimSpaces(*answer) : std::string();
    if (trimmed.empty()) {
        bCancel = true;
        return;
    }
    out = trimmed;
}

}  // namespace vvc::archive
