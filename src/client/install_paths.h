#pragma once
// Where the client is installed: the registry values of the OpenVPN GUI
// installation, with their defaults and the separators the main window's
// variables carry. Raises UnsupportedValueType (1001) for a value of a type the
// registry helper does not handle.
#include <string>

#include "common/registry_helpers.h"

namespace vvc {

inline constexpr const char* kInstallKey = "SOFTWARE\\OpenVPN-GUI";  // HKEY_LOCAL_MACHINE
inline constexpr const char* kShellFoldersKey =
    ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";  // HKEY_USERS

// A registry value as text: a string as it is, a number in decimal, bytes as they are.
std::string RegistryText(const RegVariant& value);

// clientDir: "inst_dir", default "C:\Program files\OpenVPN", as read.
std::string ReadClientDir();

struct InstallPaths {
    std::string configDir;        // "config_dir" + "\"
    std::string templateDir;   // "template_dir" + "\"
    std::string helpDir;        // "help" + "\"
    std::string exportDir;  // the Desktop + "\Varnook tunnels" (Windows: the account's own; "" without one)
    std::string windowsDir;     // "windir", as read
};

// Read in this order: config_dir, template_dir, help, Desktop (Linux; Windows asks
// for the account's Desktop instead), windir. The separator is appended without
// looking at the value.
InstallPaths ReadInstallPaths();

}  // namespace vvc
