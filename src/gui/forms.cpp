#include "gui/forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "gui/look.h"
#include "gui/twips.h"

namespace vvc::gui {

// ---------------------------------------------------------------- Form

Form::Form(Forms& forms) : QWidget(nullptr), forms_(forms) {
    ApplyWindowLook(this);
}

Form::~Form() = default;

Dialogs& Form::dialogs() const { return forms_.dialogs(); }

void Form::run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        if (!forms_.ended()) dialogs().message(e.what(), {}, Buttons::Ok, Icon::Critical);
    }
}

void Form::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!unloading_ && !forms_.ended()) run([this] { forms_.unload(*this); });
}

void Form::setEscapeButton(QAbstractButton* button) { escapeButton_ = button; }

void Form::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        escapeButton_ && escapeButton_->isVisible() && escapeButton_->isEnabled()) {
        event->accept();
        escapeButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Form::setClientSizeTwips(int width, int height) {
    setFixedSize(TwipsToPixels(width, this), TwipsToPixels(height, this));
}

void Form::setTabChain(std::span<QWidget* const> chain) {
    for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

// ---------------------------------------------------------------- Forms

Forms::Forms(Dialogs& dialogs) : dialogs_(dialogs) {
    onEnd = [](int code) { QCoreApplication::exit(code); };
}

Forms::~Forms() {
    // Whatever is still there goes without its unload handler, as at the program's end.
    ended_ = true;
    for (auto& slot : slots_) delete slot.form.data();
    slots_.clear();
}

void Forms::adopt(std::type_index type, Form* form) { slots_.push_back(Slot{type, form}); }

Form* Forms::findForm(std::type_index type) const {
    for (const auto& slot : slots_)
        if (slot.type == type && slot.form) return slot.form.data();
    return nullptr;
}

void Forms::load(Form& form) {
    if (ended_) return;  // the program is ending: the window stays in design state
    try {
        form.load();
    } catch (const std::exception& e) {
        fatal(e.what());
    }
}

void Forms::show(Form& form) {
    if (ended_ || form.unloading_) return;
    if (!form.shownOnce_) {
        form.shownOnce_ = true;
        // A window opened again comes back where the user left it.
        for (const auto& slot : slots_)
            if (slot.form == &form) {
                auto it = lastPositions_.find(slot.type);
                if (it != lastPositions_.end()) form.move(it->second);
            }
    }
    if (form.isMinimized()) form.showNormal();
    form.show();
    form.raise();
    form.activateWindow();
}

void Forms::unload(Form& form) {
    if (form.unloading_ || ended_) return;
    if (std::none_of(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.form == &form; })) return;
    form.unloading_ = true;
    // Still loaded while its handler runs (it may read its own controls); gone after.
    try {
        form.unload();
    } catch (...) {
        release(form);
        scheduleLastWindowCheck();
        throw;
    }
    release(form);
    scheduleLastWindowCheck();
}

void Forms::release(Form& form) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->form != &form) continue;
        if (form.shownOnce_) lastPositions_[it->type] = form.pos();
        slots_.erase(it);
        break;
    }
    form.unloading_ = true;
    form.hide();
    form.deleteLater();
}

std::vector<Form*> Forms::loaded() const {
    std::vector<Form*> forms;
    for (const auto& slot : slots_)
        if (slot.form) forms.push_back(slot.form.data());
    return forms;
}

void Forms::endProgram(int exitCode) {
    if (ended_) return;
    ended_ = true;
    exitCode_ = exitCode;
    // Copy first: releasing edits the list.
    const std::vector<Form*> forms = loaded();
    for (Form* form : forms) release(*form);
    if (onEnd) onEnd(exitCode);
}

void Forms::fatal(const std::string& text) {
    if (ended_) return;
    dialogs_.message(text, {}, Buttons::Ok, Icon::Critical);
    endProgram(1);
}

void Forms::scheduleLastWindowCheck(int delayMs) {
    // Checked after the current handler: a restart unloads the main window and
    // shows a new one within the same handler.
    QTimer::singleShot(delayMs, this, [this] { checkLastWindow(); });
}

void Forms::checkLastWindow() {
    if (ended_) return;
    for (Form* form : loaded())
        if (form->isVisible()) return;
    // A box is still asking something: decide when it has been answered.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        scheduleLastWindowCheck(200);
        return;
    }
    // No window left to the user: the program ends, as with its last window.
    endProgram(0);
}

}  // namespace vvc::gui
