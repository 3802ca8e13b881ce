#pragma once
// Dialogs shown with Qt: message box, input box and open-file dialog.
#include <QString>

#include <filesystem>
#include <string>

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

// Where the open-file dialog starts (native): as the common dialog does, a file name
// that is a full path is selected in its own folder, whatever the initial folder; any
// other name is pre-filled in the initial folder. Empty: the current directory.
std::filesystem::path OpenFileStart(const std::string& initialDir, const std::string& fileName);

// The folder itself, or the nearest one above it that exists: an initial folder not
// made yet (the export folder before the first export) opens the dialog in the
// folder that will hold it, not wherever the dialog was last.
std::filesystem::path ExistingFolderOrAbove(std::filesystem::path folder);

// The executable's file name without its extension ("varnook-client").
std::string ExecutableTitle();

}  // namespace vvc::gui
