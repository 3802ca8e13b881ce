#include "ssltls/tunnel_setup.h"

#include <exception>

#include "common/file_helpers.h"
#include "gui/dialogs.h"

namespace vvc::ssltls {

using gui::Buttons;
using gui::Icon;

std::vector<std::string> OfferedTunnelTypes(const std::string& templateDir) {
    std::vector<std::string> offered;
    for (std::string& type : TunnelTypes(templateDir))
        if (TemplateExists(templateDir, type)) offered.push_back(std::move(type));
    return offered;
}

std::string MissingTemplateText(const std::string& templateDir, const std::string& type) {
    return "The template of the tunnel type " + type + " does not exist: " + TemplatePath(templateDir, type);
}

std::vector<Field> FieldsNotOffered(const TemplateFieldSet& set, const TunnelFields& fields) {
    std::vector<Field> refused;
    for (std::size_t f = 0; f < kFieldCount; ++f)
        if (!set.offers[f] && f != kName && f != kTunnelType && !fields[f].empty())
            refused.push_back(static_cast<Field>(f));
    return refused;
}

bool ProvisionAdapter(gui::Dialogs& dialogs, const std::string& clientDir, const std::string& configDir,
                      const std::string& name, DriverWait wait, const Waiter& waiter) {
    const std::string installer = AddTapBatchPath(clientDir);
    bool installed = false;
    if (!FileExists(installer)) {
        ReportBatchNotStarted(dialogs, installer);  // no installer: nothing to wait for
    } else if (wait == DriverWait::AskUser) {
        // The box stays up while the installer runs; once the user closes it, the
        // rest of the installer's time is waited for, so its outcome is known.
        const auto box = [&] {
            dialogs.message(std::string(kDriversText), std::string(kDriversTitle), Buttons::Ok, Icon::None);
        };
        installed = ReportBatchRun(dialogs, installer, RunBatch(installer, kInstallerLimit, waiter, box),
                                   kInstallerLimit, false);
    } else {
        installed = ReportBatchRun(dialogs, installer, RunBatch(installer, kInstallerLimit, waiter), kInstallerLimit,
                                   true);
    }

    // The list is read once the lister has rewritten it.
    const std::string lister = ShowAdaptersBatchPath(configDir);
    const bool listed = ReportBatchRun(dialogs, lister, RunBatch(lister, kListerLimit, waiter), kListerLimit, true);

    AdapterNamingResult named;
    try {
        named = NameNewAdapter(configDir, name);
    } catch (const std::exception& e) {
        // The tunnel is saved all the same; only its adapter keeps the name it has.
        dialogs.message(std::string(e.what()) + "\n\nNo network adapter was named " + name + ".", {}, Buttons::Ok,
                        Icon::Exclamation);
        return false;
    }
    switch (named.outcome) {
    case AdapterNaming::Named: return true;
    case AdapterNaming::NoNewAdapter:
        // After a failed step, said already.
        if (installed && listed)
            dialogs.message("The adapter list " + AdapterListPath(configDir) + " names no new network adapter (" +
                                std::string(kNewAdapterPrefix) + "...), so none was named " + name + ".",
                            {}, Buttons::Ok, Icon::Exclamation);
        break;
    case AdapterNaming::ListMissing:
        // Said already when the lister did not run.
        if (listed)
            dialogs.message("The adapter list does not exist: " + AdapterListPath(configDir) +
                                "\n\nNo network adapter was named " + name + ".",
                            {}, Buttons::Ok, Icon::Exclamation);
        break;
    case AdapterNaming::WriteFailed:
        dialogs.message("The network adapter " + named.identifier + " could not be named " + name +
                            " in the registry: HKEY_LOCAL_MACHINE\\" + AdapterConnectionKey(named.identifier),
                        {}, Buttons::Ok, Icon::Exclamation);
        break;
    }
    return false;
}

}  // namespace vvc::ssltls
