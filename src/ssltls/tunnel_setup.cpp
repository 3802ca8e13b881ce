#include "ssltls/tunnel_setup.h"

#include <exception>

#include "common/file_helpers.h"
#include "gui/dialogs.h"

namespace vvc::ssltls {

using gui::Buttons;
using gui::Icon;

std::vector<std::string> OfferedTunnelTypes(const std::string& templates) {
    std::vector<std::string> offered;
    for (std::string& type : TunnelTypes(templates))
        if (TemplateExists(templates, type)) offered.push_back(std::move(type));
    return offered;
}

std::string MissingTemplateText(const std::string& templates, const std::string& type) {
    return "The template of the tunnel type " + type + " does not exist: " + TemplatePath(templates, type);
}

std::vector<Field> FieldsNotOffered(const TemplateFieldSet& set, const TunnelFields& fields) {
    std::vector<Field> refused;
    for (std::size_t f = 0; f < kFieldCount; ++f)
        if (!set.offers[f] && f != kName && f != kTunnelType && !fields[f].empty())
            refused.push_back(static_cast<Field>(f));
    return refused;
}

namespace {

// Runs a batch file and waits for it; false (told, naming it) when it did not run to its end.
bool RunAndWait(gui::Dialogs& dialogs, const std::string& batch, std::chrono::seconds limit, const BusyScope& busy) {
    if (!FileExists(batch)) {
        ReportBatchNotStarted(dialogs, batch);
        return false;
    }
    bool finished = false;
    {
        const auto scope = busy ? busy() : nullptr;
        finished = RunBrowser1AndWait(batch, limit);
    }
    if (!finished)
        dialogs.message("The batch file could not be started or did not finish within " +
                            std::to_string(limit.count()) + " seconds: " + batch,
                        {}, Buttons::Ok, Icon::Exclamation);
    return finished;
}

}  // namespace

void ProvisionAdapter(gui::Dialogs& dialogs, const std::string& Frompath, const std::string& path,
                      const std::string& name, DriverWait wait, const BusyScope& busy) {
    const std::string installer = AddTapBatchPath(Frompath);
    if (wait == DriverWait::AskUser) {
        if (StartBatch(dialogs, installer))
            dialogs.message(std::string(kDriversText), std::string(kDriversTitle), Buttons::Ok, Icon::None);
    } else {
        RunAndWait(dialogs, installer, kInstallerLimit, busy);
    }

    // The list is read once the lister has rewritten it.
    const std::string lister = ShowAdaptersBatchPath(path);
    const bool listed = RunAndWait(dialogs, lister, kListerLimit, busy);

    AdapterNamingResult named;
    try {
        named = NameNewAdapter(path, name);
    } catch (const std::exception& e) {
        // The tunnel is saved all the same; only its adapter keeps the name it has.
        dialogs.message(std::string(e.what()) + "\n\nNo network adapter was named " + name + ".", {}, Buttons::Ok,
                        Icon::Exclamation);
        return;
    }
    switch (named.outcome) {
    case AdapterNaming::Named:
    case AdapterNaming::NoNewAdapter: break;
    case AdapterNaming::ListMissing:
        // Said already when the lister did not run.
        if (listed)
            dialogs.message("The adapter list does not exist: " + AdapterListPath(path) +
                                "\n\nNo network adapter was named " + name + ".",
                            {}, Buttons::Ok, Icon::Exclamation);
        break;
    case AdapterNaming::WriteFailed:
        dialogs.message("The network adapter " + named.identifier + " could not be named " + name +
                            " in the registry: HKEY_LOCAL_MACHINE\\" + AdapterConnectionKey(named.identifier),
                        {}, Buttons::Ok, Icon::Exclamation);
        break;
    }
}

}  // namespace vvc::ssltls
