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

ArchiveWindow::ArchiveWindow(Forms& forms) : Form(forms) {
    statusLabel = MakeLabel(this, "lblStatus", QString());
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar->setRange(0, kWhole);
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setAccessibleName(QStringLiteral("Progress"));
    progressBar->hide();

    cancelButton = new PictureButton(QStringLiteral("CANCEL"), this, "BtnCancel");
    cancelButton->setCursor(Qt::ArrowCursor);
    cancelButton->hide();
    on(cancelButton, &QAbstractButton::clicked, [this] { onCancel(); });
}

void ArchiveWindow::placeProgressRow(int left, int top, int width, int height) {
    PlaceTwips(statusLabel, left, top, width, height);
    constexpr int kButtonWidth = 1095, kBarHeight = 300, kButtonHeight = 400;
    const int rowTop = top + height + 60;
    PlaceTwips(progressBar, left, rowTop + (kButtonHeight - kBarHeight) / 2, width - kButtonWidth - 120, kBarHeight);
    PlaceTwips(cancelButton, left + width - kButtonWidth, rowTop, kButtonWidth, kButtonHeight);
}

void ArchiveWindow::setIdleStatus(const QString& text) {
    idleStatus_ = text;
    if (!working_) showStatus(text);
}

void ArchiveWindow::showStatus(const QString& text) {
    // Line by line, so a long path loses its middle, not the words before it.
    const QFontMetrics fm(statusLabel->font());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (fm.horizontalAdvance(line) > statusLabel->width()) line = fm.elidedText(line, Qt::ElideMiddle, statusLabel->width());
    const QString shown = lines.join(QLatin1Char('\n'));
    statusLabel->setText(shown);
    statusLabel->setToolTip(shown == text ? QString() : text);
    statusLabel->setAccessibleName(text);
}

void ArchiveWindow::beginWork(const QString& status) {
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
    progressBar->setValue(0);
    progressBar->show();
    cancelButton->setEnabled(true);
    cancelButton->show();
    cancelButton->setFocus();
    setCursor(Qt::BusyCursor);
    sincePump_.invalidate();
}

bool ArchiveWindow::advance(int perMille, const QString& status) {
    if (!working_) beginWork(status);
    else if (statusLabel->accessibleName() != status) showStatus(status);
    progressBar->setValue(std::clamp(perMille, 0, kWhole));
    if (!sincePump_.isValid() || sincePump_.elapsed() >= kPumpMs) {
        // The window repaints and takes clicks (CANCEL); other windows stay usable too.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        sincePump_.restart();
    }
    return !cancelRequested_ && !deleteWhenDone_ && !isUnloading() && !forms().ended();
}

bool ArchiveWindow::endWork() {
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
        progressBar->hide();
        cancelButton->hide();
        unsetCursor();
        showStatus(idleStatus_);
        if (focusBefore_ && focusBefore_->isEnabled()) focusBefore_->setFocus();
    }
    return !isUnloading() && !forms().ended();
}

void ArchiveWindow::onCancel() {
    if (!working_) return;
    cancelRequested_ = true;
    cancelButton->setEnabled(false);  // pressed once is enough; the run stops at its next step
}

void ArchiveWindow::closeEvent(QCloseEvent* event) {
    if (working_) {
        // Closing in the middle would leave the run without its window: stop it instead.
        event->ignore();
        onCancel();
        return;
    }
    Form::closeEvent(event);
}

void ArchiveWindow::keyPressEvent(QKeyEvent* event) {
    if (working_ && event->key() == Qt::Key_Escape) {
        event->accept();
        onCancel();
        return;
    }
    Form::keyPressEvent(event);
}

bool ArchiveWindow::event(QEvent* event) {
    // Unloaded while a run is still on the stack (the program ending from another
    // window): the run's objects must outlive it, so the window goes once it returns.
    if (event->type() == QEvent::DeferredDelete && working_) {
        deleteWhenDone_ = true;
        return true;
    }
    return Form::event(event);
}

}  // namespace vvc::gui
