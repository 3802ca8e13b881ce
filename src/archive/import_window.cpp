#include "archive/import_window.h"

#include <QLabel>
#include <QLineEdit>

#include "app/main_window.h"
#include "app/service_actions.h"
#include "archive/archive_files.h"
#include "archive/zip_extract.h"
#include "common/file_helpers.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"

namespace vvc::gui {

frmunzipper& Forms::importWindow() { return get<frmunzipper>(); }

// The main window's Import menu entry (Ctrl+I).
void Form1::ShowImportWindow() { forms().show(forms().importWindow()); }

namespace {

constexpr char kTitle[] = "Varnook Velquist Client";
// Files named in one question at most; the rest are counted.
constexpr std::size_t kFilesNamed = 10;

std::string WithoutTrailingBackslash(std::string folder) {
    if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    return folder;
}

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

frmunzipper::frmunzipper(Forms& forms) : ArchiveForm(forms) {
    setObjectName(QStringLiteral("frmunzipper"));
    setWindowTitle(QStringLiteral("Import"));
    setClientSizeTwips(7485, 4215);

    auto* Shape1 = new Shape(this, "Shape1");
    PlaceTwips(Shape1, 1320, 1380, 4845, 780);
    auto* Image1 = new Emblem(this, "Image1");
    PlaceTwips(Image1, 300, 240, 780, 780);
    auto* Image2 = new Rule(this, "Image2");
    PlaceTwips(Image2, 300, 3435, 6885, 90);

    Label2 = MakeTitle(this, "Label2", QStringLiteral("IMPORT"));
    PlaceTwips(Label2, 1320, 360, 4845, 480);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("&Zip archive to import"));
    Label1->setAccessibleName(QStringLiteral("Zip archive to import"));
    Label1->setFont(look::HeadingFont(this));
    PlaceTwips(Label1, 1320, 1020, 4845, 300);

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setAccessibleName(QStringLiteral("Zip archive to import"));
    PlaceTwips(Text1, 1500, 1590, 3420, 360);
    Label1->setBuddy(Text1);
    Command1 = new PictureButton(QStringLiteral("BROWSE"), this, "Command1");
    PlaceTwips(Command1, 4980, 1570, 1095, 400);

    placeProgressRow(1320, 2280, 4845, 510);

    BtnHelp = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(BtnHelp, 1320, 3615, 1095, 400);
    Command2 = new PictureButton(QStringLiteral("IMPORT"), this, "Command2");
    PlaceTwips(Command2, 3975, 3615, 1095, 400);
    BTNClose = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(BTNClose, 5070, 3615, 1095, 400);

    setTabChain({Text1, Command1, BtnCancel, BtnHelp, Command2, BTNClose});
    setEscapeButton(BTNClose);
    setWorkControls({Text1, Command1, Command2, BTNClose});
    Text1->setFocus();

    on(Command1, &QAbstractButton::clicked, [this] { Command1_Click(); });
    on(Command2, &QAbstractButton::clicked, [this] { Command2_Click(); });
    // Enter in the path box imports, as the IMPORT button does.
    on(Text1, &QLineEdit::returnPressed, [this] { Command2_Click(); });
    on(BtnHelp, &QAbstractButton::clicked, [this] { BtnHelp_Click(); });
    on(BTNClose, &QAbstractButton::clicked, [this] { BTNClose_Click(); });
}

frmunzipper::~frmunzipper() = default;

void frmunzipper::Form_Load() {
    CommonDialog1.InitDir = forms().main().Exportpath;
    setIdleStatus(QStringLiteral("The files are copied into:\n") + Q(WithoutTrailingBackslash(forms().main().path)));
}

void frmunzipper::Command1_Click() {
    // The dialog holds the file last chosen and opens where it lies, as the SSL/TLS
    // editor's does; the export folder the first time.
    OpenFileRequest request{{}, CommonDialog1.Filter, CommonDialog1.InitDir, CommonDialog1.FileName};
    if (!request.fileName.empty()) request.initialDir.clear();
    if (auto chosen = dialogs().openFile(request)) CommonDialog1.FileName = *chosen;
    // Cancel leaves the name the dialog held before (none the first time).
    Text1->setText(Q(CommonDialog1.FileName));
}

void frmunzipper::Command2_Click() {
    if (working()) return;
    const std::optional<std::string> source = ToCodePage(Text1->text());
    if (!source) {
        dialogs().message("This program cannot use a file whose name holds such characters. Please rename the file "
                          "or choose another one.",
                          kTitle, Buttons::Ok, Icon::Exclamation);
        return;
    }
    (void)vbExtractZIP(*source, forms().main().path);
}

bool frmunzipper::vbExtractZIP(const std::string& sSource, const std::string& sDest) {
    const QString status = QStringLiteral("Copying the files into:\n") + Q(WithoutTrailingBackslash(sDest));
    bool stop = false;
    archive::ExtractHandler handler;
    handler.password = [this](const std::string& entry, bool wrongBefore, std::string& password) {
        const std::string prompt = (wrongBefore ? "The password does not open " + entry + ".\n"
                                                : "The archive's file " + entry + " is encrypted.\n") +
                                   "Enter its password:";
        std::optional<std::string> answer = dialogs().input(prompt, kTitle, {}, /*masked=*/true);
        if (!answer || answer->empty()) return false;
        password = *answer;
        archive::detail::Wipe(*answer);
        return true;
    };
    handler.overwriteAll = [this](const std::vector<std::string>& files) {
        switch (dialogs().message(OverwriteQuestion(files), kTitle, Buttons::YesNoCancel, Icon::Question)) {
        case Answer::Yes: return archive::OverwriteAnswer::Replace;
        case Answer::No: return archive::OverwriteAnswer::Keep;
        default: return archive::OverwriteAnswer::Cancel;
        }
    };
    handler.progress = [this, &stop, &status](std::uint64_t done, std::uint64_t total) {
        const int perMille = total == 0 ? kWhole : static_cast<int>(done * kWhole / total);
        if (!advance(perMille, status)) stop = true;
    };
    handler.cancel = [&stop] { return stop; };

    const std::string dest = sDest;  // a copy: the main window may restart meanwhile
    const archive::ExtractResult result = archive::vbExtractZIP(sSource, dest, handler);
    if (!endWork()) return result.ok();

    switch (result.status) {
    case archive::ExtractStatus::SourceMissing:
        dialogs().message(archive::kFileDoesNotExist, kTitle, Buttons::Ok, Icon::None);
        return false;
    case archive::ExtractStatus::Done:
        // The imported tunnels show in the main window's list at once.
        if (!result.written.empty())
            if (Form1* main = forms().find<Form1>()) main->Checkbtn(forms().main().ConfiguredKind);
        dialogs().message(result.message, kTitle, Buttons::Ok, Icon::Information);
        return true;
    case archive::ExtractStatus::Cancelled:
        dialogs().message(result.message, kTitle, Buttons::Ok, Icon::Information);
        return false;
    default:
        dialogs().message(result.message, kTitle, Buttons::Ok, Icon::Exclamation);
        return false;
    }
}

void frmunzipper::BtnHelp_Click() { RunBrowser(HelpPage(forms().main().help)); }

void frmunzipper::BTNClose_Click() {
    (void)forms().form1();
    forms().unload(*this);
}

}  // namespace vvc::gui
