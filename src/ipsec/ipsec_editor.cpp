#include "ipsec/ipsec_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "app/chooser.h"
#include "app/main_window.h"
#include "app/service_actions.h"
#include "common/device_names.h"
#include "common/file_helpers.h"
#include "gui/look.h"
#include "gui/option_group.h"
#include "gui/picture_button.h"
#include "common/text_lines.h"
#include "gui/qtext.h"
#include "gui/twips.h"
#include "ipsec/ipsec_limits.h"
#include "platform/errors.h"
#include "ssltls/ssltls_editor.h"
#include "ssltls/tunnel_file.h"

namespace vvc::gui {

Form4& Forms::form4() { return get<Form4>(); }

namespace {

using ipsec::TunnelKind;

// Client area, in twips.
constexpr int kClientWidth = 7335;
constexpr int kClientHeight = 7080;

// The two columns: labels at the left edge, input controls to their right.
constexpr int kLabelLeft = 960;
constexpr int kLabelWidth = 2355;
constexpr int kLabelHeight = 240;
constexpr int kBoxLeft = 3345;    // text boxes
constexpr int kFrameLeft = 3360;  // the combo box, the frames and TxtRekeying
constexpr int kInputWidth = 2750;
constexpr int kInputHeight = 360;
constexpr int kFrameHeight = 360;
constexpr int kOptionWidth = 900;

// Buttons in one row.
constexpr int kButtonTop = 6480;
constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 400;
constexpr int kBandTop = 6420;  // clear of the last row of the initial layout

// Where the preshared-key layout puts its rows.
constexpr int kPskBoxTop = 3180;
constexpr int kPskLabelTop = 3240;
constexpr int kPskNetworkTop = 3645;
constexpr int kPskNetworkLabelTop = 3720;
constexpr int kPskPfsTop = 4125;
constexpr int kPskPfsLabelTop = 4215;
// Where the X.509 layout puts them back.
constexpr int kNetworkTop = 4605;
constexpr int kNetworkLabelTop = 4695;
constexpr int kPfsTop = 5085;
constexpr int kPfsLabelTop = 5160;

constexpr char kWarning[] = "Warning";
constexpr char kNameField[] = "configuration name";

// Labels, boxes and the combo box: Arial 9.75 pt; label text grey.
QFont FieldFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    return f;
}

QColor LabelGrey() { return QColor(0x50, 0x50, 0x50); }

QLabel* MakeRowLabel(QWidget* parent, const char* name, const QString& text, int top) {
    QLabel* l = MakeLabel(parent, name, text);
    l->setFont(FieldFont());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, LabelGrey());
    l->setPalette(pal);
    PlaceTwips(l, kLabelLeft, top, kLabelWidth, kLabelHeight);
    return l;
}

// The most a user may type into a box, kept in the box.
constexpr char kTypingLimit[] = "typingLimit";
constexpr int kNoLimit = 32767;

QLineEdit* MakeBox(QWidget* parent, const char* name, QLabel* label, int left, int top, int limit) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(FieldFont());
    box->setAccessibleName(label->text());
    box->setProperty(kTypingLimit, limit);
    box->setMaxLength(limit);
    label->setBuddy(box);
    PlaceTwips(box, left, top, kInputWidth, kInputHeight);
    return box;
}

// Text put in by the program is kept whole, also beyond the typing limit (a value
// written by hand into ipsec.conf): cutting it would save or delete another value
// than the file holds. The user still cannot type the box longer.
void PutText(QLineEdit* box, const QString& text) {
    const int limit = box->property(kTypingLimit).toInt();
    box->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
    box->setText(text);
}

QRadioButton* MakeOption(QWidget* frame, const char* name, const QString& caption, int index) {
    auto* rb = new QRadioButton(caption, frame);
    rb->setObjectName(QString::fromLatin1(name));
    rb->setAccessibleName(caption);
    rb->setFont(FieldFont());
    PlaceTwips(rb, index * kOptionWidth, 0, kOptionWidth, kInputHeight);
    return rb;
}

