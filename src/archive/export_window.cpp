#include "archive/export_window.h"

#include <QCheckBox>
#include <QLabel>

#include "app/main_window.h"
#include "app/service_actions.h"
#include "archive/archive_files.h"
#include "archive/export_tunnels.h"
#include "common/file_helpers.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"

namespace vvc::gui {

frmZip& Forms::exportWindow() { return get<frmZip>(); }

// The main window's Export menu entry (Ctrl+E).
void Form1::ShowExportWindow() { forms().show(forms().exportWindow()); }

namespace {

constexpr char kTitle[] = "Varnook Velquist Client";

QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return box;
}

}  // namespace

frmZip::frmZip(Forms& forms) : ArchiveForm(forms) {
    setObjectName(QStringLiteral("frmZip"));
    setWindowTitle(QStringLiteral("Export tunnels"));
    setClientSizeTwips(7485, 4455);

    auto* Shape1 = new Shape(this, "Shape1");
    PlaceTwips(Shape1, 1320, 1440, 4845, 990);
    Shape1->lower();
    auto* Image1 = new Emblem(this, "Image1");
    PlaceTwips(Image1, 300, 240, 780, 780);
    auto* Image2 = new Rule(this, "Image2");
    PlaceTwips(Image2, 300, 3675, 6885, 90);

    Label2 = MakeTitle(this, "Label2", QStringLiteral("EXPORT"));
    PlaceTwips(Label2, 1320, 360, 4845, 480);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Export your tunnels"));
    Label1->setFont(look::HeadingFont(this));
    PlaceTwips(Label1, 1320, 1020, 4845, 300);

    chkEncrypt = MakeCheck(this, "chkEncrypt", QStringLiteral("En&crypt"));
    PlaceTwips(chkEncrypt, 1560, 1560, 4400, 330);
    chkAddComment = MakeCheck(this, "chkAddComment", QStringLiteral("Add &Comment"));
    PlaceTwips(chkAddComment, 1560, 1980, 4400, 330);

    placeProgressRow(1320, 2550, 4845, 510);

    BtnHelp = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(BtnHelp, 1320, 3855, 1095, 400);
    cmdSingleFile = new PictureButton(QStringLiteral("EXPORT"), this, "cmdSingleFile");
    PlaceTwips(cmdSingleFile, 3975, 3855, 1095, 400);
    BTNClose = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(BTNClose, 5070, 3855, 1095, 400);

    setTabChain({chkEncrypt, chkAddComment, BtnCancel, BtnHelp, cmdSingleFile, BTNClose});
    setEscapeButton(BTNClose);
    setWorkControls({chkEncrypt, chkAddComment, cmdSingleFile, BTNClose});
    cmdSingleFile->setFocus();

    on(cmdSingleFile, &QAbstractButton::clicked, [this] { cmdSingleFile_Click(); });
    on(BtnHelp, &QAbstractButton::clicked, [this] { BtnHelp_Click(); });
    on(BTNClose, &QAbstractButton::clicked, [this] { BTNClose_Click(); });
}

frmZip::~frmZip() = default;

void frmZip::Form_Load() {
    m_cZ = std::make_shared<archive::cZip>();
    QPointer<frmZip> self(this);
    m_cZ->PasswordRequest = [self](std::string& sPassword, std::int32_t lMax, bool bConfirm, bool& bCancel) {
        if (self) self->m_cZ_PasswordRequest(sPassword, lMax, bConfirm, bCancel);
        else bCancel = true;
    };
    m_cZ->CommentRequest = [self](std::string& sComment, bool& bCancel) {
        if (self) self->m_cZ_CommentRequest(sComment, bCancel);
        else bCancel = true;
    };
    m_cZ->Advance = [self](std::int32_t lPerMille, bool& bCancel) {
        if (self) self->m_cZ_Advance(lPerMille, bCancel);
        else bCancel = true;
    };
    archivePath_ = Q(forms().main().Exportpath + archive::kExportArchiveName);
    setIdleStatus(QStringLiteral("The archive is written to:\n") + archivePath_);
}

void frmZip::cmdSingleFile_Click() {
    if (working()) return;
    // Copies: the main window may restart while the run lets events through.
    const std::string Exportpath = forms().main().Exportpath;
    const std::string path = forms().main().path;
    const std::shared_ptr<archive::cZip> zip = m_cZ;  // alive for the whole run
    const archive::ExportResult result =
        archive::ExportTunnels(*zip, Exportpath, path, chkEncrypt->isChecked(), chkAddComment->isChecked());
    const bool cancelled = cancelRequested();
    if (!endWork()) return;
    if (!result.success && cancelled) {
        dialogs().message("The export was cancelled. Nothing was written.", kTitle, Buttons::Ok, Icon::Information);
        return;
    }
    dialogs().message(result.message, kTitle, Buttons::Ok, result.success ? Icon::Information : Icon::Exclamation);
}

void frmZip::m_cZ_PasswordRequest(std::string& sPassword, std::int32_t /*lMaxPasswordLength*/, bool bConfirm,
                                  bool& bCancel) {
    // Typed masked: nobody looking over the shoulder reads the archive's password.
    std::optional<std::string> answer = dialogs().input(archive::PasswordPrompt(bConfirm), {}, {}, /*masked=*/true);
    archive::AnswerRequest(answer, sPassword, bCancel);
    if (answer) archive::detail::Wipe(*answer);
}

void frmZip::m_cZ_CommentRequest(std::string& sComment, bool& bCancel) {
    archive::AnswerRequest(dialogs().input(archive::kEnterComment), sComment, bCancel);
}

void frmZip::m_cZ_Advance(std::int32_t lPerMille, bool& bCancel) {
    if (!advance(lPerMille, QStringLiteral("Packing the tunnel files into:\n") + archivePath_)) bCancel = true;
}

void frmZip::BtnHelp_Click() { RunBrowser(HelpPage(forms().main().help)); }

void frmZip::BTNClose_Click() {
    (void)forms().form1();
    forms().unload(*this);
}

}  // namespace vvc::gui
