#pragma once
// Dialogs: the one door to the user. Every question, message and file choice
// of the program goes through this interface, so flows can be driven by tests
// (ScriptedDialogs) and shown by Qt in the program (QtDialogs).
//
// Qt-free on purpose: code below the windows may ask the user too. All texts
// are code page strings, like every other string inside the program.
#include <optional>
#include <string>

namespace vvc::gui {

// Button sets, icons and answers of a message box.
enum class Buttons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
enum class Icon { None, Critical, Question, Exclamation, Information };
enum class Answer { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

struct MessageRequest {
    std::string text;
    std::string title;  // "" = the application title
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
};

struct InputRequest {
    std::string prompt;
    std::string title;  // "" = the application title
    std::string defaultText;
    bool masked = false;  // typed characters are not shown (passwords)
};

struct OpenFileRequest {
    std::string title;       // "" = the dialog's usual title
    std::string filter;      // "Description|*.a;*.b|Other|*.*", as the common dialog takes it
    std::string initialDir;  // program path; "" = the current directory
    std::string fileName;    // pre-filled name
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Shows a message box and returns the button pressed. Closing the box without a
    // button counts as Cancel when the box has one, else as its only/first button.
    Answer message(MessageRequest request) {
        if (request.title.empty()) request.title = applicationTitle_;
        return showMessage(request);
    }
    Answer message(const std::string& text, const std::string& title = {}, Buttons buttons = Buttons::Ok,
                   Icon icon = Icon::None) {
        return message(MessageRequest{text, title, buttons, icon});
    }

    // Shows an input box. nullopt when the user cancelled.
    std::optional<std::string> input(InputRequest request) {
        if (request.title.empty()) request.title = applicationTitle_;
        return showInput(request);
    }
    std::optional<std::string> input(const std::string& prompt, const std::string& title = {},
                                     const std::string& defaultText = {}, bool masked = false) {
        return input(InputRequest{prompt, title, defaultText, masked});
    }

    // Shows an open-file dialog. The chosen file as a program path, or nullopt when
    // the user cancelled.
    std::optional<std::string> openFile(const OpenFileRequest& request) { return showOpenFile(request); }

    // The title of boxes that have none of their own: the executable's file name
    // without its extension.
    const std::string& applicationTitle() const { return applicationTitle_; }
    void setApplicationTitle(std::string title) { applicationTitle_ = std::move(title); }

protected:
    // Requests arrive with their title filled in.
    virtual Answer showMessage(const MessageRequest& request) = 0;
    virtual std::optional<std::string> showInput(const InputRequest& request) = 0;
    virtual std::optional<std::string> showOpenFile(const OpenFileRequest& request) = 0;

private:
    std::string applicationTitle_ = "varnook-client";
};

// The answer a box gives when it is closed without pressing a button.
inline Answer EscapeAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo: return Answer::No;
    case Buttons::AbortRetryIgnore: return Answer::Abort;
    default: return Answer::Cancel;
    }
}

}  // namespace vvc::gui
