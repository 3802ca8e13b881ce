#include "about/about.h"

#include <QKeyEvent>
#include <QLabel>

#include "about/about_text.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"

namespace vvc::gui {

frmAbout& Forms::about() { return get<frmAbout>(); }

frmAbout::frmAbout(Forms& forms) : Form(forms) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));
    setClientSizeTwips(5865, 3735);

    picIcon = new Emblem(this, "picIcon");
    PlaceTwips(picIcon, 240, 240, 600, 600);

    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblTitle = MakeLabel(this, "lblTitle", QStringLiteral("Application Title"));
    lblTitle->setFont(look::TitleFont(this, 1.35));
    lblTitle->setPalette(black);
    PlaceTwips(lblTitle, 1050, 240, 3885, 480);
    lblVersion = MakeLabel(this, "lblVersion", QStringLiteral("Version"));
    PlaceTwips(lblVersion, 1050, 600, 3885, 225);
    lblDescription = MakeLabel(this, "lblDescription", QStringLiteral("App Description"));
    lblDescription->setPalette(black);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setWordWrap(true);
    PlaceTwips(lblDescription, 1050, 1125, 4365, 1770);

    // Line1(0) and Line1(1): the rule above the button.
    auto* line0 = new Rule(this, "Line1");
    PlaceTwips(line0, 240, 2955, 5385, 60);
    auto* line1 = new Rule(this, "Line1");
    PlaceTwips(line1, 240, 975, 5385, 60);

    cmdOK = new PictureButton(QStringLiteral("OK"), this, "cmdOK");
    PlaceTwips(cmdOK, 4320, 3120, 1260, 345);
    on(cmdOK, &QAbstractButton::clicked, [this] { cmdOK_Click(); });
    cmdOK->setFocus();
}

void frmAbout::Form_Load() {
    lblVersion->setText(Q(AboutVersionText()));
    lblTitle->setText(Q(kProductTitle));
    // The notice's lines end with CR LF; a label breaks lines at LF.
    QString notice = Q(MakersNotice());
    notice.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblDescription->setText(notice);
    for (QLabel* l : {lblTitle, lblVersion, lblDescription}) l->setAccessibleName(l->text());
}

void frmAbout::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        cmdOK->click();
        return;
    default: Form::keyPressEvent(event);
    }
}

void frmAbout::cmdOK_Click() { forms().unload(*this); }

}  // namespace vvc::gui
