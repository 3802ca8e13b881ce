#include "ssltls/ssltls_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <ctime>
#include <memory>

#include "client/service_actions.h"
#include "common/device_names.h"
#include "common/file_helpers.h"
#include "common/text_lines.h"
#include "gui/batch_wait.h"
#include "gui/busy_cursor.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"
#include "platform/errors.h"
#include "ssltls/certificate_facts.h"
#include "ssltls/tunnel_setup.h"

namespace vvc::gui {

using namespace vvc::ssltls;

SslTlsEditor& Forms::sslTlsEditor() { return get<SslTlsEditor>(); }
void Forms::unloadSslTlsEditor() { unload<SslTlsEditor>(); }

namespace {

// Layout in twips: labels on the left, boxes from kBoxLeft, BROWSE buttons at the
// right edge of the frames.
constexpr int kClientWidth = 9000;
constexpr int kClientHeight = 7260;
constexpr int kBandTop = 6550;  // the band that holds the buttons
constexpr int kFrameLeft = 1200;
constexpr int kFrameWidth = 7560;
constexpr int kLabelLeft = 1440;
constexpr int kLabelWidth = 2250;
constexpr int kBoxLeft = 3750;
constexpr int kRightEdge = kFrameLeft + kFrameWidth - 120;
constexpr int kRowHeight = 330;
constexpr int kRowPitch = 405;
constexpr int kFileRowPitch = 660;  // a file box, and the line under it of what the file is
constexpr int kFactsHeight = 240;
constexpr int kFactsLeft = 1680;
constexpr int kButtonWidth = 1095;
constexpr int kButtonHeight = 400;
constexpr int kFileBoxWidth = kRightEdge - kButtonWidth - 90 - kBoxLeft;

// The key filter of the remote address and port, for one character: digits and "."
// (by their code page byte).
bool CharAccepted(QChar c) {
    const auto byte = ToCodePage(QString(c));
    return byte && byte->size() == 1 && KeyAccepted(static_cast<unsigned char>((*byte)[0]));
}

// Typing stops at the box's limit; a longer text put in by the program stays whole
// and can still be shortened. With `filtered`, what the user puts in at once (a
// paste, a drop) loses the characters the key filter drops, as typed text does.
class TypingLimit : public QValidator {
public:
    TypingLimit(QLineEdit* box, int limit, bool filtered = false)
        : QValidator(box), limit_(limit), filtered_(filtered) {
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
    }
    State validate(QString& input, int& pos) const override {
        if (filtered_) Filter(input, pos);
        return input.size() <= limit_ || input.size() <= before_.size() ? Acceptable : Invalid;
    }

private:
    // The inserted part is what lies between the text's unchanged start and end.
    void Filter(QString& input, int& pos) const {
        qsizetype head = 0;
        while (head < input.size() && head < before_.size() && input[head] == before_[head]) ++head;
        qsizetype tail = 0;
        while (tail < input.size() - head && tail < before_.size() - head &&
               input[input.size() - 1 - tail] == before_[before_.size() - 1 - tail])
            ++tail;
        const QString inserted = input.mid(head, input.size() - head - tail);
        QString kept;
        for (const QChar c : inserted)
            if (CharAccepted(c)) kept += c;
        // As typed keys do, the characters stop at the limit.
        const qsizetype room = std::max<qsizetype>(0, limit_ - head - tail);
        if (kept.size() > room && head + tail + kept.size() > before_.size()) kept.truncate(room);
        if (kept == inserted) return;
        input = input.left(head) + kept + input.right(tail);
        pos = static_cast<int>(head + kept.size());
    }

