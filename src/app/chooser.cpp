#include "app/chooser.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>

#include "app/service_actions.h"
#include "common/file_helpers.h"
#include "common/text_lines.h"
#include "gui/look.h"
#include "gui/option_group.h"
#include "gui/picture_button.h"
#include "gui/twips.h"
#include "platform/errors.h"

namespace vvc::gui {

Form3& Forms::form3() { return get<Form3>(); }

namespace {

QRadioButton* MakeOption(QWidget* parent, const char* name, const QString& caption) {
    auto* rb = new QRadioButton(caption, parent);
    rb->setObjectName(QString::fromLatin1(name));
    rb->setAccessibleName(caption);
    return rb;
}

}  // namespace

Form3::Form3(Forms& forms) : Form(forms) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));
    setClientSizeTwips(7485, 5000);

    // Decoration: the emblem, the panel of the options, the band of the buttons.
    auto* Image1 = new Emblem(this, "Image1");
    PlaceTwips(Image1, 300, 240, 780, 780);
    auto* Shape1 = new Shape(this, "Shape1");
    PlaceTwips(Shape1, 1320, 1860, 4845, 1470);
    auto* Image2 = new Shape(this, "Image2", Shape::Style::Band);
    PlaceTwips(Image2, 0, 4290, 7485, 710);

    Label2 = MakeTitle(this, "Label2", QStringLiteral("CONFIGURATION"));
    PlaceTwips(Label2, 1320, 360, 4845, 480);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Make a choice for the tunnel configuration type"));
    Label1->setWordWrap(true);
    PlaceTwips(Label1, 1320, 1200, 4845, 480);

    RBTNOPENVPN = MakeOption(this, "RBTNOPENVPN", QStringLiteral("SSL VPN configuration"));
    PlaceTwips(RBTNOPENVPN, 2040, 2040, 3900, 300);
    RBTNIPSEC = MakeOption(this, "RBTNIPSEC", QStringLiteral("IPsec configuration"));
    PlaceTwips(RBTNIPSEC, 2040, 2400, 3900, 300);
    RBTNBOTH = MakeOption(this, "RBTNBOTH", QStringLiteral("Both configurations"));
    PlaceTwips(RBTNBOTH, 2040, 2760, 3900, 300);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(RBTNOPENVPN);
    group->addButton(RBTNIPSEC);
    group->addButton(RBTNBOTH);
    RBTNBOTH->setChecked(true);

    BtnHelp = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(BtnHelp, 1320, 4440, 1095, 400);
    BTNSave = new PictureButton(QStringLiteral("SAVE"), this, "BTNSave");
    PlaceTwips(BTNSave, 4000, 4440, 1095, 400);
    BTNClose = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(BTNClose, 5070, 4440, 1095, 400);

    setTabChain({RBTNOPENVPN, RBTNIPSEC, RBTNBOTH, BtnHelp, BTNSave, BTNClose});
    new OptionGroup(this, {RBTNOPENVPN, RBTNIPSEC, RBTNBOTH});
    setEscapeButton(BTNClose);

    on(BTNSave, &QAbstractButton::clicked, [this] { BTNSave_Click(); });
    on(BTNClose, &QAbstractButton::clicked, [this] { BTNClose_Click(); });
    on(BtnHelp, &QAbstractButton::clicked, [this] { BtnHelp_Click(); });
}

void Form3::Form_Load() {
    const std::string file = ClientSettingsPath(forms().main().Frompath);
    if (FileExists(file)) {
        try {
            if (auto form = PreselectedForm(ReadLines(file))) {
                switch (*form) {
                case ClientSettingsForm::SslTlsOnly: RBTNOPENVPN->setChecked(true); break;
                case ClientSettingsForm::IpsecOnly: RBTNIPSEC->setChecked(true); break;
                case ClientSettingsForm::Both: RBTNBOTH->setChecked(true); break;
                }
            }
        } catch (const FileError& e) {
            // Nothing to pre-select from; the window still lets the user choose.
            dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        }
    }
    (void)forms().form1();
    (RBTNOPENVPN->isChecked() ? RBTNOPENVPN : RBTNIPSEC->isChecked() ? RBTNIPSEC : RBTNBOTH)->setFocus();
}

ClientSettingsForm Form3::selectedForm() const {
    if (RBTNOPENVPN->isChecked()) return ClientSettingsForm::SslTlsOnly;
    if (RBTNIPSEC->isChecked()) return ClientSettingsForm::IpsecOnly;
    return ClientSettingsForm::Both;
}

void Form3::checkfiles() {
    const std::string file = ClientSettingsPath(forms().main().Frompath);
    try {
        WriteClientSettings(file, selectedForm());
    } catch (const FileError& e) {
        // The window stays open: the user can fix the cause and save again, or close it.
        dialogs().message("The client configuration file could not be written: " + file + "\n\n" + e.reason() + ".",
                          {}, Buttons::Ok, Icon::Critical);
        return;
    }
    (void)forms().form1();
    forms().unload(*this);
}

void Form3::BTNSave_Click() { checkfiles(); }

void Form3::BTNClose_Click() { forms().unload(*this); }

void Form3::BtnHelp_Click() { RunBrowser(HelpPage(forms().main().help)); }

void Form3::Form_Unload() { forms().restartMain(); }

}  // namespace vvc::gui
