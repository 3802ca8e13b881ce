/*
 * An IPsec tunnel editor window: the constructor lays out every control in twips at its X.509
 * position, and the type combo box's selection signal runs setConfigurationLayout, which hides one
 * kind's rows, moves the other kind's rows into place and rebuilds the tab order. loadTunnel fills
 * the controls from ReadSection and selects the type last, so that the layout follows. onSubmit
 * runs the header's save order on the record that section() builds from the controls, and boxText
 * converts each box to code page text first. Delete and save end by unloading the form, and every
 * FileError reaches the user through Describe.
 */
#include "ipsec/ipsec_editor.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QRadioButton>
#include <algorithm>
#include <vector>

#include "client/service_actions.h"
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
#include "ssltls/tunnel_file.h"

namespace vvc::gui {

IpsecEditor& Forms::ipsecEditor() { return get<IpsecEditor>(); }
void Forms::unloadIpsecEditor() { unload<IpsecEditor>(); }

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
constexpr int kFrameLeft = 3360;  // the combo box, the frames and rekeyingEdit
constexpr int kInputWidth = 2750;
constexpr int kInputHeight = 360;
constexpr int kFrameHeight = 360;
constexpr int kOptionWidth = 900;

// Buttons in one row.
constexpr int kButtonTop = 6480;
constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 400;
// The band spans 7080 − 6420 = 660 twips at the foot, so the buttons (6480 to 6880) lie inside it.
constexpr int kBandTop = 6420;  // clear of the last row of the initial layout

// Where the preshared-key layout puts its rows.
constexpr int kPskBoxTop = 3180;
// The preshared-key rows take the slots the hidden X.509 rows free up. The key box goes to the CA
// certificate box's 3180, network to the authentication frame's 3645 and PFS to the re-keying
// row's 4125; the labels go to 3240, 3720 and 4215, the same tops as the labels they replace.
constexpr int kPskLabelTop = 3240;
constexpr int kPskNetworkTop = 3645;
constexpr int kPskNetworkLabelTop = 3720;
constexpr int kPskPfsTop = 4125;
constexpr int kPskPfsLabelTop = 4215;
// Where the X.509 layout puts them back.
constexpr int kNetworkTop = 4605;
// These equal the tops the constructor gives the network and PFS rows, so choosing X.509 after a
// preshared key restores the initial rows. The preshared-key box and its label are only hidden,
// never moved back.
constexpr int kNetworkLabelTop = 4695;
constexpr int kPfsTop = 5085;
constexpr int kPfsLabelTop = 5160;

// kWarning is the title of the delete confirmation; kNameField names the name box in the messages
// of boxText.
constexpr char kWarning[] = "Warning";
constexpr char kNameField[] = "configuration name";

// Labels, boxes and the combo box: Arial 9.75 pt; label text grey.
QFont FieldFont() {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(9.75);
    return f;
}

QColor LabelGrey() { return QColor(0x50, 0x50, 0x50); }

// A row label is kLabelHeight (240) high, lower than the 360 of a box. The type row's label is
// placed again later at the box's full height.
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
// 32767 equals QLineEdit's default maximum length, so the CA certificate and preshared-key boxes
// keep Qt's own limit.
constexpr int kNoLimit = 32767;

// The limit is stored twice: as the box's maximum length, and as a property that PutText reads
// back to restore the typing limit after loading a longer value.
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
    // The maximum length must be raised before setText, because QLineEdit cuts text to its current
    // maximum length. With a limit of 15, a 40-character value sets the maximum to 40 and shows
    // all of it; a later 5-character value brings the maximum back to 15.
    const int limit = box->property(kTypingLimit).toInt();
    box->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
    box->setText(text);
}

QRadioButton* MakeOption(QWidget* frame, const char* name, const QString& caption, int index) {
    auto* rb = new QRadioButton(caption, frame);
    rb->setObjectName(QString::fromLatin1(name));
    rb->setAccessibleName(caption);
    rb->setFont(FieldFont());
    // Buttons sit side by side at index × 900 twips, so the third one (Auto) ends at 2700, inside
    // the frame's width of 2750.
    PlaceTwips(rb, index * kOptionWidth, 0, kOptionWidth, kInputHeight);
    return rb;
}