    int limit_;
    bool filtered_;
    QString before_;
};

std::string Text(std::string_view s) { return std::string(s); }

}  // namespace

// ---------------------------------------------------------------- design state

SslTlsEditor::SslTlsEditor(Forms& forms) : Form(forms) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));
    setClientSizeTwips(kClientWidth, kClientHeight);

    // Decoration first, so the controls lie above it: the emblem, a rule under the
    // title, a panel for the tunnel and one for its certificate set, the band of
    // the buttons.
    auto* emblem = new Emblem(this, "Image1");
    PlaceTwips(emblem, 300, 180, 780, 780);
    auto* rule = new Rule(this, "Image2");
    PlaceTwips(rule, kFrameLeft, 735, kFrameWidth, 60);
    auto* tunnelPanel = new Shape(this, "Shape1");
    PlaceTwips(tunnelPanel, kFrameLeft, 900, kFrameWidth, 2560);
    auto* certificatePanel = new Shape(this, "Shape2");
    PlaceTwips(certificatePanel, kFrameLeft, 3600, kFrameWidth, 2800);
    auto* band = new Shape(this, "Shape3", Shape::Style::Band);
    PlaceTwips(band, 0, kBandTop, kClientWidth, kClientHeight - kBandTop);

    headingLabel = MakeTitle(this, "Label12", QStringLiteral("SSL/TLS Tunnel Configuration"));
    PlaceTwips(headingLabel, kFrameLeft + 120, 240, kFrameWidth - 120, 480);

    auto row = [](int index) { return index < 6 ? 1020 + index * kRowPitch : 3720 + (index - 6) * kFileRowPitch; };
    auto label = [this, &row](const char* name, const QString& text, int index) {
        QLabel* l = MakeLabel(this, name, text);
        PlaceTwips(l, kLabelLeft, row(index), kLabelWidth, kRowHeight);
        // Greyed while the tunnel type does not use its field.
        QPalette pal = l->palette();
        pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xA3, 0x9E, 0x96));
        l->setPalette(pal);
        return l;
    };
    auto lineBox = [this, &row](const char* name, QLabel* caption, int index, int width, int limit,
                                bool filtered = false) {
        auto* b = new QLineEdit(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(caption->text());
        PlaceTwips(b, kBoxLeft, row(index), width, kRowHeight);
        if (limit > 0) b->setValidator(new TypingLimit(b, limit, filtered));
        else connect(b, &QLineEdit::textChanged, b, &QWidget::setToolTip);  // a long path, whole
        caption->setBuddy(b);
        return b;
    };
    auto browse = [this, &row](const char* name, QLabel* caption, int index) {
        auto* b = new PictureButton(QStringLiteral("BROWSE"), this, name);
        b->setAccessibleDescription(caption->text());
        PlaceTwips(b, kRightEdge - kButtonWidth, row(index) - 35, kButtonWidth, kRowHeight + 70);
        return b;
    };

    tunnelTypeLabel = label("Label11", QStringLiteral("Tunnel Type"), 0);
    tunnelTypeBox = new QComboBox(this);
    tunnelTypeBox->setObjectName(QStringLiteral("CboxTunnelType"));
    tunnelTypeBox->setAccessibleName(tunnelTypeLabel->text());
    tunnelTypeBox->setEditable(false);
    PlaceTwips(tunnelTypeBox, kBoxLeft, row(0), kRightEdge - kBoxLeft, kRowHeight);
    tunnelTypeLabel->setBuddy(tunnelTypeBox);

    nameLabel = label("Label1", QStringLiteral("Tunnel Name"), 1);
    nameEdit = lineBox("TxtTunnelName", nameLabel, 1, kRightEdge - kBoxLeft, kTypingLimits[kName]);
    remoteAddressLabel = label("Label2", QStringLiteral("Remote Address"), 2);
    remoteAddressEdit = lineBox("TxtRemoteAddress", remoteAddressLabel, 2, 2400, kTypingLimits[kRemoteAddress], true);
    remotePortLabel = label("Label3", QStringLiteral("Remote Port"), 3);
    remotePortEdit = lineBox("TxtRemotePort", remotePortLabel, 3, 1000, kTypingLimits[kRemotePort], true);
    localEndPointLabel = label("Label4", QStringLiteral("Local Endpoint"), 4);
    localEndPointEdit = lineBox("TxtLocalEndPoint", localEndPointLabel, 4, 2400, kTypingLimits[kLocalEndPoint]);
    remoteEndPointLabel = label("Label5", QStringLiteral("Remote Endpoint"), 5);
    remoteEndPointEdit = lineBox("TxtRemoteEndPoint", remoteEndPointLabel, 5, 2400, kTypingLimits[kRemoteEndPoint]);

    caRootLabel = label("Label7", QStringLiteral("Upload CA Root"), 6);
    caRootEdit = lineBox("TxtCARoot", caRootLabel, 6, kFileBoxWidth, 0);
    caRootButton = browse("BtnCARoot", caRootLabel, 6);
    publicKeyLabel = label("Label8", QStringLiteral("Upload Public Key"), 7);
    publicKeyEdit = lineBox("TxtPublicKey", publicKeyLabel, 7, kFileBoxWidth, 0);
    publicKeyButton = browse("BtnPublicKey", publicKeyLabel, 7);
    privateKeyLabel = label("Label9", QStringLiteral("Upload Private Key"), 8);
    privateKeyEdit = lineBox("TxtPrivateKey", privateKeyLabel, 8, kFileBoxWidth, 0);
    privateKeyButton = browse("BtnPrivateKey", privateKeyLabel, 8);
    dhParametersLabel = label("Label10", QStringLiteral("Upload DH Parameters"), 9);
    dhParametersEdit = lineBox("TxtDHParameters", dhParametersLabel, 9, kFileBoxWidth, 0);
    dhParametersButton = browse("BtnDHParameters", dhParametersLabel, 9);

    auto facts = [this, &row](const char* name, int index) {
        // The sign (not the colour alone) marks a fault; the text stays plain text, as
        // a certificate's names are the file's, not ours.
        auto* sign = new QLabel(this);
        sign->setObjectName(QString::fromLatin1(name) + QStringLiteral("Sign"));
        // From under the caption to the frame's edge: a certificate's line is long.
        PlaceTwips(sign, kFactsLeft, row(index) + kRowHeight + 30, kFactsHeight, kFactsHeight);
        sign->setScaledContents(true);
        sign->hide();
        QLabel* line = MakeLabel(this, name, {});
        line->setTextFormat(Qt::PlainText);
        PlaceTwips(line, kFactsLeft + kFactsHeight + 45, row(index) + kRowHeight + 30,
                   kRightEdge - kFactsLeft - kFactsHeight - 45, kFactsHeight);
        factSigns_[static_cast<std::size_t>(index - 6)] = sign;
        factLabels_[static_cast<std::size_t>(index - 6)] = line;
        return line;
    };
    caRootFacts = facts("caRootFacts", 6);
    publicKeyFacts = facts("publicKeyFacts", 7);
    privateKeyFacts = facts("privateKeyFacts", 8);
    dhParametersFacts = facts("dhParametersFacts", 9);
    factsTimer_ = new QTimer(this);
    factsTimer_->setSingleShot(true);
    factsTimer_->setInterval(400);
    connect(factsTimer_, &QTimer::timeout, this, [this] { run([this] { refreshCertificateFacts(); }); });
    for (QLineEdit* b : {caRootEdit, publicKeyEdit, privateKeyEdit, dhParametersEdit})
        connect(b, &QLineEdit::textEdited, factsTimer_, qOverload<>(&QTimer::start));

    const int buttonsTop = kBandTop + 150;
    helpButton = new PictureButton(QStringLiteral("HELP"), this, "BtnHelp");
    PlaceTwips(helpButton, kFrameLeft, buttonsTop, kButtonWidth, kButtonHeight);
    deleteButton = new PictureButton(QStringLiteral("DELETE"), this, "BtnDelete");
    PlaceTwips(deleteButton, kRightEdge + 120 - 3 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    submitButton = new PictureButton(QStringLiteral("SUBMIT"), this, "BtnUpdate");
    PlaceTwips(submitButton, kRightEdge + 120 - 2 * kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);
    closeButton = new PictureButton(QStringLiteral("CLOSE"), this, "BTNClose");
    PlaceTwips(closeButton, kRightEdge + 120 - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight);

    boxes_ = {nameEdit, remoteAddressEdit, remotePortEdit, localEndPointEdit, remoteEndPointEdit,
              caRootEdit,     publicKeyEdit,     privateKeyEdit, dhParametersEdit,  nullptr};
    labels_ = {nameLabel, remoteAddressLabel, remotePortLabel, localEndPointLabel, remoteEndPointLabel, caRootLabel, publicKeyLabel, privateKeyLabel, dhParametersLabel, tunnelTypeLabel};

    // Keyboard order: top to bottom, each BROWSE after its box, then the buttons.
    QWidget* order[] = {tunnelTypeBox, nameEdit,   remoteAddressEdit, remotePortEdit,   localEndPointEdit,
                        remoteEndPointEdit, caRootEdit,    caRootButton,        publicKeyEdit,    publicKeyButton,
                        privateKeyEdit,  privateKeyButton,   dhParametersEdit,  dhParametersButton, helpButton,
                        deleteButton,      submitButton,       closeButton};
    setTabChain(order);
    setEscapeButton(closeButton);
    tunnelTypeBox->setFocus();

    remoteAddressEdit->installEventFilter(this);
    remotePortEdit->installEventFilter(this);

    on(tunnelTypeBox, &QComboBox::currentIndexChanged, [this] { onTunnelTypeChosen(); });
    on(caRootButton, &QAbstractButton::clicked, [this] { onBrowseCaRoot(); });
    on(publicKeyButton, &QAbstractButton::clicked, [this] { onBrowsePublicKey(); });
    on(privateKeyButton, &QAbstractButton::clicked, [this] { onBrowsePrivateKey(); });
    on(dhParametersButton, &QAbstractButton::clicked, [this] { onBrowseDhParameters(); });
    on(helpButton, &QAbstractButton::clicked, [this] { onHelp(); });
    on(deleteButton, &QAbstractButton::clicked, [this] { onDelete(); });
    on(submitButton, &QAbstractButton::clicked, [this] { onSubmit(); });
    on(closeButton, &QAbstractButton::clicked, [this] { onClose(); });
}

// ---------------------------------------------------------------- fields

QLineEdit* SslTlsEditor::box(Field field) const { return boxes_[field]; }

void SslTlsEditor::setField(Field field, const std::string& value) {
    if (field == kTunnelType) {
        selectType(value);
        return;
    }
    // Text put in by the program is neither filtered nor cut to the typing limit.
    QLineEdit* b = box(field);
    const QValidator* limit = b->validator();
    b->setValidator(nullptr);
    b->setText(Q(value));
    b->setValidator(limit);
}

std::string SslTlsEditor::selectedType() const {
    const QByteArray bytes = tunnelTypeBox->currentData().toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<std::string> SslTlsEditor::tunnelTypes() const {
    std::vector<std::string> types;
    for (int i = 0; i < tunnelTypeBox->count(); ++i) {
        const QByteArray bytes = tunnelTypeBox->itemData(i).toByteArray();
        types.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return types;
}

bool SslTlsEditor::selectType(const std::string& type) {
    const QByteArray bytes(type.data(), static_cast<qsizetype>(type.size()));
    for (int i = 0; i < tunnelTypeBox->count(); ++i) {
        if (tunnelTypeBox->itemData(i).toByteArray() != bytes) continue;
        if (tunnelTypeBox->currentIndex() == i) showTemplateFields();
        else tunnelTypeBox->setCurrentIndex(i);  // the change runs showTemplateFields
        return true;
    }
    return false;
}

TunnelFields SslTlsEditor::fieldValues() const {
    TunnelFields fields;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (f == kTunnelType) {
            fields[f] = selectedType();
            continue;
        }
        const QString text = boxes_[f]->text();
        if (auto bytes = ToCodePage(text)) {
            fields[f] = std::move(*bytes);
        } else {
            const QByteArray utf8 = text.toUtf8();
            fields[f].assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        }
    }
    return fields;
}

namespace {

// A box's text can be stored: the program can hold it, and what goes into the tunnel's
// files (all but the names of the certificate files to copy) fits their code page (on
// Windows the machine's ANSI one, which a name beyond it may not).
bool Storable(std::size_t field, const QString& text) {
    const std::optional<std::string> held = ToCodePage(text);
    if (!held) return false;
    return field >= kCaSource || FitsInFiles(*held);
}

}  // namespace

std::optional<TunnelFields> SslTlsEditor::fieldsForSave() {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (f == kTunnelType || Storable(f, boxes_[f]->text())) continue;
        dialogs().message(labels_[f]->text().toStdString() +
                              " holds a character that cannot be stored in the tunnel's files. "
                              "Please use letters, digits and common signs only; the tunnel was not saved.",
                          {}, Buttons::Ok, Icon::Exclamation);
        boxes_[f]->setFocus();
        return std::nullopt;
    }
    return fieldValues();
}

// ---------------------------------------------------------------- lifecycle

void SslTlsEditor::load() {
    // One editor at a time: the IPsec editor and the chooser go (unsaved input is lost).
    forms().unloadIpsecEditor();
    forms().unloadTypeChooser();

    const MainWindowState& main = forms().main();
    // Nothing here may end the program: a problem is told and the window still opens.
    run([&] {
        for (const std::string& type : OfferedTunnelTypes(main.templateDir)) {
            tunnelTypeBox->addItem(Q(type), QByteArray(type.data(), static_cast<qsizetype>(type.size())));
        }
        if (tunnelTypeBox->count() == 0)
            dialogs().message("No tunnel templates were found in " + main.templateDir +
                                  "\n\nAn SSL/TLS tunnel is made from a template; none can be saved until "
                                  "the template folder holds one.",
                              {}, Buttons::Ok, Icon::Exclamation);
    });
    if (remotePortEdit->text().isEmpty()) setField(kRemotePort, Text(kDefaultRemotePort));
    // Refreshes the adapter list for a later save, which waits for the lister itself:
    // the window opens without waiting.
    run([&] { StartBatch(dialogs(), ShowAdaptersBatchPath(main.configDir), {}, std::chrono::milliseconds(0)); });
    run([this] { showTemplateFields(); });
}

void SslTlsEditor::unload() { isNew = false; }

void SslTlsEditor::activate() { activatedValues = fieldValues(); }

bool SslTlsEditor::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowDeactivate: {
        // Only coming back from another window of this program activates the editor.
        // A box of ours (a question, the file dialog) takes the focus for a moment,
        // and so do another program and a native dialog (then no window of ours is
        // active): coming back from them is no activation.
        QWidget* now = QApplication::activeWindow();
        activationCounts_ = now && now != this && QApplication::activeModalWidget() == nullptr;
        break;
    }
    case QEvent::WindowActivate:
        if (activationCounts_) run([this] { activate(); });
        activationCounts_ = false;
        break;
    default: break;
    }
    return Form::event(e);
}

