/*
 * The export window. It places its controls in twips and, in load, creates a ZipBuilder whose
 * password, comment and progress callbacks reach the window through a QPointer, so a destroyed
 * window answers them with cancel. onExport runs archive::ExportTunnels synchronously. Each
 * progress callback goes through ArchiveWindow::advance, which shows the progress bar and lets
 * events through, so CANCEL, Esc and the close box work during the run. Afterwards endWork
 * restores the controls, and a message box reports the result, unless the window is being
 * destroyed.
 */
#include "archive/export_window.h"

#include <QCheckBox>
#include <QLabel>

#include "client/service_actions.h"
#include "archive/archive_files.h"
#include "archive/export_tunnels.h"
#include "common/file_helpers.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"

namespace vvc::gui {

ExportWindow& Forms::exportWindow() { return get<ExportWindow>(); }

namespace {

constexpr char kTitle[] = "Varnook Velquist Client";

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    // The accessible name drops the mnemonic marker: "En&crypt" becomes "Encrypt".
    box->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return box;
}

}  // namespace

ExportWindow::ExportWindow(Forms& forms) : ArchiveWindow(forms) {
    setObjectName(QStringLiteral("frmZip"));
    setWindowTitle(QStringLiteral("Export tunnels"));
    setClientSizeTwips(7485, 4455);

    auto* optionPanel = new Shape(this, "Shape1");
    PlaceTwips(optionPanel, 1320, 1440, 4845, 990);
    // Lowered so the panel is drawn behind the check boxes placed over it.
    optionPanel->lower();
    auto* emblem = new Emblem(this, "Image1");
    PlaceTwips(emblem, 300, 240, 780, 780);
    auto* rule = new Rule(this, "Image2");
    PlaceTwips(rule, 300, 3675, 6885, 90);

    titleLabel = MakeTitle(this, "Label2", QStringLiteral("EXPORT"));
    PlaceTwips(titleLabel, 1320, 360, 4845, 480);
    captionLabel = MakeLabel(this, "Label1", QStringLiteral("Export your tunnels"));
    captionLabel->setFont(look::HeadingFont(this));
    PlaceTwips(captionLabel, 1320, 1020, 4845, 300);

    encryptBox = MakeCheck(this, "chkEncrypt", QStringLiteral("En&crypt"));
    PlaceTwips(encryptBox, 1560, 1560, 4400, 330);
    commentBox = MakeCheck(this, "chkAddComment", QStringLiteral("Add &Comment"));
    PlaceTwips(commentBox, 1560, 1980, 4400, 330);

    // The status text spans 2550 to 3060. The progress row starts 60 twips lower, at 3120: the
    // 300-high bar is centered at 3170, and the 400-high CANCEL ends at 3520, above the rule at
    // 3675.
    placeProgressRow(1320, 2550, 4845, 510);

    helpButton = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(helpButton, 1320, 3855, 1095, 400);
    exportButton = new PictureButton(QStringLiteral("EXPORT"), this, "cmdSingleFile");
    PlaceTwips(exportButton, 3975, 3855, 1095, 400);
    closeButton = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(closeButton, 5070, 3855, 1095, 400);

    setTabChain({encryptBox, commentBox, cancelButton, helpButton, exportButton, closeButton});
    setEscapeButton(closeButton);
    // HELP and CANCEL stay out of this list, so both remain usable during a run.
    setWorkControls({encryptBox, commentBox, exportButton, closeButton});
    exportButton->setFocus();

    on(exportButton, &QAbstractButton::clicked, [this] { onExport(); });
    on(helpButton, &QAbstractButton::clicked, [this] { onHelp(); });
    on(closeButton, &QAbstractButton::clicked, [this] { onClose(); });
}

ExportWindow::~ExportWindow() = default;

void ExportWindow::load() {
    zipBuilder = std::make_shared<archive::ZipBuilder>();
    // The builder can outlive the window. The callbacks check the pointer and cancel when the
    // window is gone.
    QPointer<ExportWindow> self(this);
    zipBuilder->passwordRequest = [self](std::string& password, std::int32_t lMax, bool confirm, bool& cancel) {
        if (self) self->onPasswordRequest(password, lMax, confirm, cancel);
        else cancel = true;
    };
    zipBuilder->commentRequest = [self](std::string& comment, bool& cancel) {
        if (self) self->onCommentRequest(comment, cancel);
        else cancel = true;
    };
    zipBuilder->advance = [self](std::int32_t perMille, bool& cancel) {
        if (self) self->onAdvance(perMille, cancel);
        else cancel = true;
    };
    // The shown path is taken once, at load. onExport reads exportDir again when it runs.
    archivePath_ = Q(forms().main().exportDir + archive::kExportArchiveName);
    setIdleStatus(QStringLiteral("The archive is written to:\n") + archivePath_);
}

void ExportWindow::onExport() {
    // A second EXPORT click that arrives while events are let through during a run is ignored.
    if (working()) return;
    // Copies: the main window may restart while the run lets events through.
    const std::string exportDir = forms().main().exportDir;
    const std::string configDir = forms().main().configDir;
    // The local shared_ptr keeps the builder alive even if zipBuilder is replaced while the run
    // lets events through.
    const std::shared_ptr<archive::ZipBuilder> zip = zipBuilder;  // alive for the whole run
    const archive::ExportResult result =
        archive::ExportTunnels(*zip, exportDir, configDir, encryptBox->isChecked(), commentBox->isChecked());
    // Read before endWork, which clears the cancel flag.
    const bool cancelled = cancelRequested();
    // False means the window is being destroyed: nothing of it may be touched after this.
    if (!endWork()) return;
    // A cancel that came too late to stop a successful export still gets the success message.
    if (!result.success && cancelled) {
        dialogs().message("The export was cancelled. Nothing was written.", kTitle, Buttons::Ok, Icon::Information);
        return;
    }
    dialogs().message(result.message, kTitle, Buttons::Ok, result.success ? Icon::Information : Icon::Exclamation);
}

void ExportWindow::onPasswordRequest(std::string& password, std::int32_t /*maxLength*/, bool confirm,
                                  bool& cancel) {
    // Typed masked: nobody looking over the shoulder reads the archive's password.
    std::optional<std::string> answer = dialogs().input(archive::PasswordPrompt(confirm), {}, {}, /*masked=*/true);
    // The trimmed answer is copied into `password`. An empty or cancelled box sets `cancel`
    // instead.
    archive::AnswerRequest(answer, password, cancel);
    // The input box's own copy is zeroed once the answer has been taken.
    if (answer) archive::detail::Wipe(*answer);
}

void ExportWindow::onCommentRequest(std::string& comment, bool& cancel) {
    // The comment is not masked. An empty answer cancels the request in the same way as Cancel
    // does.
    archive::AnswerRequest(dialogs().input(archive::kEnterComment), comment, cancel);
}

void ExportWindow::onAdvance(std::int32_t perMille, bool& cancel) {
    // False from advance (CANCEL, Esc, the close box, an unload or the program ending) is passed
    // to the builder as a cancel.
    if (!advance(perMille, QStringLiteral("Packing the tunnel files into:\n") + archivePath_)) cancel = true;
}

void ExportWindow::onHelp() { RunBrowser(HelpPage(forms().main().helpDir)); }

void ExportWindow::onClose() {
    (void)forms().mainWindowLink();
    forms().unload(*this);
}

}  // namespace vvc::gui
