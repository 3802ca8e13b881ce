#pragma once
// IpsecEditor, the IPsec tunnel editor: one tunnel's name, configuration type and the
// values of its connection section in ipsec.conf. The window shows only the rows
// of the chosen type, moved so that no gap is left (setConfigurationLayout).
//
// The main window opens it (app/main_window_links.cpp):
//   new tunnel       deleteButton hidden, then shown;
//   existing tunnel  deleteButton visible, then loadIpsecTunnel fills it and shows it.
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

class IpsecEditor : public Form {
    Q_OBJECT
public:
    explicit IpsecEditor(Forms& forms);

    // ---- Controls (objectName = the name used here).
    QLabel* headingLabel;     // heading "IPsec Tunnel Configuration"
    QLabel* configLabels[2];   // (0) "Configuration name", (1) "Configuration type"; objectName "configLabels"
    QLabel* ipAddressLabel;      // "IP address"
    QLabel* remoteSubnetLabel;      // "Remote subnet"
    QLabel* presharedKeyLabel;      // "Network" at first, "Preshared key" once that layout was applied
    QLabel* caCertificateLabel;      // "CA certificate"
    QLabel* authenticationLabel;      // "Authentication"
    QLabel* rekeyingLabel;      // "Re-keying"
    QLabel* networkLabel;      // "Network"
    QLabel* pfsLabel;      // "Perfect Forward Secrecy"
    QLabel* macAddressLabel;     // "MAC address"
    QComboBox* configurationTypeBox;  // choice only: "X.509 authentication", "Preshared key"
    QLineEdit* configNameEdit;      // at most 50 typed characters
    QLineEdit* ipAddressEdit;       // 50
    QLineEdit* remoteSubnetEdit;    // 19
    QLineEdit* caCertificateEdit;   // no limit
    QLineEdit* rekeyingEdit;        // 15
    QLineEdit* macAddressEdit;      // 17
    QLineEdit* presharedKeyEdit;    // masked: one "*" per character
    QWidget* authenticationFrame;     // md5Option, shaOption: neither selected at first
    QWidget* networkFrame;  // lanOption, rasOption, autoOption ("Auto", selected at first)
    QWidget* pfsFrame;      // pfsYesOption (selected at first), pfsNoOption
    QRadioButton* md5Option;
    QRadioButton* shaOption;
    QRadioButton* lanOption;
    QRadioButton* rasOption;
    QRadioButton* autoOption;
    QRadioButton* pfsYesOption;
    QRadioButton* pfsNoOption;
    PictureButton* helpButton;    // HELP
    PictureButton* deleteButton;  // DELETE: visible only for an existing tunnel (the main window sets it)
    PictureButton* submitButton;  // SUBMIT
    PictureButton* closeButton;   // CLOSE

    // Shows the rows of a configuration type ("X.509 authentication" or "Preshared
    // key", exactly) and moves them so no gap is left; any other text changes
    // nothing. Contents and option choices are kept.
    void setConfigurationLayout(const std::string& type);

    // Fills the controls from the section `name` of ipsec.conf (the name box gets
    // `name`; a control that no line sets keeps what it holds) and shows the window.
    // A file that cannot be read is reported and nothing changes: false.
    bool loadTunnel(const std::string& name);

    // The tunnel as the controls hold it (code page). nullopt, after a message naming
    // the field, when a box holds text the code page cannot hold. Only the fields of
    // the chosen type are taken.
    std::optional<ipsec::Section> section();

    // ---- Handlers.
    void onConfigurationTypeChosen();  // mouse, keyboard and code: the selection changed
    void onSubmit();          // SUBMIT: save
    void onDelete();          // DELETE
    void onClose();
    void onHelp();

    // The overwrite question for a name that is already in the file; Yes replaces
    // the section. False when a write failed (reported; the window stays open).
    bool overwriteTunnel(const ipsec::Section& s);

protected:
    void load() override;
    void unload() override;

private:
    // The main window's list, for the kind its new-tunnel buttons show.
    void refreshMainList();
    // The box's text in the code page; nullopt after a message naming the field.
    std::optional<std::string> boxText(QLineEdit* box, const char* field);
    // Keyboard order follows the rows from the top, whatever the layout.
    void orderTabs();
};

}  // namespace vvc::gui
