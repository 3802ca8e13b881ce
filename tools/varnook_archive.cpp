// varnook export and import: the tunnels' files packed into a zip archive and
// unpacked from one.
#include "common/file_helpers.h"
#include "varnook_internal.h"

#ifdef VVC_WITH_ZIP
#include "archive/archive_files.h"
#include "archive/export_tunnels.h"
#include "archive/zip_extract.h"
#endif

namespace vvc::cli {

// ---------------------------------------------------------------- export, import

#ifdef VVC_WITH_ZIP

int Export(const Arguments& args) {
    args.noPositional();
    const std::optional<std::string> comment = args.text("comment");
    // A comment made only of spaces counts as empty and is refused before anything is read or
    // written.
    if (comment && archive::detail::TrimSpaces(*comment).empty()) Fail("--comment: the comment is empty");
    std::optional<std::string> password = ReadSecret(args, "password-file", "password-stdin", "password");
    if (password && archive::detail::TrimSpaces(*password).empty()) Fail("the password is empty");
    // --replace only makes sense together with --to, because the default export location is not
    // checked for an existing file.
    if (args.has("replace") && !args.has("to")) args.usage("--replace is for --to FILE");
    const std::optional<std::string> to = args.has("to") ? std::optional(FilePath(*args.raw("to"), "--to")) : std::nullopt;
    // Like add and import: a file that is there is replaced only when asked to.
    if (to && SingleFileExists(*to) && !args.has("replace")) {
        // The throw skips the wipe further down, so the password is wiped here first.
        if (password) archive::detail::Wipe(*password);
        throw Stop{kWouldReplace, "--to: " + *args.text("to") + " exists already; nothing was exported (--replace replaces it)", {}};
    }
    const Installation in = ReadInstallation();

    archive::ZipBuilder zip;
    // The builder asks for the password and the comment through these callbacks, and each one
    // answers from the value read above. The callbacks hold references, so they must not run after
    // the wipe.
    zip.passwordRequest = [&password](std::string& answer, std::int32_t, bool, bool& cancel) {
        archive::AnswerRequest(password, answer, cancel);
    };
    zip.commentRequest = [&comment](std::string& answer, bool& cancel) {
        archive::AnswerRequest(comment, answer, cancel);
    };
    // With --to, the archive is written to that file. Otherwise it goes into the export folder,
    // and zip.zipFile() names the file that was made.
    const archive::ExportResult result =
        to ? archive::ExportTunnelsTo(zip, *to, in.other.configDir, password.has_value(), comment.has_value())
           : archive::ExportTunnels(zip, in.other.exportDir, in.other.configDir, password.has_value(), comment.has_value());
    // The password is wiped before the result is checked, so a failed export clears it too.
    if (password) archive::detail::Wipe(*password);
    if (!result.success) Fail(result.message);
    // A path the user gave is printed back as given.
    const std::string file = to ? *args.text("to") : zip.zipFile();
    if (args.has("json"))
        PrintJson(JsonObject().text("result", "exported").text("archive", file).flag("encrypted", zip.encrypt()).str());
    else Print(to ? std::string(archive::kExportedTo) + file : result.message);
    return kDone;
}

// The archive is unpacked into the config folder. The handlers only record what went wrong, and
// the outcome is reported after extraction returns, never from inside a callback.
int Import(const Arguments& args) {
    const std::string source = FilePath(args.name("FILE"), "FILE");
    if (args.has("replace") && args.has("keep")) args.usage("--replace and --keep exclude each other");
    std::optional<std::string> password = ReadSecret(args, "password-file", "password-stdin", "password");
    const Installation in = ReadInstallation();

    bool needPassword = false;
    std::string wrongFor;
    std::vector<std::string> inTheWay;
    archive::ExtractHandler handler;
    // With no password given, this records that one is needed and declines. wrongBefore means the
    // given password already failed for this entry, so the entry is remembered and extraction
    // declines instead of retrying.
    handler.password = [&](const std::string& entry, bool wrongBefore, std::string& out) {
        if (!password) {
            needPassword = true;
            return false;
        }
        if (wrongBefore) {
            wrongFor = entry;
            return false;
        }
        out = *password;
        return true;
    };
    // The handler receives every existing file at once. --replace or --keep decide for all of
    // them. Without either, the list is kept for the report and extraction is cancelled.
    handler.overwriteAll = [&](const std::vector<std::string>& files) {
        if (args.has("replace")) return archive::OverwriteAnswer::Replace;
        if (args.has("keep")) return archive::OverwriteAnswer::Keep;
        inTheWay = files;
        return archive::OverwriteAnswer::Cancel;
    };
    const archive::ExtractResult result = archive::ExtractArchive(source, in.other.configDir, handler);
    if (password) archive::detail::Wipe(*password);
    const bool json = args.has("json");

    // Handler outcomes are reported before result.status, each with its own message. Files in the
    // way come first, with exit code kWouldReplace and the list of files.
    if (!inTheWay.empty()) {
        if (json) PrintJson(JsonObject().text("result", "would replace").list("files", inTheWay).str());
        else
            for (const std::string& f : inTheWay) Print(f);
        throw Stop{kWouldReplace,
                   std::to_string(inTheWay.size()) +
                       " file(s) of the archive exist already; nothing was imported (--replace replaces them, "
                       "--keep keeps them and imports the rest)",
                   {}};
    }
    if (needPassword) Fail(source + ": the archive is encrypted; give its password with --password-file or --password-stdin; nothing was imported");
    if (!wrongFor.empty()) Fail(source + ": the password does not open " + wrongFor + "; nothing was imported");
    switch (result.status) {
    case archive::ExtractStatus::Done: break;
    case archive::ExtractStatus::SourceMissing: Fail(source + ": " + archive::kFileDoesNotExist);
    default: {
        std::string message = result.message;
        // Line breaks in the message become spaces so the failure stays one line.
        std::replace(message.begin(), message.end(), '\n', ' ');
        Fail(source + ": " + message);
    }
    }
    // Refused entries always go to standard error, even with --json, where they are also listed
    // under "refused".
    for (const std::string& r : result.refused) std::cerr << "varnook: refused: " << Shown(r) << std::endl;
    if (json) {
        PrintJson(JsonObject()
                      .text("result", "imported")
                      .list("written", result.written)
                      .list("kept", result.kept)
                      .list("refused", result.refused)
                      .str());
    } else {
        for (const std::string& f : result.written) Print("imported " + f);
        for (const std::string& f : result.kept) Print("kept " + f);
    }
    return kDone;
}

#else

// Compiled only when VVC_WITH_ZIP is not defined. It fails with the name of the command that was
// asked for.
[[noreturn]] int NoArchive(const Arguments& args) {
    Fail(args.command + ": not available in this build (it was built without the zip archive parts)");
}

#endif

}  // namespace vvc::cli
