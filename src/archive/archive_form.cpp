#include "archive/archive_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QStringList>
#include <algorithm>

#include "gui/look.h"
#include "gui/picture_button.h"
#include "gui/twips.h"

namespace vvc::gui {

namespace {

// How often a run lets the window repaint and take clicks: often enough to feel
// immediate, seldom enough to cost nothing next to the work.
constexpr qint64 kPumpMs = 25;

}  // namespace

ArchiveForm::ArchiveForm(Forms& forms) : Form(forms) {
    lblStatus = MakeLabel(this, "lblStatus", QString());
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, kWhole);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setFormat(QStringLiteral("%p%"));
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    ProgressBar1->hide();

    BtnCancel = new PictureButton(QStringLiteral("CANCEL"), this, "BtnCancel");
    BtnCancel->setCursor(Qt::ArrowCursor);
    BtnCancel->hide();
    on(BtnCancel, &QAbstractButton::clicked, [this] { BtnCancel_Click(); });
}

void ArchiveForm::placeProgressRow(int left, int top, int width, int height) {
    PlaceTwips(lblStatus, left, top, width, height);
    constexpr int kButtonWidth = 1095, kBarHeight = 300, kButtonHeight = 400;
    const int rowTop = top + height + 60;
    PlaceTwips(ProgressBar1, left, rowTop + (kButtonHeight - kBarHeight) / 2, width - kButtonWidth - 120, kBarHeight);
    PlaceTwips(BtnCancel, left + width - kButtonWidth, rowTop, kButtonWidth, kButtonHeight);
}

void ArchiveForm::setIdleStatus(const QString& text) {
    idleStatus_ = text;
    if (!working_) showStatus(text);
}

void ArchiveForm::showStatus(const QString& text) {
    // Line by line, so a long path loses its middle, not the words before it.
    const QFontMetrics fm(lblStatus->font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (fm.horizontalAdvance(line) > lblStatus->width()) line = fm.elidedText(line, Qt::ElideMiddle, lblStatus->width());
    const QString shown = lines.join(QLatin1Char('\n'));
    lblStatus->setText(shown);
    lblStatus->setToolTip(shown == text ? QString() : text);
    lblStatus->setAccessibleName(text);
}

void ArchiveForm::beginWork(const QString& status) {
    working_ = true;
    cancelRequested_ = false;
    focusBefore_ = QApplication::focusWidget();
    if (focusBefore_ && focusBefore_->window() != this) focusBefore_ = nullptr;
    wasEnabled_.clear();
    for (QWidget* w : workControls_) {
        wasEnabled_.push_back(w->isEnabled());
        w->setEnabled(false);
    }
    showStatus(status);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    BtnCancel->setEnabled(true);
    BtnCancel->show();
    BtnCancel->setFocus();
    setCursor(Qt::BusyCursor);
    sincePump_.invalidate();
}

bool ArchiveForm::advance(int perMille, const QString& status) {
    if (!working_) beginWork(status);
    else if (lblStatus->accessibleName() != status) showStatus(status);
    ProgressBar1->setValue(std::clamp(perMille, 0, kWhole));
    if (!sincePump_.isValid() || sincePump_.elapsed() >= kPumpMs) {
        // The window repaints and takes clicks (CANCEL); other windows stay usable too.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sincePump_.restart();
    }
    return !cancelRequested_ && !deleteWhenDone_ && !isUnloading() && !forms().ended();
}

bool ArchiveForm::endWork() {
    if (deleteWhenDone_) {
        // Unloaded during the run: destroyed now that nothing of the run is left.
        working_ = false;
        deleteLater();
        return false;
    }
    if (working_) {
        working_ = false;
        cancelRequested_ = false;
        for (std::size_t i = 0; i < workControls_.size() && i < wasEnabled_.size(); ++i)
            workControls_[i]->setEnabled(wasEnabled_[i]);
        ProgressBar1->hide();
        BtnCancel->hide();
        unsetCursor();
        showStatus(idleStatus_);
        if (focusBefore_ && focusBefore_->isEnabled()) focusBefore_->setFocus();
    }
    return !isUnloading() && !forms().ended();
}

void ArchiveForm::BtnCancel_Click() {
    if (!working_) return;
    cancelRequested_ = true;
    BtnCancel->setEnabled(false);  // pressed once is enough; the run stops at its next step
}

void ArchiveForm::closeEvent(QCloseEvent* event) {
    if (working_) {
        // Closing in the middle would leave the run without its window: stop it instead.
        event->ignore();
        BtnCancel_Click();
        return;
    }
    Form::closeEvent(event);
}

void ArchiveForm::keyPressEvent(QKeyEvent* event) {
    if (working_ && event->key() == Qt::Key_Escape) {
        event->accept();
        BtnCancel_Click();
        return;
    }
    Form::keyPressEvent(event);
}

bool ArchiveForm::event(QEvent* event) {
    // Unloaded while a run is still on the stack (the program ending from another
    // window): the run's objects must outlive it, so the window goes once it returns.
    if (event->type() == QEvent::DeferredDelete && working_) {
        deleteWhenDone_ = true;
        return true;
    }
    return Form::event(event);
}

}  // namespace vvc::gui
