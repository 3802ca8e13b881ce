#pragma once
// What the export and import windows share: a status line, and a progress bar with
// a CANCEL button for a run that takes a while.
//
// A run starts at its first progress report (questions come first, so the bar shows
// only once the work itself begins). During a run the window's other controls are
// disabled, and the window keeps repainting and answers CANCEL, Esc and its close
// box, which cancel the run instead of closing the window. A window unloaded
// meanwhile (the program ending) is destroyed only after the run has returned.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <vector>

#include "gui/forms.h"

class QLabel;
class QProgressBar;

namespace vvc::gui {

class PictureButton;

class ArchiveWindow : public Form {
    Q_OBJECT
public:
    explicit ArchiveWindow(Forms& forms);

    QLabel* statusLabel;           // where the files go; what is being done during a run
    QProgressBar* progressBar;  // shown during a run, 0 to kWhole
    PictureButton* cancelButton;    // shown during a run

    static constexpr int kWhole = 1000;

    bool working() const { return working_; }
    // Asks the run to stop at its next progress report.
    void onCancel();

protected:
    // Places the status text and, below it, the progress bar with CANCEL at its right
    // (twips; `height` is the status text's).
    void placeProgressRow(int left, int top, int width, int height);
    // The controls disabled during a run.
    void setWorkControls(std::vector<QWidget*> controls) { workControls_ = std::move(controls); }
    // The status text between runs: lines (a path on a line of its own), each shortened
    // in the middle when too long (the whole text is then the tool tip).
    void setIdleStatus(const QString& text);

    // A progress report of the run, in thousandths; the first one starts the run.
    // Lets the window repaint and take clicks now and then. False when the run should
    // stop: CANCEL, Esc or the close box was pressed, the window was unloaded or the
    // program is ending.
    bool advance(int perMille, const QString& status);
    // Ends the run, if one started (read cancelRequested() before). False when the window was unloaded meanwhile: it
    // is being destroyed, and the caller must return at once, touching nothing.
    bool endWork();
    // CANCEL (or Esc, or the close box) was pressed during the current run.
    bool cancelRequested() const { return cancelRequested_; }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void beginWork(const QString& status);
    void showStatus(const QString& text);

    std::vector<QWidget*> workControls_;
    std::vector<bool> wasEnabled_;
    QPointer<QWidget> focusBefore_;
    QString idleStatus_;
    QElapsedTimer sincePump_;
    bool working_ = false;
    bool cancelRequested_ = false;
    bool deleteWhenDone_ = false;
};

}  // namespace vvc::gui
