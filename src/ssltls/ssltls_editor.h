#pragma once
// SslTlsEditor, the SSL/TLS tunnel editor: the tunnel type (a template of the template
// folder) decides which fields the window offers; SUBMIT saves the tunnel (adapter,
// certificate set, tunnel file, certificate list), DELETE deletes it, and both
// rebuild the main window. The rules live in tunnel_file.h; this window asks the
// user and wires the widgets to them.
//
// The main window opens it: NEW hides deleteButton, sets isNew and shows it;
// a double-click on an SSL/TLS entry shows deleteButton and fills it through
// MainWindow::loadSslTlsTunnel (app/main_window_links.cpp). It tells the main window
// what happened through forms().mainWindowLink(), never by including it.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.h"
#include "gui/forms.h"
#include "ssltls/tunnel_file.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace vvc::gui {

class PictureButton;

class SslTlsEditor : public Form {
    Q_OBJECT
public:
    explicit SslTlsEditor(Forms& forms);

    // ---- Window state.
    bool isNew = false;  // the window holds a new tunnel
    std::string previousName;   // name of the stored tunnel the window was filled with
    ssltls::TunnelFields activatedValues;  // taken each time the window becomes active
    ssltls::TunnelFields submittedValues;  // taken when SUBMIT is pressed

    // The shared open-file dialog of the four BROWSE buttons, with its design-time
    // settings; FileName is the file last chosen through any of them.
    OpenFileRequest certificateDialog{{}, "Certificate Files|*.pem", "C:\\", {}};

    // ---- Controls (objectName = the name used here).
    QLabel* headingLabel;  // heading
    QLabel* tunnelTypeLabel;
    QComboBox* tunnelTypeBox;
    QLabel* nameLabel;
    QLineEdit* nameEdit;
    QLabel* remoteAddressLabel;
    QLineEdit* remoteAddressEdit;
    QLabel* remotePortLabel;
    QLineEdit* remotePortEdit;
    QLabel* localEndPointLabel;
    QLineEdit* localEndPointEdit;
    QLabel* remoteEndPointLabel;
    QLineEdit* remoteEndPointEdit;
    QLabel* caRootLabel;
    QLineEdit* caRootEdit;
    PictureButton* caRootButton;
    QLabel* publicKeyLabel;
    QLineEdit* publicKeyEdit;
    PictureButton* publicKeyButton;
    QLabel* privateKeyLabel;
    QLineEdit* privateKeyEdit;
    PictureButton* privateKeyButton;
    QLabel* dhParametersLabel;
    QLineEdit* dhParametersEdit;
    PictureButton* dhParametersButton;
    // Under each file box: what the file is, or what is wrong with it (marked with a
    // sign and a colour). Also the box's accessible description.
    QLabel* caRootFacts;
    QLabel* publicKeyFacts;
    QLabel* privateKeyFacts;
    QLabel* dhParametersFacts;
    PictureButton* helpButton;
    PictureButton* deleteButton;
    PictureButton* submitButton;  // SUBMIT
    PictureButton* closeButton;

    // Shows exactly the fields of the selected type's template.
    void showTemplateFields();

    // The ten fields as the window holds them, in the recorded order (code page).
    // Text the code page cannot hold comes back as its UTF-8 bytes; SUBMIT refuses it.
    ssltls::TunnelFields fieldValues() const;
    // Reads the chosen files again and shows what they are: when a file is picked, a
    // stored tunnel is loaded or the type changes, and a moment after typing in a file
    // box stops. Saving does not depend on it.
    void refreshCertificateFacts();

    // The selected tunnel type; "" when the list is empty.
    std::string selectedType() const;
    // The types offered, in list order.
    std::vector<std::string> tunnelTypes() const;

    // Fills the window from the stored tunnel `name` (the loader's part of
    // MainWindow::loadSslTlsTunnel) and shows it. A tunnel that cannot be opened is
    // explained, and the window is left as it was (unloaded when nobody saw it yet).
    void loadStoredTunnel(const std::string& name);

    // ---- Handlers.
    void onSubmit();
    void onDelete();
    void onClose();
    void onHelp();
    void onBrowseCaRoot();
    void onBrowsePublicKey();
    void onBrowsePrivateKey();
    void onBrowseDhParameters();
    void onTunnelTypeChosen();

protected:
    void load() override;
    void unload() override;
    void activate();
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* box(ssltls::Field field) const;
    void setField(ssltls::Field field, const std::string& value);
    bool selectType(const std::string& type);
    void pickFile(QLineEdit* target);
    // The fields for saving; nullopt (after saying which field) when one holds text
    // the code page cannot hold.
    std::optional<ssltls::TunnelFields> fieldsForSave();
    void provisionAdapter(const std::string& name);
    void declinedPath();
    void showFieldsOf(const ssltls::TemplateFieldSet& set);

    std::array<QLineEdit*, ssltls::kFieldCount> boxes_{};
    std::array<QLabel*, 4> factLabels_{};  // in the order of kSourceSlots
    std::array<QLabel*, 4> factSigns_{};
    QTimer* factsTimer_ = nullptr;
    std::array<QLabel*, ssltls::kFieldCount> labels_{};
    // The next activation counts (takes the values again): the first one, and one
    // after another window of this program was active.
    bool activationCounts_ = true;
};

}  // namespace vvc::gui
