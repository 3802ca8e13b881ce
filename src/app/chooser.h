#pragma once
// Form3, the configuration type chooser: which tunnel kinds the client offers.
// SAVE writes the client configuration file; every way of closing the window
// restarts the main window, so the choice takes effect at once.
#include "app/client_settings.h"
#include "gui/forms.h"

class QLabel;
class QRadioButton;

namespace vvc::gui {

class PictureButton;

class Form3 : public Form {
    Q_OBJECT
public:
    explicit Form3(Forms& forms);

    QLabel* Label1;
    QLabel* Label2;
    QRadioButton* RBTNOPENVPN;  // "SSL VPN configuration"
    QRadioButton* RBTNIPSEC;    // "IPsec configuration"
    QRadioButton* RBTNBOTH;     // "Both configurations" (selected at design time)
    PictureButton* BtnHelp;
    PictureButton* BTNSave;
    PictureButton* BTNClose;

    // Writes the client configuration file from the selection, then closes the window.
    void checkfiles();

    // The form of the file that the selection stands for.
    ClientSettingsForm selectedForm() const;

    void BTNSave_Click();
    void BTNClose_Click();
    void BtnHelp_Click();

protected:
    void Form_Load() override;
    void Form_Unload() override;
};

}  // namespace vvc::gui
