/*
 * Builds the configuration type chooser, pre-selects an option from the client configuration file
 * and writes the chosen form back. load() reads the file's kind line through PreselectedForm, and
 * saveChoice() maps the checked option to a ClientSettingsForm via selectedForm() and writes it. A
 * successful save, CLOSE and Escape all end in forms().unload(), and the unload() hook then
 * restarts the main window.
 */
#include "app/chooser.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

#include "client/service_actions.h"
#include "common/file_helpers.h"
#include "common/text_lines.h"
#include "gui/look.h"
#include "gui/option_group.h"
#include "gui/picture_button.h"
#include "gui/twips.h"
#include "platform/errors.h"

namespace vvc::gui {

TypeChooser& Forms::typeChooser() { return get<TypeChooser>(); }
void Forms::unloadTypeChooser() { unload<TypeChooser>(); }

namespace {

// The caption doubles as the accessible name, so a screen reader announces the same text the user
// sees.
QRadioButton* MakeOption(QWidget* parent, const char* name, const QString& caption) {
    auto* rb = new QRadioButton(caption, parent);
    rb->setObjectName(QString::fromLatin1(name));
    rb->setAccessibleName(caption);
    return rb;
}

}  // namespace

TypeChooser::TypeChooser(Forms& forms) : Form(forms) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));
    setClientSizeTwips(7485, 5000);

    // Decoration: the emblem, the panel of the options, the band of the buttons.
    auto* emblem = new Emblem(this, "Image1");
    PlaceTwips(emblem, 300, 240, 780, 780);
    auto* optionPanel = new Shape(this, "Shape1");
    PlaceTwips(optionPanel, 1320, 1860, 4845, 1470);
    auto* band = new Shape(this, "Image2", Shape::Style::Band);
    PlaceTwips(band, 0, 4290, 7485, 710);

    titleLabel = MakeTitle(this, "Label2", QStringLiteral("CONFIGURATION"));
    PlaceTwips(titleLabel, 1320, 360, 4845, 480);
    promptLabel = MakeLabel(this, "Label1", QStringLiteral("Make a choice for the tunnel configuration type"));
    promptLabel->setWordWrap(true);
    PlaceTwips(promptLabel, 1320, 1200, 4845, 480);

    sslTlsOption = MakeOption(this, "RBTNOPENVPN", QStringLiteral("SSL VPN configuration"));
    PlaceTwips(sslTlsOption, 2040, 2040, 3900, 300);
    ipsecOption = MakeOption(this, "RBTNIPSEC", QStringLiteral("IPsec configuration"));
    PlaceTwips(ipsecOption, 2040, 2400, 3900, 300);
    bothOption = MakeOption(this, "RBTNBOTH", QStringLiteral("Both configurations"));
    PlaceTwips(bothOption, 2040, 2760, 3900, 300);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(sslTlsOption);
    group->addButton(ipsecOption);
    group->addButton(bothOption);
    // Both is checked here, and load() changes this only when the file names a kind.
    bothOption->setChecked(true);

    helpButton = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(helpButton, 1320, 4440, 1095, 400);
    saveButton = new PictureButton(QStringLiteral("SAVE"), this, "BTNSave");
    PlaceTwips(saveButton, 4000, 4440, 1095, 400);
    closeButton = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(closeButton, 5070, 4440, 1095, 400);

    // Tab moves through the three options first, then HELP, SAVE and CLOSE, in screen order from
    // left to right.
    setTabChain({sslTlsOption, ipsecOption, bothOption, helpButton, saveButton, closeButton});
    new OptionGroup(this, {sslTlsOption, ipsecOption, bothOption});
    // Escape presses CLOSE, which unloads the window and so restarts the main window.
    setEscapeButton(closeButton);

    on(saveButton, &QAbstractButton::clicked, [this] { onSave(); });
    on(closeButton, &QAbstractButton::clicked, [this] { onClose(); });
    on(helpButton, &QAbstractButton::clicked, [this] { onHelp(); });
}

void TypeChooser::load() {
    const std::string file = ClientSettingsPath(forms().main().clientDir);
    if (FileExists(file)) {
        try {
            // When the file has no kind line, PreselectedForm gives nothing and the current
            // selection stands; a missing file skips the reading altogether.
            if (auto form = PreselectedForm(ReadLines(file))) {
                switch (*form) {
                case ClientSettingsForm::SslTlsOnly: sslTlsOption->setChecked(true); break;
                case ClientSettingsForm::IpsecOnly: ipsecOption->setChecked(true); break;
                case ClientSettingsForm::Both: bothOption->setChecked(true); break;
                }
            }
        } catch (const FileError& e) {
            // Nothing to pre-select from; the window still lets the user choose.
            dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        }
    }
    (void)forms().mainWindow();
    (sslTlsOption->isChecked() ? sslTlsOption : ipsecOption->isChecked() ? ipsecOption : bothOption)->setFocus();
}

// The checks run in option order; because the group is exclusive, at most one option is checked,
// and Both is the fallback.
ClientSettingsForm TypeChooser::selectedForm() const {
    if (sslTlsOption->isChecked()) return ClientSettingsForm::SslTlsOnly;
    if (ipsecOption->isChecked()) return ClientSettingsForm::IpsecOnly;
    return ClientSettingsForm::Both;
}

void TypeChooser::saveChoice() {
    const std::string file = ClientSettingsPath(forms().main().clientDir);
    try {
        WriteClientSettings(file, selectedForm());
    } catch (const FileError& e) {
        // The window stays open: the user can fix the cause and save again, or close it.
        dialogs().message("The client configuration file could not be written: " + file + "\n\n" + e.reason() + ".",
                          {}, Buttons::Ok, Icon::Critical);
        return;
    }
    (void)forms().mainWindow();
    // This is reached only after a successful write; closing the window then restarts the main
    // window through unload().
    forms().unload(*this);
}

void TypeChooser::onSave() { saveChoice(); }

void TypeChooser::onClose() { forms().unload(*this); }

// Opens the help page found under the main window's help folder in the browser.
void TypeChooser::onHelp() { RunBrowser(HelpPage(forms().main().helpDir)); }

void TypeChooser::unload() { forms().restartMain(); }

}  // namespace vvc::gui
