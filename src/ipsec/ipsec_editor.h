#pragma once
// Form4, the IPsec tunnel editor: one tunnel's name, configuration type and the
// values of its connection section in ipsec.conf. The window shows only the rows
// of the chosen type, moved so that no gap is left (SetConfigurationLayout).
//
// The main window opens it (ipsec_editor.cpp holds its hooks):
//   new tunnel       BtnDelete hidden, then shown;
//   existing tunnel  BtnDelete visible, then LoadIpsecTunnel fills it and shows it.
// SUBMIT saves (append, or the overwrite question when the name is in the file),
// DELETE removes the section after a question; both end by closing the window,
// and every way of closing refreshes and restarts the main window.
//
// The rules of the file live in ipsec_conf.h; this window only moves values
// between its controls and those records. A file that cannot be read or written
// is reported naming it, nothing is changed and the window stays open, so nothing
// typed is lost. The preshared key is shown masked and never put in a message.
#include <optional>
#include <string>

#include "gui/forms.h"
#include "ipsec/ipsec_conf.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vvc::gui {

class PictureButton;

class Form4 : public Form {
    Q_OBJECT
public:
    explicit Form4(Forms& forms);

    // ---- Controls (objectName = the name used here).
    QLabel* Label12;     // heading "IPsec Tunnel Configuration"
    QLabel* Label6[2];   // (0) "Configuration name", (1) "Configuration type"; objectName "Label6"
    QLabel* Label1;      // "IP address"
    QLabel* Label2;      // "Remote subnet"
    QLabel* Label3;      // "Network" at first, "Preshared key" once that layout was applied
    QLabel* Label4;      // "CA certificate"
    QLabel* Label5;      // "Authentication"
    QLabel* Label7;      // "Re-keying"
    QLabel* Label8;      // "Network"
    QLabel* Label9;      // "Perfect Forward Secrecy"
    QLabel* Label11;     // "MAC address"
    QComboBox* CboxConfiguration;  // choice only: "X.509 authentication", "Preshared key"
    QLineEdit* TxtConfigName;      // at most 50 typed characters
    QLineEdit* TxtIpaddress;       // 50
    QLineEdit* TxtRemoteSubnet;    // 19
    QLineEdit* TxtCACertificate;   // no limit
    QLineEdit* TxtRekeying;        // 15
    QLineEdit* TxtMacAddress;      // 17
    QLineEdit* Txtpresharedkey;    // masked: one "*" per character
    QWidget* FrameAuth;     // RBMD5, RBSHA: neither selected at first
    QWidget* FrameNetwork;  // RBLAN, RBRAS, RBTNBoth ("Auto", selected at first)
    QWidget* Framepfs;      // RBYES (selected at first), RBNO
    QRadioButton* RBMD5;
    QRadioButton* RBSHA;
    QRadioButton* RBLAN;
    QRadioButton* RBRAS;
    QRadioButton* RBTNBoth;
    QRadioButton* RBYES;
    QRadioButton* RBNO;
    PictureButton* BtnHelp;    // HELP
    PictureButton* BtnDelete;  // DELETE: visible only for an existing tunnel (the main window sets it)
    PictureButton* BtnUpdate;  // SUBMIT
    PictureButton* BTNClose;   // CLOSE

    // Shows the rows of a configuration type ("X.509 authentication" or "Preshared
    // key", exactly) and moves them so no gap is left; any other text changes
    // nothing. Contents and option choices are kept.
    void SetConfigurationLayout(const std::string& type);

    // Fills the controls from the section `name` of ipsec.conf (the name box gets
    // `name`; a control that no line sets keeps what it holds) and shows the window.
    // A file that cannot be read is reported and nothing changes: false.
    bool LoadTunnel(const std::string& name);

    // The tunnel as the controls hold it (code page). nullopt, after a message naming
    // the field, when a box holds text the code page cannot hold. Only the fields of
    // the chosen type are taken.
    std::optional<ipsec::Section> section();

    // ---- Handlers.
    void CboxConfiguration_Click();  // mouse, keyboard and code: the selection changed
    void BtnUpdate_Click();          // SUBMIT: save
    void BtnDelete_Click();          // DELETE
    void BTNClose_Click();
    void BtnHelp_Click();

    // The overwrite question for a name that is already in the file; Yes replaces
    // the section. False when a write failed (reported; the window stays open).
    bool OverwriteTunnel(const ipsec::Section& s);

protected:
    void Form_Load() override;
    void Form_Unload() override;

private:
    // The main window's list, for the kind its new-tunnel buttons show.
    void refreshMainList();
    // The box's text in the code page; nullopt after a message naming the field.
    std::optional<std::string> boxText(QLineEdit* box, const char* field);
    // Keyboard order follows the rows from the top, whatever the layout.
    void orderTabs();
};

}  // namespace vvc::gui