// A borderless frame without caption that holds one option group.
QWidget* MakeFrame(QWidget* parent, const char* name, QLabel* label, int top) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setAccessibleName(label->text());
    // Frames use the frame column (kFrameLeft), 15 twips right of the text boxes, and the combo
    // box's width.
    PlaceTwips(frame, kFrameLeft, top, kInputWidth, kFrameHeight);
    return frame;
}

// The masked box shows "*" for every character, at once (no last character shown
// in clear on any platform).
class MaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // SH_LineEdit_PasswordMaskDelay of 0 stops the last typed character from showing in clear
        // before it is masked.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Only the top changes; the left edge stays as the widget had it.
void MoveTop(QWidget* w, int top) { MoveTwips(w, LeftTwips(w), top); }

// A user-facing sentence from a FileError: what failed, on which file, and why.
std::string Describe(const std::string& what, const FileError& e, const std::string& after) {
    // Example: ("The tunnel configuration could not be saved", e, "Nothing was changed.") gives
    // the sentence, ": ", the file, a blank line, the reason with a full stop, then the closing
    // sentence.
    return what + ": " + e.file() + "\n\n" + e.reason() + ". " + after;
}

}  // namespace

IpsecEditor::IpsecEditor(Forms& forms) : Form(forms) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));
    setClientSizeTwips(kClientWidth, kClientHeight);

    // Decoration first, so the controls lie above it: the emblem, a rule under the
    // heading, the band of the buttons.
    auto* emblem = new Emblem(this, "Image1");
    PlaceTwips(emblem, 300, 240, 780, 780);
    auto* rule = new Rule(this, "Image2");
    // The rule is kClientWidth − 600 = 6735 twips wide, which leaves 300 twips at each side, the
    // same as the emblem's left margin.
    PlaceTwips(rule, 300, 1050, kClientWidth - 600, 90);
    auto* band = new Shape(this, "Shape1", Shape::Style::Band);
    PlaceTwips(band, 0, kBandTop, kClientWidth, kClientHeight - kBandTop);

    headingLabel = MakeLabel(this, "Label12", QStringLiteral("IPsec Tunnel Configuration"));
    {
        QFont f(QStringLiteral("Arial"));
        f.setPointSizeF(12);
        f.setBold(true);
        headingLabel->setFont(f);
        QPalette pal = headingLabel->palette();
        pal.setColor(QPalette::WindowText, LabelGrey());
        headingLabel->setPalette(pal);
    }
    PlaceTwips(headingLabel, 1320, 480, 4800, 420);

    // Rows, at their initial (and X.509) positions.
    configLabels[1] = MakeRowLabel(this, "Label6", QStringLiteral("Configuration type"), 1320);
    configLabels[0] = MakeRowLabel(this, "Label6", QStringLiteral("Configuration name"), 1815);
    configLabels[0]->setProperty("index", 0);
    configLabels[1]->setProperty("index", 1);
    ipAddressLabel = MakeRowLabel(this, "Label1", QStringLiteral("IP address"), 2295);
    remoteSubnetLabel = MakeRowLabel(this, "Label2", QStringLiteral("Remote subnet"), 2775);
    caCertificateLabel = MakeRowLabel(this, "Label4", QStringLiteral("CA certificate"), 3240);
    authenticationLabel = MakeRowLabel(this, "Label5", QStringLiteral("Authentication"), 3720);
    rekeyingLabel = MakeRowLabel(this, "Label7", QStringLiteral("Re-keying"), 4215);
    networkLabel = MakeRowLabel(this, "Label8", QStringLiteral("Network"), 4695);
    pfsLabel = MakeRowLabel(this, "Label9", QStringLiteral("Perfect Forward Secrecy"), 5160);
    macAddressLabel = MakeRowLabel(this, "Label11", QStringLiteral("MAC address"), 5640);
    presharedKeyLabel = MakeRowLabel(this, "Label3", QStringLiteral("Network"), 6000);

    configurationTypeBox = new QComboBox(this);
    configurationTypeBox->setObjectName(QStringLiteral("CboxConfiguration"));
    configurationTypeBox->setFont(FieldFont());
    configurationTypeBox->setEditable(false);  // a list to choose from: typed keys move the selection
    configurationTypeBox->addItem(Q(ipsec::kX509Text));
    configurationTypeBox->addItem(Q(ipsec::kPresharedKeyText));
    // The box starts with no selection, so its text is "" and KindFromText gives None; saving is
    // refused until a type is chosen. The signal is connected only later, so this does not apply a
    // layout, and no row is hidden until a type is chosen.
    configurationTypeBox->setCurrentIndex(-1);
    configurationTypeBox->setAccessibleName(configLabels[1]->text());
    configLabels[1]->setBuddy(configurationTypeBox);
    PlaceTwips(configurationTypeBox, kFrameLeft, 1320, kInputWidth, kInputHeight);
    // Label and box share their top here: the caption is centred on the box's height.
    PlaceTwips(configLabels[1], kLabelLeft, 1320, kLabelWidth, kInputHeight);

    // The text boxes sit 75 twips above their labels (for example 1740 against 1815) because a box
    // is 120 twips taller than a label.
    configNameEdit = MakeBox(this, "TxtConfigName", configLabels[0], kBoxLeft, 1740, ipsec::kNameTypingLimit);
    ipAddressEdit = MakeBox(this, "TxtIpaddress", ipAddressLabel, kBoxLeft, 2220, ipsec::kIpAddressTypingLimit);
    remoteSubnetEdit = MakeBox(this, "TxtRemoteSubnet", remoteSubnetLabel, kBoxLeft, 2700, ipsec::kRemoteSubnetTypingLimit);
    caCertificateEdit = MakeBox(this, "TxtCACertificate", caCertificateLabel, kBoxLeft, 3180, kNoLimit);
    // Re-keying uses the frame column, not the box column, lining it up with the option frames
    // around it.
    rekeyingEdit = MakeBox(this, "TxtRekeying", rekeyingLabel, kFrameLeft, 4125, ipsec::kRekeyingTypingLimit);
    macAddressEdit = MakeBox(this, "TxtMacAddress", macAddressLabel, kBoxLeft, 5580, ipsec::kMacTypingLimit);
    presharedKeyEdit = MakeBox(this, "Txtpresharedkey", presharedKeyLabel, kBoxLeft, 6000, kNoLimit);
    // Named for what it holds: its label reads "Network" until a layout is applied.
    presharedKeyEdit->setAccessibleName(QString::fromLatin1(ipsec::kPresharedKeyText.data(),
                                                           static_cast<qsizetype>(ipsec::kPresharedKeyText.size())));
    auto* mask = new MaskStyle;
    // QWidget::setStyle does not take ownership of the style; parenting it to the box deletes it
    // with the box.
    mask->setParent(presharedKeyEdit);
    presharedKeyEdit->setStyle(mask);
    presharedKeyEdit->setEchoMode(QLineEdit::Password);

    // The authentication frame sits between the CA certificate row (3180) and the re-keying row
    // (4125).
    authenticationFrame = MakeFrame(this, "FrameAuth", authenticationLabel, 3645);
    md5Option = MakeOption(authenticationFrame, "RBMD5", QStringLiteral("MD5"), 0);
    shaOption = MakeOption(authenticationFrame, "RBSHA", QStringLiteral("SHA"), 1);
    networkFrame = MakeFrame(this, "FrameNetwork", networkLabel, kNetworkTop);
    lanOption = MakeOption(networkFrame, "RBLAN", QStringLiteral("LAN"), 0);
    rasOption = MakeOption(networkFrame, "RBRAS", QStringLiteral("RAS"), 1);
    autoOption = MakeOption(networkFrame, "RBTNBoth", QStringLiteral("Auto"), 2);
    // New tunnels default to Auto and PFS Yes. Neither MD5 nor SHA is checked, so
    // AuthModeFromOptions gives None, which is written as the bare key.
    autoOption->setChecked(true);
    pfsFrame = MakeFrame(this, "Framepfs", pfsLabel, kPfsTop);
    pfsYesOption = MakeOption(pfsFrame, "RBYES", QStringLiteral("Yes"), 0);
    pfsNoOption = MakeOption(pfsFrame, "RBNO", QStringLiteral("No"), 1);
    pfsYesOption->setChecked(true);

    helpButton = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(helpButton, 960, kButtonTop, kButtonWidth, kButtonHeight);
    deleteButton = new PictureButton(QStringLiteral("DELETE"), this, "BtnDelete");
    PlaceTwips(deleteButton, 3120, kButtonTop, kButtonWidth, kButtonHeight);
    submitButton = new PictureButton(QStringLiteral("SUBMIT"), this, "BtnUpdate");
    PlaceTwips(submitButton, 4200, kButtonTop, kButtonWidth, kButtonHeight);
    closeButton = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(closeButton, 5280, kButtonTop, kButtonWidth, kButtonHeight);

    // The tab chain is built from the current tops, so it has to be rebuilt whenever a layout
    // moves rows (see setConfigurationLayout).
    orderTabs();
    new OptionGroup(this, {md5Option, shaOption});
    new OptionGroup(this, {lanOption, rasOption, autoOption});
    new OptionGroup(this, {pfsYesOption, pfsNoOption});
    setEscapeButton(closeButton);
    // The type is the first thing to choose: without it, save is refused and the layout stays
    // undecided.
    configurationTypeBox->setFocus();

    // Mouse, keyboard and code all change the selection: one signal for them all.
    on(configurationTypeBox, &QComboBox::currentIndexChanged, [this] { onConfigurationTypeChosen(); });
    on(submitButton, &QAbstractButton::clicked, [this] { onSubmit(); });
    on(deleteButton, &QAbstractButton::clicked, [this] { onDelete(); });
    on(closeButton, &QAbstractButton::clicked, [this] { onClose(); });
    on(helpButton, &QAbstractButton::clicked, [this] { onHelp(); });
}