bool SslTlsEditor::eventFilter(QObject* watched, QEvent* e) {
    // The key filter of the remote address and port: typed characters other than
    // digits and "." are dropped. Control keys and shortcuts (copy, paste, select
    // all) go through.
    if (e->type() == QEvent::KeyPress && (watched == remoteAddressEdit || watched == remotePortEdit)) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = key->modifiers();
        const bool shortcut = (mods & Qt::MetaModifier) || ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier));
        if (!shortcut) {
            for (const QChar c : key->text()) {
                if (c.unicode() < 0x20 || c.unicode() == 0x7F) continue;
                if (!CharAccepted(c)) return true;
            }
        }
    }
    return Form::eventFilter(watched, e);
}

// ---------------------------------------------------------------- type and fields shown

void SslTlsEditor::onTunnelTypeChosen() { showTemplateFields(); }

void SslTlsEditor::showFieldsOf(const TemplateFieldSet& set) {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        if (f == kName || f == kTunnelType) continue;
        boxes_[f]->setVisible(set.offers[f]);
        // The label stays; greyed, it says this type does not use the field.
        labels_[f]->setEnabled(set.offers[f]);
    }
    caRootButton->setVisible(set.offers[kCaSource]);
    publicKeyButton->setVisible(set.offers[kPublicKeySource]);
    privateKeyButton->setVisible(set.offers[kPrivateKeySource]);
    dhParametersButton->setVisible(set.offers[kDhSource]);
    refreshCertificateFacts();
}

