#pragma once
// The main window's variables. They live in the Forms registry, not in the
// widget, so unloading and loading the main window again (its restart) keeps
// them; only its controls return to their design state.
#include <string>

namespace vvc::gui {

struct MainWindowState {
    // Read by every window (code page program paths).
    std::string clientDir;    // client install directory, no trailing backslash
    std::string configDir;        // OpenVPN configuration directory, ends with "\"
    std::string templateDir;   // template directory, ends with "\"
    std::string helpDir;        // help directory, ends with "\"
    std::string exportDir;  // export folder ("<Desktop>\Varnook tunnels")
    std::string windowsDir;     // Windows directory

    // The main window's own.
    std::string configuredKind;  // "OpenVPN", "IPsec", "Both" or ""
    std::string selectedSuffix;  // " (SSL/TLS)" or "   (IPsec)" after a double-click
};

}  // namespace vvc::gui
