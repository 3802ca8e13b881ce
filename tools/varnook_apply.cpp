// varnook apply: the tunnels of a JSON document made, each created, changed or left
// alone.
#include "apply/tunnel_document.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "varnook_internal.h"

namespace vvc::cli {

// ---------------------------------------------------------------- apply

int Apply(const Arguments& args) {
    const std::string given = args.name("FILE");
    const std::string file = FilePath(given, "FILE");
    const bool json = args.has("json");
    apply::TunnelDocument document;
    // The document is parsed in full before ApplyDocument runs, so a parse error stops the command
    // before any tunnel is touched.
    try {
        document = apply::ParseTunnelDocument(platform::ReadFileBytes(file));
    } catch (const FileError& e) {
        Fail(given + ": " + e.what());
    } catch (const apply::DocumentError& e) {
        Fail(given + ": " + e.what() + "; nothing was changed");
    }
    apply::ApplyOptions options;
    options.dryRun = args.has("dry-run");
    options.prune = args.has("prune");
#ifdef _WIN32
    // The folder is the path up to its last backslash, so dir\a.json gives dir; tunnel files the
    // document names are then looked up there.
    options.documentFolder = file.substr(0, file.find_last_of('\\'));
#else
    options.documentFolder = file.substr(0, file.find_last_of('/'));
#endif
    const Installation in = ReadInstallation();
    ConsoleDialogs dialogs;
    Json lines = Json::array();
    int failed = 0;
    // The callback runs once for each tunnel line. Each failed line is counted, and in text mode
    // it is also written to standard error.
    apply::ApplyDocument(dialogs, in.places(), document, options, [&](const apply::ApplyLine& line) {
        const bool fault = line.result == "failed";
        failed += fault;
        if (fault && !json) {
            std::string error = line.error;
            // Line breaks in the error become spaces, so each failure takes exactly one varnook:
            // line on standard error.
            std::replace(error.begin(), error.end(), '\n', ' ');
            std::cerr << "varnook: " << Shown(line.kind + (line.kind.empty() ? "" : " ") + line.name + ": " + error)
                      << std::endl;
        }
        if (json) {
            JsonObject o;
            o.text("result", line.result).text("kind", line.kind).text("name", line.name);
            if (fault) o.text("error", line.error);
            lines.push_back(o.json());
        } else {
            Print(line.result + " " + (line.kind.empty() ? "-" : line.kind) + " " + line.name);
        }
    });
    // With --json, all lines are gathered and printed as one object once every tunnel has been
    // handled.
    if (json) PrintJson(JsonObject().flag("dry_run", options.dryRun).raw("tunnels", std::move(lines)).str());
    // Failures do not stop the other tunnels. They only change the exit code to kSomeFailed at the
    // end, after everything is printed.
    if (failed) throw Stop{kSomeFailed, std::to_string(failed) + " tunnel(s) could not be made as the document says", {}};
    return kDone;
}

}  // namespace vvc::cli