void SslTlsEditor::refreshCertificateFacts() {
    factsTimer_->stop();
    // Only the files of boxes the type offers; a hidden box's file is not this tunnel's
    // certificate set as the user sees it.
    std::array<std::string, 4> paths;
    for (std::size_t i = 0; i < kSourceSlots.size(); ++i) {
        const QLineEdit* b = box(kSourceSlots[i].field);
        if (b->isHidden() || b->text().trimmed().isEmpty()) continue;
        if (std::optional<std::string> path = ToCodePage(b->text())) paths[i] = std::move(*path);
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const CertificateSetFacts set = CheckCertificateFiles(paths, now);
    for (std::size_t i = 0; i < set.size(); ++i) {
        QLabel* line = factLabels_[i];
        QLabel* sign = factSigns_[i];
        QLineEdit* b = box(kSourceSlots[i].field);
        QString text;
        bool fault = false;
        if (set[i]) {
            text = QString::fromStdString(FactsLine(*set[i], now));
            fault = !set[i]->problems.empty();
        }
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, fault ? QColor(0xB0, 0x1C, 0x1C) : QColor(0x3C, 0x5A, 0x3C));
        line->setPalette(pal);
        line->setText(line->fontMetrics().elidedText(text, Qt::ElideRight, line->width()));
        line->setToolTip(text == line->text() ? QString() : text);
        line->setAccessibleName(text);
        line->setVisible(!text.isEmpty());
        if (fault) sign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
        sign->setVisible(fault);
        b->setAccessibleDescription(text);
    }
}