// A borderless frame without caption that holds one option group.
QWidget* MakeFrame(QWidget* parent, const char* name, QLabel* label, int top) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setAccessibleName(label->text());
    PlaceTwips(frame, kFrameLeft, top, kInputWidth, kFrameHeight);
    return frame;
}

// The masked box shows "*" for every character, at once (no last character shown
// in clear on any platform).
class MaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

void MoveTop(QWidget* w, int top) { MoveTwips(w, LeftTwips(w), top); }

// A user-facing sentence from a FileError: what failed, on which file, and why.
std::string Describe(const std::string& what, const FileError& e, const std::string& after) {
    return what + ": " + e.file() + "\n\n" + e.reason() + ". " + after;
}

}  // namespace

Form4::Form4(Forms& forms) : Form(forms) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));
    setClientSizeTwips(kClientWidth, kClientHeight);

    // Decoration first, so the controls lie above it: the emblem, a rule under the
    // heading, the band of the buttons.
    auto* Image1 = new Emblem(this, "Image1");
    PlaceTwips(Image1, 300, 240, 780, 780);
    auto* Image2 = new Rule(this, "Image2");
    PlaceTwips(Image2, 300, 1050, kClientWidth - 600, 90);
    auto* Shape1 = new Shape(this, "Shape1", Shape::Style::Band);
    PlaceTwips(Shape1, 0, kBandTop, kClientWidth, kClientHeight - kBandTop);

    Label12 = MakeLabel(this, "Label12", QStringLiteral("IPsec Tunnel Configuration"));
    {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(12);
        f.setBold(true);
        Label12->setFont(f);
        QPalette pal = Label12->palette();
        pal.setColor(QPalette::WindowText, LabelGrey());
        Label12->setPalette(pal);
    }
    PlaceTwips(Label12, 1320, 480, 4800, 420);

    // Rows, at their initial (and X.509) positions.
    Label6[1] = MakeRowLabel(this, "Label6", QStringLiteral("Configuration type"), 1320);
    Label6[0] = MakeRowLabel(this, "Label6", QStringLiteral("Configuration name"), 1815);
    Label6[0]->setProperty("index", 0);
    Label6[1]->setProperty("index", 1);
    Label1 = MakeRowLabel(this, "Label1", QStringLiteral("IP address"), 2295);
    Label2 = MakeRowLabel(this, "Label2", QStringLiteral("Remote subnet"), 2775);
    Label4 = MakeRowLabel(this, "Label4", QStringLiteral("CA certificate"), 3240);
    Label5 = MakeRowLabel(this, "Label5", QStringLiteral("Authentication"), 3720);
    Label7 = MakeRowLabel(this, "Label7", QStringLiteral("Re-keying"), 4215);
    Label8 = MakeRowLabel(this, "Label8", QStringLiteral("Network"), 4695);
    Label9 = MakeRowLabel(this, "Label9", QStringLiteral("Perfect Forward Secrecy"), 5160);
    Label11 = MakeRowLabel(this, "Label11", QStringLiteral("MAC address"), 5640);
    Label3 = MakeRowLabel(this, "Label3", QStringLiteral("Network"), 6000);

    CboxConfiguration = new QComboBox(this);
    CboxConfiguration->setObjectName(QStringLiteral("CboxConfiguration"));
    CboxConfiguration->setFont(FieldFont());
    CboxConfiguration->setEditable(false);  // a list to choose from: typed keys move the selection
    CboxConfiguration->addItem(Q(ipsec::kX509Text));
    CboxConfiguration->addItem(Q(ipsec::kPresharedKeyText));
    CboxConfiguration->setCurrentIndex(-1);
    CboxConfiguration->setAccessibleName(Label6[1]->text());
    Label6[1]->setBuddy(CboxConfiguration);
    PlaceTwips(CboxConfiguration, kFrameLeft, 1320, kInputWidth, kInputHeight);
    // Label and box share their top here: the caption is centred on the box's height.
    PlaceTwips(Label6[1], kLabelLeft, 1320, kLabelWidth, kInputHeight);

    TxtConfigName = MakeBox(this, "TxtConfigName", Label6[0], kBoxLeft, 1740, ipsec::kNameTypingLimit);
    TxtIpaddress = MakeBox(this, "TxtIpaddress", Label1, kBoxLeft, 2220, ipsec::kIpAddressTypingLimit);
    TxtRemoteSubnet = MakeBox(this, "TxtRemoteSubnet", Label2, kBoxLeft, 2700, ipsec::kRemoteSubnetTypingLimit);
    TxtCACertificate = MakeBox(this, "TxtCACertificate", Label4, kBoxLeft, 3180, kNoLimit);
    TxtRekeying = MakeBox(this, "TxtRekeying", Label7, kFrameLeft, 4125, ipsec::kRekeyingTypingLimit);
    TxtMacAddress = MakeBox(this, "TxtMacAddress", Label11, kBoxLeft, 5580, ipsec::kMacTypingLimit);
    Txtpresharedkey = MakeBox(this, "Txtpresharedkey", Label3, kBoxLeft, 6000, kNoLimit);
    // Named for what it holds: its label reads "Network" until a layout is applied.
    Txtpresharedkey->setAccessibleName(QString::fromLatin1(ipsec::kPresharedKeyText.data(),
                                                           static_cast<qsizetype>(ipsec::kPresharedKeyText.size())));
    auto* mask = new MaskStyle;
    mask->setParent(Txtpresharedkey);
    Txtpresharedkey->setStyle(mask);
    Txtpresharedkey->setEchoMode(QLineEdit::Password);

    FrameAuth = MakeFrame(this, "FrameAuth", Label5, 3645);
    RBMD5 = MakeOption(FrameAuth, "RBMD5", QStringLiteral("MD5"), 0);
    RBSHA = MakeOption(FrameAuth, "RBSHA", QStringLiteral("SHA"), 1);
    FrameNetwork = MakeFrame(this, "FrameNetwork", Label8, kNetworkTop);
    RBLAN = MakeOption(FrameNetwork, "RBLAN", QStringLiteral("LAN"), 0);
    RBRAS = MakeOption(FrameNetwork, "RBRAS", QStringLiteral("RAS"), 1);
    RBTNBoth = MakeOption(FrameNetwork, "RBTNBoth", QStringLiteral("Auto"), 2);
    RBTNBoth->setChecked(true);
    Framepfs = MakeFrame(this, "Framepfs", Label9, kPfsTop);
    RBYES = MakeOption(Framepfs, "RBYES", QStringLiteral("Yes"), 0);
    RBNO = MakeOption(Framepfs, "RBNO", QStringLiteral("No"), 1);
    RBYES->setChecked(true);

    BtnHelp = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(BtnHelp, 960, kButtonTop, kButtonWidth, kButtonHeight);
    BtnDelete = new PictureButton(QStringLiteral("DELETE"), this, "BtnDelete");
    PlaceTwips(BtnDelete, 3120, kButtonTop, kButtonWidth, kButtonHeight);
    BtnUpdate = new PictureButton(QStringLiteral("SUBMIT"), this, "BtnUpdate");
    PlaceTwips(BtnUpdate, 4200, kButtonTop, kButtonWidth, kButtonHeight);
    BTNClose = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(BTNClose, 5280, kButtonTop, kButtonWidth, kButtonHeight);

    orderTabs();
    new OptionGroup(this, {RBMD5, RBSHA});
    new OptionGroup(this, {RBLAN, RBRAS, RBTNBoth});
    new OptionGroup(this, {RBYES, RBNO});
    setEscapeButton(BTNClose);
    CboxConfiguration->setFocus();

    // Mouse, keyboard and code all change the selection: one signal for them all.
    on(CboxConfiguration, &QComboBox::currentIndexChanged, [this] { CboxConfiguration_Click(); });
    on(BtnUpdate, &QAbstractButton::clicked, [this] { BtnUpdate_Click(); });
    on(BtnDelete, &QAbstractButton::clicked, [this] { BtnDelete_Click(); });
    on(BTNClose, &QAbstractButton::clicked, [this] { BTNClose_Click(); });
    on(BtnHelp, &QAbstractButton::clicked, [this] { BtnHelp_Click(); });
}

