/*
 * Makes a set of option buttons act as one stop of the Tab order, with the arrow keys moving the
 * choice through them. The group filters each button's events and listens to its toggled signal.
 * Each toggle, focus loss, show, hide or enable change recomputes which single button carries the
 * TabFocus bit. The buttons are held through QPointer, so a destroyed button reads as null and is
 * skipped.
 */
#include "gui/option_group.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <algorithm>

namespace vvc::gui {

namespace {

// Null buttons, disabled buttons and explicitly hidden buttons can neither be the tab stop nor be
// moved to with the arrows.
bool CanTakeFocus(const QAbstractButton* b) { return b && b->isEnabled() && !b->isHidden(); }

}  // namespace

OptionGroup::OptionGroup(QObject* owner, std::initializer_list<QAbstractButton*> buttons) : QObject(owner) {
    for (QAbstractButton* b : buttons) {
        buttons_.emplace_back(b);
        b->installEventFilter(this);
        // A choice made by the program (a tunnel loaded) moves the tab stop too.
        connect(b, &QAbstractButton::toggled, this, [this] { fixTabStop(); });
    }
    // Run once here so that only one button carries Tab before any event arrives.
    fixTabStop();
}

QAbstractButton* OptionGroup::tabStop() const {
    for (const auto& b : buttons_)
        if (CanTakeFocus(b) && b->isChecked()) return b;
    for (const auto& b : buttons_)
        if (CanTakeFocus(b)) return b;
    // When no button can take the focus, fixTabStop clears Tab from all of them.
    return nullptr;
}

void OptionGroup::fixTabStop() {
    QAbstractButton* stop = tabStop();
    for (const auto& b : buttons_) {
        if (!b) continue;
        const Qt::FocusPolicy policy = b->focusPolicy();
        // Only the TabFocus bit changes, so click or wheel focus set on a button is kept. A
        // StrongFocus button that is not the stop is left with ClickFocus and its wheel bit.
        b->setFocusPolicy(b == stop ? Qt::FocusPolicy(policy | Qt::TabFocus) : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

void OptionGroup::choose(QAbstractButton* from, int step) {
    const auto at = std::find(buttons_.begin(), buttons_.end(), from);
    // A watched object that is not one of the group's buttons, or a null one, does nothing.
    if (at == buttons_.end()) return;
    const auto count = static_cast<std::ptrdiff_t>(buttons_.size());
    std::ptrdiff_t i = at - buttons_.begin();
    for (std::ptrdiff_t n = 1; n < count; ++n) {
        // Adding count keeps the index non-negative before the modulo: with 3 buttons, stepping -1
        // from index 0 gives (0 - 1 + 3) % 3 = 2. At most count - 1 other buttons are tried, so
        // the starting button is never picked again.
        i = (i + step + count) % count;
        QAbstractButton* next = buttons_[static_cast<std::size_t>(i)];
        if (!CanTakeFocus(next)) continue;
        next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        // Using click() instead of setChecked makes the clicked and toggled signals fire as for
        // the mouse, and the toggle then moves the tab stop.
        if (!next->isChecked()) next->click();  // chosen as a click chooses it
        return;
    }
}

bool OptionGroup::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key held with any modifier other than the keypad one, such as Shift+Up, goes to the
        // button untouched.
        if (key->modifiers() & ~Qt::KeypadModifier) break;
        switch (key->key()) {
        case Qt::Key_Up:
        // Returning true consumes the arrow, so the button's own arrow handling does not move the
        // focus as well.
        case Qt::Key_Left: choose(button, -1); return true;
        case Qt::Key_Down:
        case Qt::Key_Right: choose(button, +1); return true;
        default: break;
        }
        break;
    }
    case QEvent::FocusOut:
        // Qt hands the tab stop to whichever button had the focus last; the group's
        // stop is its checked button.
        fixTabStop();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange: fixTabStop(); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vvc::gui