void SslTlsEditor::showTemplateFields() {
    // Fields that stay offered are not touched (the focus stays where it is); hidden
    // fields keep their text. No type, or no template: nothing to offer.
    TemplateFieldSet set;
    if (tunnelTypeBox->currentIndex() >= 0) {
        const std::string& templateDir = forms().main().templateDir;
        const std::string type = selectedType();
        if (!TemplateExists(templateDir, type)) {
            showFieldsOf(set);
            dialogs().message(MissingTemplateText(templateDir, type), {}, Buttons::Ok, Icon::Exclamation);
            return;
        }
        try {
            set = FieldSetOf(ReadTemplate(templateDir, type));
        } catch (const FileError&) {
            showFieldsOf(TemplateFieldSet{});
            throw;
        }
    }
    showFieldsOf(set);
}

// ---------------------------------------------------------------- file pickers

void SslTlsEditor::pickFile(QLineEdit* target) {
    // The dialog opens where the last chosen file lies; Cancel keeps the box as it is.
    OpenFileRequest request = certificateDialog;
    if (!request.fileName.empty()) request.initialDir.clear();
    const std::optional<std::string> chosen = dialogs().openFile(request);
    if (!chosen) return;
    certificateDialog.fileName = *chosen;
    target->setText(Q(*chosen));
    refreshCertificateFacts();
}