// ---------------------------------------------------------------- lifecycle

void Form4::Form_Load() {
    // One editor at a time, and not beside the chooser.
    forms().unload<Form2>();
    forms().unload<Form3>();
}

void Form4::Form_Unload() {
    // The main window re-reads everything: the list shows the file as it is now.
    refreshMainList();
    Form1& main = forms().restartMain();
    main.update();
}

void Form4::refreshMainList() {
    Form1& main = forms().form1();
    main.Checkbtn(IsSetVisible(main.BTNnewipsec1) ? "IPsec" : "Both");
}

void Form4::orderTabs() {
    // The input controls in the order they stand from the top, then the buttons.
    std::vector<QWidget*> inputs = {CboxConfiguration, TxtConfigName,   TxtIpaddress, TxtRemoteSubnet,
                                    TxtCACertificate,  FrameAuth,       TxtRekeying,  FrameNetwork,
                                    Framepfs,          TxtMacAddress,   Txtpresharedkey};
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](QWidget* a, QWidget* b) { return TopTwips(a) < TopTwips(b); });
    std::vector<QWidget*> chain;
    for (QWidget* w : inputs) {
        if (w == FrameAuth) chain.insert(chain.end(), {RBMD5, RBSHA});
        else if (w == FrameNetwork) chain.insert(chain.end(), {RBLAN, RBRAS, RBTNBoth});
        else if (w == Framepfs) chain.insert(chain.end(), {RBYES, RBNO});
        else chain.push_back(w);
    }
    chain.insert(chain.end(), {BtnHelp, BtnDelete, BtnUpdate, BTNClose});
    setTabChain(chain);
}

