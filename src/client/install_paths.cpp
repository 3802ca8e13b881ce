#include "client/install_paths.h"

#include <optional>
#include <variant>

#include "platform/user_folders.h"

namespace vvc {

namespace {

std::string Read(RegRoot root, const char* key, const char* value, const char* fallback) {
    return RegistryText(GetRegistryValue(root, key, value, RegVariant{std::string(fallback)}));
}

// Windows: the Desktop of the account running the program. The default profile's
// "Desktop" is the system account's on Windows 10/11, which no user opens, and
// without that value the folder would be at the root of the drive, where other
// local users read it. No Desktop: no export folder, and the export says so.
// Linux: the prefix's value, as the machine holds it.
std::string ExportFolder() {
    const std::optional<std::string> desktop = platform::UserDesktopFolder();
    if (!desktop) return Read(RegRoot::Users, kShellFoldersKey, "Desktop", "") + "\\Varnook tunnels";
    return desktop->empty() ? std::string() : *desktop + "\\Varnook tunnels";
}

}  // namespace

std::string RegistryText(const RegVariant& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* n = std::get_if<std::int32_t>(&value)) return std::to_string(*n);
    if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&value)) return std::string(b->begin(), b->end());
    return {};
}

std::string ReadClientDir() { return Read(RegRoot::LocalMachine, kInstallKey, "inst_dir", "C:\\Program files\\OpenVPN"); }

InstallPaths ReadInstallPaths() {
    InstallPaths p;
    p.configDir = Read(RegRoot::LocalMachine, kInstallKey, "config_dir", "C:\\Program files\\OpenVPN\\Config") + "\\";
    p.templateDir =
        Read(RegRoot::LocalMachine, kInstallKey, "template_dir", "C:\\Program files\\OpenVPN\\templates") + "\\";
    p.helpDir = Read(RegRoot::LocalMachine, kInstallKey, "help", "C:\\Program files\\OpenVPN\\help") + "\\";
    p.exportDir = ExportFolder();
    p.windowsDir = Read(RegRoot::LocalMachine, kInstallKey, "windir", "C:\\Windows");
    return p;
}

}  // namespace vvc
