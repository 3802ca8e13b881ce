#pragma once
// Dialogs shown with Qt: message box, input box and open-file dialog.
#include <QString>

#include "gui/dialogs.h"

namespace vvc::gui {

class QtDialogs : public Dialogs {
public:
    // The application title is taken from the running executable's file name.
    QtDialogs();

protected:
    Answer showMessage(const MessageRequest& request) override;
    std::optional<std::string> showInput(const InputRequest& request) override;
    std::optional<std::string> showOpenFile(const OpenFileRequest& request) override;
};

// "Description|*.a;*.b|Other|*.*" -> "Description (*.a *.b);;Other (*.*)".
QString QtFileFilter(const std::string& filter);

// The executable's file name without its extension ("varnook-client").
std::string ExecutableTitle();

}  // namespace vvc::gui