// ---------------------------------------------------------------- layout

void Form4::SetConfigurationLayout(const std::string& type) {
    switch (ipsec::KindFromText(type)) {
    case TunnelKind::PresharedKey:
        for (QLabel* l : {Label4, Label5, Label7, Label11}) l->hide();
        Label3->show();
        Label3->setText(Q(ipsec::kPresharedKeyText));
        Label3->setAccessibleName(Label3->text());
        Txtpresharedkey->show();
        for (QLineEdit* b : {TxtCACertificate, TxtRekeying, TxtMacAddress}) b->hide();
        FrameAuth->hide();
        FrameNetwork->show();
        Framepfs->show();
        MoveTop(Txtpresharedkey, kPskBoxTop);
        MoveTop(FrameNetwork, kPskNetworkTop);
        MoveTop(Framepfs, kPskPfsTop);
        MoveTop(Label3, kPskLabelTop);
        MoveTop(Label8, kPskNetworkLabelTop);
        MoveTop(Label9, kPskPfsLabelTop);
        break;
    case TunnelKind::X509:
        for (QLabel* l : {Label4, Label5, Label7, Label11}) l->show();
        Label3->hide();
        Txtpresharedkey->hide();
        for (QLineEdit* b : {TxtCACertificate, TxtRekeying, TxtMacAddress}) b->show();
        for (QWidget* f : {FrameAuth, FrameNetwork, Framepfs}) f->show();
        for (QRadioButton* rb : {RBMD5, RBSHA, RBLAN, RBRAS, RBTNBoth, RBYES, RBNO}) rb->show();
        MoveTop(Label8, kNetworkLabelTop);
        MoveTop(Label9, kPfsLabelTop);
        MoveTop(Framepfs, kPfsTop);
        MoveTop(FrameNetwork, kNetworkTop);
        break;
    case TunnelKind::None: return;
    }
    orderTabs();
}

void Form4::CboxConfiguration_Click() {
    SetConfigurationLayout(ToCodePage(CboxConfiguration->currentText()).value_or(std::string()));
}

// ---------------------------------------------------------------- the record

