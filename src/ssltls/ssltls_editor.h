#pragma once
// Form2, the SSL/TLS tunnel editor: the tunnel type (a template of the template
// folder) decides which fields the window offers; SUBMIT saves the tunnel (adapter,
// certificate set, tunnel file, certificate list), DELETE deletes it, and both
// rebuild the main window. The rules live in tunnel_file.h; this window asks the
// user and wires the widgets to them.
//
// The main window opens it: NEW hides BtnDelete, sets newbnclicked and shows it;
// a double-click on an SSL/TLS entry shows BtnDelete and fills it through
// Form1::LoadSslTlsTunnel (defined with this window).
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

namespace vvc::gui {

class PictureButton;

class Form2 : public Form {
    Q_OBJECT
public:
    explicit Form2(Forms& forms);

    // ---- Window state.
    bool newbnclicked = false;  // the window holds a new tunnel
    std::string PreviousName;   // name of the stored tunnel the window was filled with
    ssltls::TunnelFields ActivatedValues;  // taken each time the window becomes active
    ssltls::TunnelFields SubmittedValues;  // taken when SUBMIT is pressed

    // The shared open-file dialog of the four BROWSE buttons, with its design-time
    // settings; FileName is the file last chosen through any of them.
    OpenFileRequest CommonDialog1{{}, "Certificate Files|*.pem", "C:\\", {}};

    // ---- Controls (objectName = the name used here).
    QLabel* Label12;  // heading
    QLabel* Label11;
    QComboBox* CboxTunnelType;
    QLabel* Label1;
    QLineEdit* TxtTunnelName;
    QLabel* Label2;
    QLineEdit* TxtRemoteAddress;
    QLabel* Label3;
    QLineEdit* TxtRemotePort;
    QLabel* Label4;
    QLineEdit* TxtLocalEndPoint;
    QLabel* Label5;
    QLineEdit* TxtRemoteEndPoint;
    QLabel* Label7;
    QLineEdit* TxtCARoot;
    PictureButton* BtnCARoot;
    QLabel* Label8;
    QLineEdit* TxtPublicKey;
    PictureButton* BtnPublicKey;
    QLabel* Label9;
    QLineEdit* TxtPrivateKey;
    PictureButton* BtnPrivateKey;
    QLabel* Label10;
    QLineEdit* TxtDHParameters;
    PictureButton* BtnDHParameters;
    PictureButton* BtnHelp;
    PictureButton* BtnDelete;
    PictureButton* BtnUpdate;  // SUBMIT
    PictureButton* BTNClose;

    // Shows exactly the fields of the selected type's template.
    void Visibility();

    // The ten fields as the window holds them, in the recorded order (code page).
    // Text the code page cannot hold comes back as its UTF-8 bytes; SUBMIT refuses it.
    ssltls::TunnelFields fieldValues() const;
    // The selected tunnel type; "" when the list is empty.
    std::string selectedType() const;
    // The types offered, in list order.
    std::vector<std::string> tunnelTypes() const;

    // Fills the window from the stored tunnel `name` (the loader's part of
    // Form1::LoadSslTlsTunnel) and shows it. A tunnel that cannot be opened is
    // explained, and the window is left as it was (unloaded when nobody saw it yet).
    void LoadStoredTunnel(const std::string& name);

    // ---- Handlers.
    void BtnUpdate_Click();
    void BtnDelete_Click();
    void BTNClose_Click();
    void BtnHelp_Click();
    void BtnCARoot_Click();
    void BtnPublicKey_Click();
    void BtnPrivateKey_Click();
    void BtnDHParameters_Click();
    void CboxTunnelType_Click();

protected:
    void Form_Load() override;
    void Form_Unload() override;
    void Form_Activate();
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
    std::array<QLabel*, ssltls::kFieldCount> labels_{};
    // The next activation counts (takes the values again): the first one, and one
    // after another window of this program was active.
    bool activationCounts_ = true;
};

}  // namespace vvc::gui