void SslTlsEditor::onBrowseCaRoot() { pickFile(caRootEdit); }
void SslTlsEditor::onBrowsePublicKey() { pickFile(publicKeyEdit); }
void SslTlsEditor::onBrowsePrivateKey() { pickFile(privateKeyEdit); }
void SslTlsEditor::onBrowseDhParameters() { pickFile(dhParametersEdit); }

// ---------------------------------------------------------------- buttons

void SslTlsEditor::onClose() { forms().unload(*this); }

void SslTlsEditor::onHelp() { RunBrowser(HelpPage(forms().main().helpDir)); }

void SslTlsEditor::declinedPath() {
    Forms& f = forms();
    MainWindowLink& main = f.mainWindowLink();
    if (main.offersSslTlsOnly()) main.rebuildTunnelList("OpenVPN");
    if (main.offersBoth()) main.rebuildTunnelList("Both");
    f.unload(*this);
}

void SslTlsEditor::provisionAdapter(const std::string& name) {
    const MainWindowState& main = forms().main();
    ProvisionAdapter(dialogs(), main.clientDir, main.configDir, name, DriverWait::AskUser, WaitResponsively);
}

void SslTlsEditor::onSubmit() {
    // The values as submitted, before the name is cleaned.
    const std::optional<TunnelFields> submitted = fieldsForSave();
    if (!submitted) return;
    submittedValues = *submitted;

    TunnelFields fields = submittedValues;
    fields[kName] = CleanTunnelName(fields[kName]);
    setField(kName, fields[kName]);
    // A name that is a device's would lose the tunnel: refused before any question.
    try {
        RequireNoDeviceName(fields[kName], nameLabel->text().toStdString());
    } catch (const DeviceNameError& e) {
        dialogs().message(e.what(), {}, Buttons::Ok, Icon::Exclamation);
        nameEdit->setFocus();
        return;
    }

    if (!isNew && !FieldsUnchanged(submittedValues, activatedValues)) {
        if (dialogs().message(Text(kSaveChangesText), Text(kSaveChangesTitle), Buttons::YesNo, Icon::None) !=
            Answer::Yes) {
            declinedPath();
            return;
        }
    }

    // Nothing is saved under an empty name; the window stays open.
    if (fields[kName].empty()) return;

    // What can fail is checked before anything changes.
    const MainWindowState& main = forms().main();
    if (tunnelTypeBox->currentIndex() < 0) {
        dialogs().message("There is no tunnel type to choose: no tunnel templates were found in " + main.templateDir +
                              "\n\nThe tunnel was not saved.",
                          {}, Buttons::Ok, Icon::Exclamation);
        return;
    }
    if (!TemplateExists(main.templateDir, fields[kTunnelType])) {
        dialogs().message(MissingTemplateText(main.templateDir, fields[kTunnelType]) + "\n\nThe tunnel was not saved.",
                          {}, Buttons::Ok, Icon::Exclamation);
        return;
    }
    const std::optional<SavePlan> plan =
        PlanSave(SaveRequest{main.configDir, main.templateDir, fields, previousName, isNew});
    if (!plan) return;

    // Asked before the adapter is installed, so No and Cancel leave everything as it was.
    if (plan->askOverwrite) {
        switch (dialogs().message(Text(kOverwriteText), Text(kOverwriteTitle), Buttons::YesNoCancel, Icon::None)) {
        case Answer::Yes: break;
        case Answer::No: declinedPath(); return;
        default: return;  // Cancel: the window stays with the cleaned name
        }
    }

    if (plan->provisionAdapter) provisionAdapter(plan->name);
    ExecuteSave(*plan);
    isNew = false;

    // The main window lists the tunnel.
    Forms& f = forms();
    MainWindowLink& before = f.mainWindowLink();
    before.rebuildTunnelList(before.offersSslTlsOnly() ? "OpenVPN" : "Both");
    f.restartMain();
    f.mainWindowLink().repaintSoon();
    f.unload(*this);
}