std::optional<std::string> Form4::boxText(QLineEdit* box, const char* field) {
    std::optional<std::string> text = ToCodePage(box->text());
    if (text && !FitsInFiles(*text)) text.reset();  // held by the program, not by ipsec.conf
    if (!text) {
        // It would be written as something else. The message names the field, never
        // its content: that may be the preshared key.
        dialogs().message(std::string("The ") + field +
                              " holds characters that cannot be written to ipsec.conf. Please use only characters "
                              "of the system code page.",
                          {}, Buttons::Ok, Icon::Exclamation);
        box->setFocus();
    }
    return text;
}

std::optional<ipsec::Section> Form4::section() {
    ipsec::Section s;
    s.kind = ipsec::KindFromText(ToCodePage(CboxConfiguration->currentText()).value_or(std::string()));
    auto take = [this](QLineEdit* box, const char* field, std::string& to) {
        std::optional<std::string> text = boxText(box, field);
        if (text) to = std::move(*text);
        return text.has_value();
    };
    if (!take(TxtConfigName, kNameField, s.name) || !take(TxtIpaddress, "IP address", s.ipAddress) ||
        !take(TxtRemoteSubnet, "remote subnet", s.remoteSubnet))
        return std::nullopt;
    if (s.kind == TunnelKind::X509) {
        if (!take(TxtMacAddress, "MAC address", s.mac) || !take(TxtCACertificate, "CA certificate", s.caCertificate) ||
            !take(TxtRekeying, "re-keying", s.rekeying))
            return std::nullopt;
    } else if (s.kind == TunnelKind::PresharedKey) {
        if (!take(Txtpresharedkey, "preshared key", s.presharedKey)) return std::nullopt;
    }
    s.network = ipsec::NetworkFromOptions(RBLAN->isChecked(), RBRAS->isChecked(), RBTNBoth->isChecked());
    s.authMode = ipsec::AuthModeFromOptions(RBMD5->isChecked(), RBSHA->isChecked());
    s.pfs = ipsec::PfsFromOptions(RBYES->isChecked(), RBNO->isChecked());
    return s;
}

// ---------------------------------------------------------------- load

bool Form4::LoadTunnel(const std::string& name) {
    const std::string& Frompath = forms().main().Frompath;
    ipsec::SectionValues v;
    try {
        v = ipsec::ReadSection(Frompath, name);
    } catch (const FileError& e) {
        dialogs().message(Describe("The IPsec configuration file could not be read", e, "The tunnel was not opened."),
                          {}, Buttons::Ok, Icon::Critical);
        return false;
    }
    PutText(TxtConfigName, Q(name));
    if (v.ipAddress) PutText(TxtIpaddress, Q(*v.ipAddress));
    if (v.remoteSubnet) PutText(TxtRemoteSubnet, Q(*v.remoteSubnet));
    if (v.caCertificate) PutText(TxtCACertificate, Q(*v.caCertificate));
    if (v.rekeying) PutText(TxtRekeying, Q(*v.rekeying));
    if (v.mac) PutText(TxtMacAddress, Q(*v.mac));
    if (v.presharedKey) PutText(Txtpresharedkey, Q(*v.presharedKey));
    if (v.network) {
        switch (*v.network) {
        case ipsec::Network::Lan: RBLAN->setChecked(true); break;
        case ipsec::Network::Ras: RBRAS->setChecked(true); break;
        case ipsec::Network::Auto: RBTNBoth->setChecked(true); break;
        case ipsec::Network::None: break;
        }
    }
    if (v.authMode) {
        if (*v.authMode == ipsec::AuthMode::MD5) RBMD5->setChecked(true);
        if (*v.authMode == ipsec::AuthMode::SHA) RBSHA->setChecked(true);
    }
    if (v.pfs) {
        if (*v.pfs == ipsec::Pfs::No) RBNO->setChecked(true);
        if (*v.pfs == ipsec::Pfs::Yes) RBYES->setChecked(true);
    }
    // Selecting the type applies its layout.
    if (v.kind) CboxConfiguration->setCurrentText(Q(ipsec::KindText(*v.kind)));
    forms().show(*this);
    return true;
}

// ---------------------------------------------------------------- save

