#pragma once
// The keyboard of a group of option buttons, as Windows' own dialogs have it: the
// group is one stop of the Tab order, entered at its checked button (the first one
// when none is checked), and the arrow keys choose the next or previous button of
// the group (wrapping round), instead of only moving the focus.
//
//   new OptionGroup(this, {lanOption, rasOption, autoOption});   // once, after the buttons exist
//
// The buttons keep every other behaviour (click, Space, their exclusive checking).
#include <QObject>
#include <QPointer>
#include <initializer_list>
#include <vector>

class QAbstractButton;

namespace vvc::gui {

class OptionGroup : public QObject {
    Q_OBJECT
public:
    // The buttons in the order the arrows go through them.
    OptionGroup(QObject* owner, std::initializer_list<QAbstractButton*> buttons);

    // The button the group is entered at by Tab: the checked one, else the first
    // that can take the focus.
    QAbstractButton* tabStop() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Only the tab stop takes Tab; the others are reached with the arrows.
    void fixTabStop();
    void choose(QAbstractButton* from, int step);

    std::vector<QPointer<QAbstractButton>> buttons_;
};

}  // namespace vvc::gui