// ---------------------------------------------------------------- lifecycle

void IpsecEditor::load() {
    // One editor at a time, and not beside the chooser.
    forms().unloadSslTlsEditor();
    forms().unloadTypeChooser();
}

void IpsecEditor::unload() {
    // The main window re-reads everything: the list shows the file as it is now.
    refreshMainList();
    forms().restartMain();
    forms().mainWindowLink().repaintSoon();
}

// The list is filtered to IPsec only when the main window offers only IPsec; otherwise both kinds
// are listed.
void IpsecEditor::refreshMainList() {
    MainWindowLink& main = forms().mainWindowLink();
    main.refreshTunnelList(main.offersIpsecOnly() ? "IPsec" : "Both");
}

void IpsecEditor::orderTabs() {
    // The input controls in the order they stand from the top, then the buttons.
    std::vector<QWidget*> inputs = {configurationTypeBox, configNameEdit,   ipAddressEdit, remoteSubnetEdit,
                                    caCertificateEdit,  authenticationFrame,       rekeyingEdit,  networkFrame,
                                    pfsFrame,          macAddressEdit,   presharedKeyEdit};
    // A stable sort keeps the listed order for equal tops. In the preshared-key layout the key box
    // (moved to 3180) follows the hidden CA box, which has the same top, and the network frame
    // (3645) follows the hidden authentication frame.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](QWidget* a, QWidget* b) { return TopTwips(a) < TopTwips(b); });
    std::vector<QWidget*> chain;
    for (QWidget* w : inputs) {
        // Each frame is replaced by its option buttons in left-to-right order, so tabbing walks
        // the buttons rather than the frame.
        if (w == authenticationFrame) chain.insert(chain.end(), {md5Option, shaOption});
        else if (w == networkFrame) chain.insert(chain.end(), {lanOption, rasOption, autoOption});
        else if (w == pfsFrame) chain.insert(chain.end(), {pfsYesOption, pfsNoOption});
        else chain.push_back(w);
    }
    // The buttons always close the chain, in their left-to-right order.
    chain.insert(chain.end(), {helpButton, deleteButton, submitButton, closeButton});
    setTabChain(chain);
}

