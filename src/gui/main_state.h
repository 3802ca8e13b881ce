#pragma once
// The main window's variables. They live in the Forms registry, not in the
// widget, so unloading and loading the main window again (its restart) keeps
// them; only its controls return to their design state.
#include <string>

namespace vvc::gui {

struct MainWindowState {
    // Read by every window (code page program paths).
    std::string Frompath;    // client install directory, no trailing backslash
    std::string path;        // OpenVPN configuration directory, ends with "\"
    std::string templates;   // template directory, ends with "\"
    std::string help;        // help directory, ends with "\"
    std::string Exportpath;  // export folder ("<Desktop>\Varnook tunnels")
    std::string winpath;     // Windows directory

    // The main window's own.
    std::string ConfiguredKind;  // "OpenVPN", "IPsec", "Both" or ""
    std::string SelectedSuffix;  // " (SSL/TLS)" or "   (IPsec)" after a double-click
};

}  // namespace vvc::gui