void SslTlsEditor::onDelete() {
    // The name as typed, not cleaned.
    const std::optional<std::string> name = ToCodePage(nameEdit->text());
    if (!name) return;  // no file of the program can carry such a name
    const std::string& configDir = forms().main().configDir;
    if (!CanDelete(configDir, *name)) return;

    if (dialogs().message(Text(kDeleteTextPrefix) + *name, Text(kDeleteTitle), Buttons::OkCancel, Icon::None) ==
        Answer::Ok) {
        try {
            DeleteTunnel(configDir, *name);
        } catch (const FileError& e) {
            // What was deleted is gone; the rebuilt list shows what is left.
            dialogs().message(e.what(), {}, Buttons::Ok, Icon::Critical);
        }
    }

    Forms& f = forms();
    f.unloadMainWindow();
    MainWindowLink& main = f.mainWindowLink();
    if (main.offersSslTlsOnly()) main.rebuildTunnelList("OpenVPN");
    if (main.offersBoth()) main.rebuildTunnelList("Both");
    f.showMainWindow();
    f.unload(*this);
}

// ---------------------------------------------------------------- loading a stored tunnel

void SslTlsEditor::loadStoredTunnel(const std::string& name) {
    const MainWindowState& main = forms().main();
    const bool wasShown = isVisible();
    // The window stays as it was: one nobody saw yet goes again.
    auto giveUp = [&](const std::string& text) {
        if (!text.empty()) dialogs().message(text, {}, Buttons::Ok, Icon::Exclamation);
        if (!wasShown) forms().unload(*this);
        else deleteButton->setVisible(!isNew);
    };

    // Every box starts as "not filled" (a CR, which no line of a file holds), so the
    // boxes the load does not fill are left exactly as they are: text the code page
    // cannot hold would not survive a trip through the code page.
    static const std::string kNotFilled = "\r";
    TunnelFields start;
    start.fill(kNotFilled);
    LoadResult loaded;
    try {
        loaded = LoadTunnel(main.configDir, main.templateDir, name, start);
    } catch (const FileError& e) {
        giveUp(e.what());
        return;
    }
    const std::string& type = loaded.fields[kTunnelType];
    switch (loaded.status) {
    case LoadStatus::Loaded: break;
    case LoadStatus::TunnelFileMissing:
        giveUp(name.empty() ? std::string()
                            : "The tunnel " + name + " cannot be opened: its file does not exist: " +
                                  TunnelFilePath(main.configDir, name));
        return;
    case LoadStatus::NoTypeLine: giveUp({}); return;
    case LoadStatus::TemplateMissing:
        giveUp("The tunnel " + name + " cannot be opened: the template of its tunnel type " + type +
               " does not exist: " + TemplatePath(main.templateDir, type));
        return;
    }
    const std::vector<std::string> offered = tunnelTypes();
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) {
        giveUp("The tunnel " + name + " cannot be opened: its tunnel type " + type +
               " is not one of the tunnel types offered by the templates in " + main.templateDir);
        return;
    }

    setField(kName, name);
    previousName = name;
    for (std::size_t f = kRemoteAddress; f <= kDhSource; ++f)
        if (loaded.fields[f] != kNotFilled) setField(static_cast<Field>(f), loaded.fields[f]);
    // Shows the type's fields, and with them what the certificate files just filled in are.
    selectType(type);
    // The window now holds a stored tunnel, even when it held a new one before.
    isNew = false;
    forms().show(*this);
}

}  // namespace vvc::gui
