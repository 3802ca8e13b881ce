#pragma once
// frmAbout: the product's title, its version and the maker's notice.
#include "gui/forms.h"

class QLabel;

namespace vvc::gui {

class PictureButton;

class frmAbout : public Form {
    Q_OBJECT
public:
    explicit frmAbout(Forms& forms);

    QWidget* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    PictureButton* cmdOK;  // default and cancel button: Enter and Esc press it

    void cmdOK_Click();

protected:
    void Form_Load() override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vvc::gui