// ---------------------------------------------------------------- layout

void IpsecEditor::setConfigurationLayout(const std::string& type) {
    // The type text comes from the combo box, so only its two items, or "" when nothing is
    // selected, reach this switch.
    switch (ipsec::KindFromText(type)) {
    case TunnelKind::PresharedKey:
        for (QLabel* l : {caCertificateLabel, authenticationLabel, rekeyingLabel, macAddressLabel}) l->hide();
        presharedKeyLabel->show();
        // The label was created reading "Network"; it reads "Preshared key" from the first
        // preshared-key layout on, and its accessible name follows.
        presharedKeyLabel->setText(Q(ipsec::kPresharedKeyText));
        presharedKeyLabel->setAccessibleName(presharedKeyLabel->text());
        presharedKeyEdit->show();
        for (QLineEdit* b : {caCertificateEdit, rekeyingEdit, macAddressEdit}) b->hide();
        authenticationFrame->hide();
        networkFrame->show();
        pfsFrame->show();
        MoveTop(presharedKeyEdit, kPskBoxTop);
        MoveTop(networkFrame, kPskNetworkTop);
        MoveTop(pfsFrame, kPskPfsTop);
        MoveTop(presharedKeyLabel, kPskLabelTop);
        MoveTop(networkLabel, kPskNetworkLabelTop);
        MoveTop(pfsLabel, kPskPfsLabelTop);
        break;
    case TunnelKind::X509:
        for (QLabel* l : {caCertificateLabel, authenticationLabel, rekeyingLabel, macAddressLabel}) l->show();
        presharedKeyLabel->hide();
        presharedKeyEdit->hide();
        for (QLineEdit* b : {caCertificateEdit, rekeyingEdit, macAddressEdit}) b->show();
        for (QWidget* f : {authenticationFrame, networkFrame, pfsFrame}) f->show();
        // The option buttons are shown one by one as well as their frames, so each of them is
        // visible in the X.509 layout.
        for (QRadioButton* rb : {md5Option, shaOption, lanOption, rasOption, autoOption, pfsYesOption, pfsNoOption}) rb->show();
        MoveTop(networkLabel, kNetworkLabelTop);
        MoveTop(pfsLabel, kPfsLabelTop);
        MoveTop(pfsFrame, kPfsTop);
        MoveTop(networkFrame, kNetworkTop);
        break;
    // With no type, nothing is hidden or moved and the tab chain stays as it was.
    case TunnelKind::None: return;
    }
    orderTabs();
}

