/*
 * Builds the Import window, copies a chosen zip archive into the configuration folder and reports
 * the outcome. The constructor places every control in twips and connects BROWSE, IMPORT, Enter in
 * the path box, HELP and CLOSE. load() must run before BROWSE, because it sets the dialog's
 * starting folder and the idle status. onImport turns the typed path into code page text and
 * passes it to ExtractArchive. ExtractArchive gives archive::ExtractArchive a handler that asks
 * for passwords and overwrite choices through dialogs() and drives the progress row. It then shows
 * one message chosen by the result's status.
 */
#include "archive/import_window.h"

#include <QLabel>
#include <QLineEdit>

#include "client/service_actions.h"
#include "archive/archive_files.h"
#include "archive/zip_extract.h"
#include "common/file_helpers.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"

namespace vvc::gui {

ImportWindow& Forms::importWindow() { return get<ImportWindow>(); }

namespace {

constexpr char kTitle[] = "Varnook Velquist Client";
// Files named in one question at most; the rest are counted.
constexpr std::size_t kFilesNamed = 10;

// Drops only one trailing backslash, and only when the folder has more than one character. For
// example "C:\cfg\" becomes "C:\cfg", while "\" stays as it is.
std::string WithoutTrailingBackslash(std::string folder) {
    if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    return folder;
}

// One file is named in a single sentence. Longer lists give the count, name the first kFilesNamed
// files and count the rest: 13 files show 10 names and "... and 3 more".
std::string OverwriteQuestion(const std::vector<std::string>& files) {
    if (files.size() == 1)
        return "The file " + files.front() +
               " exists already.\n\nReplace it with the file of the archive?\n(No keeps it and imports the other "
               "files.)";
    std::string text = std::to_string(files.size()) + " files exist already:\n";
    for (std::size_t i = 0; i < files.size() && i < kFilesNamed; ++i) text += "\n" + files[i];
    if (files.size() > kFilesNamed) text += "\n... and " + std::to_string(files.size() - kFilesNamed) + " more";
    return text + "\n\nReplace them with the files of the archive?\n(No keeps them and imports the other files.)";
}

}  // namespace

ImportWindow::ImportWindow(Forms& forms) : ArchiveWindow(forms) {
    setObjectName(QStringLiteral("frmunzipper"));
    setWindowTitle(QStringLiteral("Import"));
    setClientSizeTwips(7485, 4215);

    auto* pathPanel = new Shape(this, "Shape1");
    PlaceTwips(pathPanel, 1320, 1380, 4845, 780);
    auto* emblem = new Emblem(this, "Image1");
    PlaceTwips(emblem, 300, 240, 780, 780);
    auto* rule = new Rule(this, "Image2");
    PlaceTwips(rule, 300, 3435, 6885, 90);

    titleLabel = MakeTitle(this, "Label2", QStringLiteral("IMPORT"));
    PlaceTwips(titleLabel, 1320, 360, 4845, 480);
    archivePathLabel = MakeLabel(this, "Label1", QStringLiteral("&Zip archive to import"));
    archivePathLabel->setAccessibleName(QStringLiteral("Zip archive to import"));
    archivePathLabel->setFont(look::HeadingFont(this));
    PlaceTwips(archivePathLabel, 1320, 1020, 4845, 300);

    archivePathEdit = new QLineEdit(this);
    archivePathEdit->setObjectName(QStringLiteral("Text1"));
    archivePathEdit->setAccessibleName(QStringLiteral("Zip archive to import"));
    PlaceTwips(archivePathEdit, 1500, 1590, 3420, 360);
    archivePathLabel->setBuddy(archivePathEdit);
    browseButton = new PictureButton(QStringLiteral("BROWSE"), this, "Command1");
    PlaceTwips(browseButton, 4980, 1570, 1095, 400);

    placeProgressRow(1320, 2280, 4845, 510);

    helpButton = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(helpButton, 1320, 3615, 1095, 400);
    importButton = new PictureButton(QStringLiteral("IMPORT"), this, "Command2");
    PlaceTwips(importButton, 3975, 3615, 1095, 400);
    closeButton = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(closeButton, 5070, 3615, 1095, 400);

    setTabChain({archivePathEdit, browseButton, cancelButton, helpButton, importButton, closeButton});
    setEscapeButton(closeButton);
    // These are the controls handed to the base class for a run. HELP and the progress row's
    // cancelButton are not among them.
    setWorkControls({archivePathEdit, browseButton, importButton, closeButton});
    archivePathEdit->setFocus();

    on(browseButton, &QAbstractButton::clicked, [this] { onBrowse(); });
    on(importButton, &QAbstractButton::clicked, [this] { onImport(); });
    // Enter in the path box imports, as the IMPORT button does.
    on(archivePathEdit, &QLineEdit::returnPressed, [this] { onImport(); });
    on(helpButton, &QAbstractButton::clicked, [this] { onHelp(); });
    on(closeButton, &QAbstractButton::clicked, [this] { onClose(); });
}

ImportWindow::~ImportWindow() = default;

// The browse dialog first opens in the export folder. The status shows the configuration folder
// without its trailing backslash.
void ImportWindow::load() {
    archiveDialog.InitDir = forms().main().exportDir;
    setIdleStatus(QStringLiteral("The files are copied into:\n") + Q(WithoutTrailingBackslash(forms().main().configDir)));
}

void ImportWindow::onBrowse() {
    // The dialog holds the file last chosen and opens where it lies, as the SSL/TLS
    // editor's does; the export folder the first time.
    OpenFileRequest request{{}, archiveDialog.Filter, archiveDialog.InitDir, archiveDialog.FileName};
    // When a file is already held, the initial folder is cleared so that the dialog opens where
    // that file lies.
    if (!request.fileName.empty()) request.initialDir.clear();
    if (auto chosen = dialogs().openFile(request)) archiveDialog.FileName = *chosen;
    // Cancel leaves the name the dialog held before (none the first time).
    archivePathEdit->setText(Q(archiveDialog.FileName));
}

void ImportWindow::onImport() {
    // A second click or Enter while a run is under way is ignored.
    if (working()) return;
    // The result is empty when the path holds characters the code page cannot hold; the user is
    // then told and nothing is read.
    const std::optional<std::string> source = ToCodePage(archivePathEdit->text());
    if (!source) {
        dialogs().message("This program cannot use a file whose name holds such characters. Please rename the file "
                          "or choose another one.",
                          kTitle, Buttons::Ok, Icon::Exclamation);
        return;
    }
    (void)ExtractArchive(*source, forms().main().configDir);
}

bool ImportWindow::ExtractArchive(const std::string& source, const std::string& destination) {
    const QString status = QStringLiteral("Copying the files into:\n") + Q(WithoutTrailingBackslash(destination));
    // The progress and cancel callbacks share this flag. Progress sets it when advance() returns
    // false, and the core sees it at its next cancel check after a reported step.
    bool stop = false;
    archive::ExtractHandler handler;
    handler.password = [this](const std::string& entry, bool wrongBefore, std::string& password) {
        const std::string prompt = (wrongBefore ? "The password does not open " + entry + ".\n"
                                                : "The archive's file " + entry + " is encrypted.\n") +
                                   "Enter its password:";
        std::optional<std::string> answer = dialogs().input(prompt, kTitle, {}, /*masked=*/true);
        // A cancelled or empty answer returns false. The core then ends the import as cancelled
        // with nothing changed.
        if (!answer || answer->empty()) return false;
        password = *answer;
        // The dialog's copy of the password is wiped once it has been moved into the core's
        // string.
        archive::detail::Wipe(*answer);
        return true;
    };
    handler.overwriteAll = [this](const std::vector<std::string>& files) {
        // One answer covers every existing file: Yes replaces them all, No keeps them all, and any
        // other answer cancels the whole import.
        switch (dialogs().message(OverwriteQuestion(files), kTitle, Buttons::YesNoCancel, Icon::Question)) {
        case Answer::Yes: return archive::OverwriteAnswer::Replace;
        case Answer::No: return archive::OverwriteAnswer::Keep;
        default: return archive::OverwriteAnswer::Cancel;
        }
    };
    handler.progress = [this, &stop, &status](std::uint64_t done, std::uint64_t total) {
        // An empty total counts as finished. Otherwise the share is scaled to kWhole: 3 bytes done
        // of 12 gives a quarter of kWhole.
        const int perMille = total == 0 ? kWhole : static_cast<int>(done * kWhole / total);
        if (!advance(perMille, status)) stop = true;
    };
    handler.cancel = [&stop] { return stop; };

    const std::string dest = destination;  // a copy: the main window may restart meanwhile
    const archive::ExtractResult result = archive::ExtractArchive(source, dest, handler);
    // When endWork() returns false, no message is shown and the list is not refreshed; only the
    // result's ok() is returned.
    if (!endWork()) return result.ok();

    switch (result.status) {
    case archive::ExtractStatus::SourceMissing:
        dialogs().message(archive::kFileDoesNotExist, kTitle, Buttons::Ok, Icon::None);
        return false;
    case archive::ExtractStatus::Done:
        // The imported tunnels show in the main window's list at once.
        if (!result.written.empty())
            if (MainWindowLink* main = forms().loadedMainWindowLink()) main->refreshTunnelList(forms().main().configuredKind);
        dialogs().message(result.message, kTitle, Buttons::Ok, Icon::Information);
        return true;
    case archive::ExtractStatus::Cancelled:
        dialogs().message(result.message, kTitle, Buttons::Ok, Icon::Information);
        return false;
    // Every other status, such as too large, no space, damaged or nothing to extract, shows the
    // core's message with an exclamation icon.
    default:
        dialogs().message(result.message, kTitle, Buttons::Ok, Icon::Exclamation);
        return false;
    }
}

void ImportWindow::onHelp() { RunBrowser(HelpPage(forms().main().helpDir)); }

void ImportWindow::onClose() {
    (void)forms().mainWindowLink();
    forms().unload(*this);
}

}  // namespace vvc::gui
