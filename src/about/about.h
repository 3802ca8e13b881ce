#pragma once
// AboutWindow: the product's title, its version and the maker's notice.
#include "gui/forms.h"

class QLabel;

namespace vvc::gui {

class PictureButton;

class AboutWindow : public Form {
    Q_OBJECT
public:
    explicit AboutWindow(Forms& forms);

    QWidget* emblem;
    QLabel* titleLabel;
    QLabel* versionLabel;
    QLabel* descriptionLabel;
    PictureButton* okButton;  // default and cancel button: Enter and Esc press it

    void onOk();

protected:
    void load() override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vvc::gui