void IpsecEditor::onConfigurationTypeChosen() {
    // Text that cannot be converted becomes "", which KindFromText maps to None, and the layout is
    // left alone.
    setConfigurationLayout(ToCodePage(configurationTypeBox->currentText()).value_or(std::string()));
}

// ---------------------------------------------------------------- the record

std::optional<std::string> IpsecEditor::boxText(QLineEdit* box, const char* field) {
    // On nullopt the user has already been told and the box has focus; callers only stop.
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

std::optional<ipsec::Section> IpsecEditor::section() {
    ipsec::Section s;
    // Index −1 gives "" here and so TunnelKind::None, which onSubmit refuses after the record is
    // built.
    s.kind = ipsec::KindFromText(ToCodePage(configurationTypeBox->currentText()).value_or(std::string()));
    // take copies the text only on success. The || chains below stop at the first box that fails,
    // so at most one message appears and focus lands on that box.
    auto take = [this](QLineEdit* box, const char* field, std::string& to) {
        std::optional<std::string> text = boxText(box, field);
        if (text) to = std::move(*text);
        return text.has_value();
    };
    if (!take(configNameEdit, kNameField, s.name) || !take(ipAddressEdit, "IP address", s.ipAddress) ||
        !take(remoteSubnetEdit, "remote subnet", s.remoteSubnet))
        return std::nullopt;
    // Only the boxes of the chosen kind are converted: text in the hidden boxes of the other kind
    // never blocks a save, and those fields of the record stay empty.
    if (s.kind == TunnelKind::X509) {
        if (!take(macAddressEdit, "MAC address", s.mac) || !take(caCertificateEdit, "CA certificate", s.caCertificate) ||
            !take(rekeyingEdit, "re-keying", s.rekeying))
            return std::nullopt;
    } else if (s.kind == TunnelKind::PresharedKey) {
        if (!take(presharedKeyEdit, "preshared key", s.presharedKey)) return std::nullopt;
    }
    // All three option groups are read for every kind, the authentication group included. The
    // record carries the values, and the section lines of the kind decide what is written.
    s.network = ipsec::NetworkFromOptions(lanOption->isChecked(), rasOption->isChecked(), autoOption->isChecked());
    s.authMode = ipsec::AuthModeFromOptions(md5Option->isChecked(), shaOption->isChecked());
    s.pfs = ipsec::PfsFromOptions(pfsYesOption->isChecked(), pfsNoOption->isChecked());
    return s;
}

// ---------------------------------------------------------------- load

bool IpsecEditor::loadTunnel(const std::string& name) {
    // A read error shows its message and returns false without filling or showing the form.
    const std::string& clientDir = forms().main().clientDir;
    ipsec::SectionValues v;
    try {
        v = ipsec::ReadSection(clientDir, name);
    } catch (const FileError& e) {
        dialogs().message(Describe("The IPsec configuration file could not be read", e, "The tunnel was not opened."),
                          {}, Buttons::Ok, Icon::Critical);
        return false;
    }
    // The name box gets the name the caller passed, not a value from the file.
    PutText(configNameEdit, Q(name));
    // Only values the scan found are put in; each control with no value keeps what it held.
    if (v.ipAddress) PutText(ipAddressEdit, Q(*v.ipAddress));
    if (v.remoteSubnet) PutText(remoteSubnetEdit, Q(*v.remoteSubnet));
    if (v.caCertificate) PutText(caCertificateEdit, Q(*v.caCertificate));
    if (v.rekeying) PutText(rekeyingEdit, Q(*v.rekeying));
    if (v.mac) PutText(macAddressEdit, Q(*v.mac));
    if (v.presharedKey) PutText(presharedKeyEdit, Q(*v.presharedKey));
    if (v.network) {
        switch (*v.network) {
        case ipsec::Network::Lan: lanOption->setChecked(true); break;
        case ipsec::Network::Ras: rasOption->setChecked(true); break;
        case ipsec::Network::Auto: autoOption->setChecked(true); break;
        // SectionValues never holds None here; this case only completes the switch.
        case ipsec::Network::None: break;
        }
    }
    if (v.authMode) {
        if (*v.authMode == ipsec::AuthMode::MD5) md5Option->setChecked(true);
        if (*v.authMode == ipsec::AuthMode::SHA) shaOption->setChecked(true);
    }
    if (v.pfs) {
        if (*v.pfs == ipsec::Pfs::No) pfsNoOption->setChecked(true);
        if (*v.pfs == ipsec::Pfs::Yes) pfsYesOption->setChecked(true);
    }
    // Selecting the type applies its layout.
    if (v.kind) configurationTypeBox->setCurrentText(Q(ipsec::KindText(*v.kind)));
    // The form is shown only after every control is filled and the layout is applied.
    forms().show(*this);
    return true;
}

// ---------------------------------------------------------------- save

void IpsecEditor::onSubmit() {
    // The typed name must convert to the code page before it is cleaned; otherwise the save stops
    // here.
    std::optional<std::string> typed = boxText(configNameEdit, kNameField);
    if (!typed) return;
    const std::string name = ssltls::CleanTunnelName(*typed);
    // The cleaned name goes back into the box because section() reads the name from the box again,
    // so the record saves the cleaned name.
    PutText(configNameEdit, Q(name));
    // One rule for every tunnel name: none that is a device's.
    try {
        // The device-name check comes before the record is built, so that message names the name
        // box and puts focus there before any other box is looked at.
        RequireNoDeviceName(name, "The configuration name");
    } catch (const DeviceNameError& e) {
        dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        configNameEdit->setFocus();
        return;
    }

    std::optional<ipsec::Section> s = section();
    if (!s) return;
    // Without a type an overwrite would remove the section and write nothing.
    if (!ipsec::HasKind(*s)) {
        dialogs().message(std::string(ipsec::kTypeRequiredMessage), {}, Buttons::Ok, Icon::Exclamation);
        configurationTypeBox->setFocus();
        return;
    }
    try {
        // A value with CR or LF is refused here, before the file is opened, so nothing is written.
        ipsec::ValidateSection(*s);
    } catch (const CodePageError& e) {
        dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        return;
    }

    const std::string& clientDir = forms().main().clientDir;
    bool exists = false;
    try {
        // The existence check decides between overwrite and append; if it cannot read the file,
        // nothing is saved.
        exists = ipsec::SectionExists(clientDir, s->name);
    } catch (const FileError& e) {
        dialogs().message(Describe("The IPsec configuration file could not be read", e, "Nothing was saved."), {},
                          Buttons::Ok, Icon::Critical);
        return;
    }
    if (exists) {
        // overwriteTunnel returns false only when the replacement failed; the editor then stays
        // open with its values.
        if (!overwriteTunnel(*s)) return;
    } else {
        try {
            // An append also fails when another program saved a section of the same name since the
            // check above; the message then says nothing was changed.
            ipsec::AppendSection(clientDir, *s);
        } catch (const FileError& e) {
            dialogs().message(Describe("The tunnel configuration could not be saved", e, "Nothing was changed."), {},
                              Buttons::Ok, Icon::Critical);
            return;
        }
        refreshMainList();
    }
    forms().unload(*this);
}

bool IpsecEditor::overwriteTunnel(const ipsec::Section& s) {
    const Answer answer = dialogs().message(std::string(ssltls::kOverwriteText),
                                            std::string(ssltls::kOverwriteTitle), Buttons::YesNoCancel, Icon::None);
    // No writes nothing and closes the editor after refreshing the main list for the SSL/TLS kinds
    // it offers.
    if (answer == Answer::No) {
        MainWindowLink& main = forms().mainWindowLink();
        if (main.offersSslTlsOnly()) main.refreshTunnelList("OpenVPN");
        if (main.offersBoth()) main.refreshTunnelList("Both");
        forms().unload(*this);
        return true;
    }
    // Any answer other than Yes or No (Cancel, or closing the box) writes nothing.
    if (answer != Answer::Yes) return true;
    try {
        // The old section goes where it stood and the new one lands at the end, in
        // one replacement of the file.
        ipsec::ReplaceSection(forms().main().clientDir, s);
    } catch (const FileError& e) {
        dialogs().message(Describe("The tunnel configuration could not be saved", e, "Nothing was changed."), {},
                          Buttons::Ok, Icon::Critical);
        return false;
    }
    // The list is refreshed only after a successful replacement.
    refreshMainList();
    return true;
}

// ---------------------------------------------------------------- delete, close, help

void IpsecEditor::onDelete() {
    // The name is taken as typed (converted, not cleaned), and the confirmation shows it that way.
    std::optional<std::string> name = boxText(configNameEdit, kNameField);
    if (!name) return;
    const Answer answer = dialogs().message(std::string(ssltls::kDeleteTextPrefix) + *name, kWarning, Buttons::OkCancel, Icon::None);
    if (answer != Answer::Ok) return;
    try {
        // The file is rewritten even when no section of the name exists; a missing ipsec.conf
        // stays missing.
        ipsec::RemoveTunnelSection(forms().main().clientDir, *name);
    } catch (const FileError& e) {
        dialogs().message(Describe("The tunnel configuration could not be deleted", e, "Nothing was changed."), {},
                          Buttons::Ok, Icon::Critical);
        return;
    }
    forms().unload(*this);
}

void IpsecEditor::onClose() { forms().unload(*this); }

// Help opens the help page from the main window's help directory in a browser; the editor stays
// open.
void IpsecEditor::onHelp() { RunBrowser(HelpPage(forms().main().helpDir)); }

}  // namespace vvc::gui
