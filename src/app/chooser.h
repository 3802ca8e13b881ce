#pragma once
// TypeChooser, the configuration type chooser: which tunnel kinds the client offers.
// SAVE writes the client configuration file; every way of closing the window
// restarts the main window, so the choice takes effect at once.
#include "client/client_settings.h"
#include "gui/forms.h"

class QLabel;
class QRadioButton;

namespace vvc::gui {

class PictureButton;

class TypeChooser : public Form {
    Q_OBJECT
public:
    explicit TypeChooser(Forms& forms);

    QLabel* promptLabel;
    QLabel* titleLabel;
    QRadioButton* sslTlsOption;  // "SSL VPN configuration"
    QRadioButton* ipsecOption;    // "IPsec configuration"
    QRadioButton* bothOption;     // "Both configurations" (selected at design time)
    PictureButton* helpButton;
    PictureButton* saveButton;
    PictureButton* closeButton;

    // Writes the client configuration file from the selection, then closes the window.
    void saveChoice();

    // The form of the file that the selection stands for.
    ClientSettingsForm selectedForm() const;

    void onSave();
    void onClose();
    void onHelp();

protected:
    void load() override;
    void unload() override;
};

}  // namespace vvc::gui
