#pragma once
// ScriptedDialogs: the Dialogs of tests. Answers are queued in the order the
// flow will ask for them; every box shown is recorded; a box nobody queued an
// answer for (or of another kind than the next answer, or whose text does not
// hold the expected part) is a failure reported through onUnexpected.
//
//   vvc::gui::ScriptedDialogs dialogs;
//   dialogs.onUnexpected = [](const std::string& m) { ADD_FAILURE() << m; };
//   dialogs.answerMessage(Answer::Yes, "already exists");   // text must contain this
//   dialogs.answerInput("secret");                          // or std::nullopt: Cancel
//   dialogs.answerOpenFile("C:\\certs\\ca.pem");
//   ... drive the windows ...
//   EXPECT_EQ(dialogs.shown().back().text, "IPsec Started");
//   EXPECT_TRUE(dialogs.allAnswered());
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs.h"

namespace vvc::gui {

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, Input, OpenFile };

    // One box as it was shown.
    struct Shown {
        Kind kind = Kind::Message;
        std::string text;   // message text or input prompt; the filter for a file dialog
        std::string title;
        Buttons buttons = Buttons::Ok;
        Icon icon = Icon::None;
        std::string defaultText;  // input: default; file dialog: pre-filled name
        std::string initialDir;   // file dialog
        bool masked = false;
    };

    ScriptedDialogs();

    // Queue answers. `textContains` (when not empty) must be part of the box's text.
    void answerMessage(Answer answer, std::string textContains = {});
    void answerInput(std::optional<std::string> answer, std::string promptContains = {});
    void answerOpenFile(std::optional<std::string> answer);

    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<std::string> messageTexts() const;  // texts of the message boxes, in order
    void clearShown() { shown_.clear(); }
    bool allAnswered() const { return queue_.empty(); }
    std::size_t pending() const { return queue_.size(); }
    const std::vector<std::string>& failures() const { return failures_; }

    // Called with a description of each unexpected box. The default prints it and
    // aborts, so a test that forgot an answer cannot pass; test fixtures usually
    // replace it with ADD_FAILURE.
    std::function<void(const std::string&)> onUnexpected;

protected:
    Answer showMessage(const MessageRequest& request) override;
    std::optional<std::string> showInput(const InputRequest& request) override;
    std::optional<std::string> showOpenFile(const OpenFileRequest& request) override;

private:
    struct Queued {
        Kind kind;
        Answer answer = Answer::Ok;
        std::optional<std::string> text;
        std::string contains;
    };
    // The next answer when it fits, else nullopt after reporting the failure.
    std::optional<Queued> take(Kind kind, const Shown& shown);
    void fail(const std::string& what);

    std::deque<Queued> queue_;
    std::vector<Shown> shown_;
    std::vector<std::string> failures_;
};

}  // namespace vvc::gui
