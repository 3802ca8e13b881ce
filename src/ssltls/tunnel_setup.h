#pragma once
// The steps of an SSL/TLS save around the tunnel files: which tunnel types the
// templates offer, which fields a template takes, and the virtual adapter a new
// tunnel gets from the client installation's batch files. The editor window and
// the command line both run them; what goes wrong is told through the dialogs seam.
#include <chrono>
#include <string>
#include <vector>

#include "client/service_actions.h"
#include "ssltls/tunnel_file.h"

namespace vvc::gui {
class Dialogs;
}

namespace vvc::ssltls {

// The tunnel types a tunnel can be made of: TunnelTypes less the names that have no
// template (a file of the folder not named type + ".ovpn").
std::vector<std::string> OfferedTunnelTypes(const std::string& templateDir);

// "The template of the tunnel type TYPE does not exist: " + its template path.
std::string MissingTemplateText(const std::string& templateDir, const std::string& type);

// The fields holding a value that the template does not offer, in field order (name
// and type are always offered).
std::vector<Field> FieldsNotOffered(const TemplateFieldSet& set, const TunnelFields& fields);

// How long a save waits for the adapter lister before reading its list, and (when
// nobody is there to close the drivers box) for the adapter installer.
inline constexpr std::chrono::seconds kListerLimit{30};
inline constexpr std::chrono::seconds kInstallerLimit{300};

enum class DriverWait {
    AskUser,           // start the installer and show the drivers box until the user closes it
    WaitForInstaller,  // run the installer and wait for it to end (no one to ask)
};

// Installs a virtual adapter for the new tunnel `name` and names it: the installer
// (addtap.bat), then the lister (showadapters.bat, waited for), then the first "LAN-"
// adapter of the list gets the name. A step that fails (a batch file that does not
// run, or ends with a non-zero exit code) is told and the save goes on: the tunnel is
// saved all the same, only its adapter keeps the name it has. True when an adapter
// was named.
bool ProvisionAdapter(gui::Dialogs& dialogs, const std::string& clientDir, const std::string& configDir,
                      const std::string& name, DriverWait wait, const Waiter& waiter = {});

}  // namespace vvc::ssltls