void Form4::BtnUpdate_Click() {
    std::optional<std::string> typed = boxText(TxtConfigName, kNameField);
    if (!typed) return;
    const std::string name = ssltls::CleanTunnelName(*typed);
    PutText(TxtConfigName, Q(name));
    // One rule for every tunnel name: none that is a device's.
    try {
        RequireNoDeviceName(name, "The configuration name");
    } catch (const DeviceNameError& e) {
        dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        TxtConfigName->setFocus();
        return;
    }

    std::optional<ipsec::Section> s = section();
    if (!s) return;
    // Without a type an overwrite would remove the section and write nothing.
    if (!ipsec::HasKind(*s)) {
        dialogs().message(std::string(ipsec::kTypeRequiredMessage), {}, Buttons::Ok, Icon::Exclamation);
        CboxConfiguration->setFocus();
        return;
    }
    try {
        ipsec::ValidateSection(*s);
    } catch (const CodePageError& e) {
        dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        return;
    }

    const std::string& Frompath = forms().main().Frompath;
    bool exists = false;
    try {
        exists = ipsec::SectionExists(Frompath, s->name);
    } catch (const FileError& e) {
        dialogs().message(Describe("The IPsec configuration file could not be read", e, "Nothing was saved."), {},
                          Buttons::Ok, Icon::Critical);
        return;
    }
    if (exists) {
        if (!OverwriteTunnel(*s)) return;
    } else {
        try {
            ipsec::AppendSection(Frompath, *s);
        } catch (const FileError& e) {
            dialogs().message(Describe("The tunnel configuration could not be saved", e, "Nothing was changed."), {},
                              Buttons::Ok, Icon::Critical);
            return;
        }
        refreshMainList();
    }
    forms().unload(*this);
}

bool Form4::OverwriteTunnel(const ipsec::Section& s) {
    const Answer answer = dialogs().message(std::string(ssltls::kOverwriteText),
                                            std::string(ssltls::kOverwriteTitle), Buttons::YesNoCancel, Icon::None);
    if (answer == Answer::No) {
        Form1& main = forms().form1();
        if (IsSetVisible(main.BTNnewopenvpn1)) main.Checkbtn("OpenVPN");
        if (IsSetVisible(main.BTNNEWOP)) main.Checkbtn("Both");
        forms().unload(*this);
        return true;
    }
    if (answer != Answer::Yes) return true;
    try {
        // The old section goes where it stood and the new one lands at the end, in
        // one replacement of the file.
        ipsec::ReplaceSection(forms().main().Frompath, s);
    } catch (const FileError& e) {
        dialogs().message(Describe("The tunnel configuration could not be saved", e, "Nothing was changed."), {},
                          Buttons::Ok, Icon::Critical);
        return false;
    }
    refreshMainList();
    return true;
}

// ---------------------------------------------------------------- delete, close, help

void Form4::BtnDelete_Click() {
    std::optional<std::string> name = boxText(TxtConfigName, kNameField);
    if (!name) return;
    const Answer answer = dialogs().message(std::string(ssltls::kDeleteTextPrefix) + *name, kWarning, Buttons::OkCancel, Icon::None);
    if (answer != Answer::Ok) return;
    try {
        ipsec::RemoveTunnelSection(forms().main().Frompath, *name);
    } catch (const FileError& e) {
        dialogs().message(Describe("The tunnel configuration could not be deleted", e, "Nothing was changed."), {},
                          Buttons::Ok, Icon::Critical);
        return;
    }
    forms().unload(*this);
}

void Form4::BTNClose_Click() { forms().unload(*this); }

void Form4::BtnHelp_Click() { RunBrowser(HelpPage(forms().main().help)); }

// ---------------------------------------------------------------- the main window's hooks

void Form1::NewIpsecTunnel() {
    Form4& editor = forms().form4();
    editor.BtnDelete->hide();
    forms().show(editor);
}

void Form1::EditIpsecTunnel() {
    forms().form4().BtnDelete->show();
    LoadIpsecTunnel();
}

void Form1::LoadIpsecTunnel() {
    const std::string name = ipsec::TunnelNameFromEntry(selectedEntry(), forms().main().SelectedSuffix);
    forms().form4().LoadTunnel(name);
}

}  // namespace vvc::gui
