/*
 * Builds the About window at fixed twip positions, fills its labels when the window loads, and
 * closes it through the OK button. The constructor lays out the emblem, three labels, two rules
 * and the button; load() then sets the version, title and notice texts and gives each label an
 * accessible name. Enter, Return and Escape all press OK, so every way out ends in onOk(), which
 * asks Forms to unload the window.
 */
#include "about/about.h"

#include <QKeyEvent>
#include <QLabel>

#include "about/about_text.h"
#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/qtext.h"
#include "gui/twips.h"

namespace vvc::gui {

AboutWindow& Forms::aboutWindow() { return get<AboutWindow>(); }

AboutWindow::AboutWindow(Forms& forms) : Form(forms) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Varnook Velquist Client"));
    setClientSizeTwips(5865, 3735);

    emblem = new Emblem(this, "picIcon");
    PlaceTwips(emblem, 240, 240, 600, 600);

    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    titleLabel = MakeLabel(this, "lblTitle", QStringLiteral("Application Title"));
    titleLabel->setFont(look::TitleFont(this, 1.35));
    titleLabel->setPalette(black);
    PlaceTwips(titleLabel, 1050, 240, 3885, 480);
    versionLabel = MakeLabel(this, "lblVersion", QStringLiteral("Version"));
    PlaceTwips(versionLabel, 1050, 600, 3885, 225);
    descriptionLabel = MakeLabel(this, "lblDescription", QStringLiteral("App Description"));
    descriptionLabel->setPalette(black);
    descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    descriptionLabel->setWordWrap(true);
    PlaceTwips(descriptionLabel, 1050, 1125, 4365, 1770);

    // Line1(0) and Line1(1): the rule above the button.
    auto* line0 = new Rule(this, "Line1");
    PlaceTwips(line0, 240, 2955, 5385, 60);
    auto* line1 = new Rule(this, "Line1");
    // The second rule sits at 975 twips, between the version label (600 + 225 = 825) and the
    // description, which starts at 1125.
    PlaceTwips(line1, 240, 975, 5385, 60);

    okButton = new PictureButton(QStringLiteral("OK"), this, "cmdOK");
    PlaceTwips(okButton, 4320, 3120, 1260, 345);
    on(okButton, &QAbstractButton::clicked, [this] { onOk(); });
    okButton->setFocus();
}

void AboutWindow::load() {
    versionLabel->setText(Q(AboutVersionText()));
    titleLabel->setText(Q(kProductTitle));
    // The notice's lines end with CR LF; a label breaks lines at LF.
    QString notice = Q(MakersNotice());
    notice.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    descriptionLabel->setText(notice);
    // The accessible names copy the texts just set, so this loop must follow the setText calls.
    for (QLabel* l : {titleLabel, versionLabel, descriptionLabel}) l->setAccessibleName(l->text());
}

void AboutWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        // Clicking the button rather than calling onOk() keeps one path for keyboard and mouse;
        // accept() stops the key from reaching Form.
        okButton->click();
        return;
    default: Form::keyPressEvent(event);
    }
}

void AboutWindow::onOk() { forms().unload(*this); }

}  // namespace vvc::gui
