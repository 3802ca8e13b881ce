#include "gui/scripted_dialogs.h"

#include <cstdio>
#include <cstdlib>

namespace vvc::gui {

namespace {

const char* KindName(ScriptedDialogs::Kind k) {
    switch (k) {
    case ScriptedDialogs::Kind::Message: return "message box";
    case ScriptedDialogs::Kind::Input: return "input box";
    case ScriptedDialogs::Kind::OpenFile: return "open-file dialog";
    }
    return "box";
}

}  // namespace

ScriptedDialogs::ScriptedDialogs() {
    // By default an unexpected box ends the process; fail() has already added the description to
    // failures before calling this.
    onUnexpected = [](const std::string& what) {
        std::fprintf(stderr, "ScriptedDialogs: %s\n", what.c_str());
        std::abort();
    };
}

void ScriptedDialogs::answerMessage(Answer answer, std::string textContains) {
    queue_.push_back(Queued{Kind::Message, answer, std::nullopt, std::move(textContains)});
}

void ScriptedDialogs::answerInput(std::optional<std::string> answer, std::string promptContains) {
    queue_.push_back(Queued{Kind::Input, Answer::Ok, std::move(answer), std::move(promptContains)});
}

void ScriptedDialogs::answerOpenFile(std::optional<std::string> answer) {
    queue_.push_back(Queued{Kind::OpenFile, Answer::Ok, std::move(answer), {}});
}

std::vector<std::string> ScriptedDialogs::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& s : shown_)
        if (s.kind == Kind::Message) texts.push_back(s.text);
    return texts;
}

void ScriptedDialogs::fail(const std::string& what) {
    failures_.push_back(what);
    if (onUnexpected) onUnexpected(what);
}

std::optional<ScriptedDialogs::Queued> ScriptedDialogs::take(Kind kind, const Shown& shown) {
    // The box is recorded before any check, so shown() also lists the boxes that failed.
    shown_.push_back(shown);
    std::string box = std::string(KindName(kind)) + " \"" + shown.text + "\" (title \"" + shown.title + "\")";
    if (queue_.empty()) {
        fail("unexpected " + box + ": no answer queued");
        return std::nullopt;
    }
    Queued next = queue_.front();
    if (next.kind != kind) {
        fail("unexpected " + box + ": the next queued answer is for a " + KindName(next.kind));
        return std::nullopt;
    }
    // An empty expected part matches any text; answerOpenFile always queues it empty, so a file
    // dialog's filter is never checked.
    if (!next.contains.empty() && shown.text.find(next.contains) == std::string::npos) {
        fail("unexpected " + box + ": expected a text holding \"" + next.contains + "\"");
        return std::nullopt;
    }
    // Only an answer that fits is popped, so after a mismatch it stays at the front for the next
    // box.
    queue_.pop_front();
    return next;
}

Answer ScriptedDialogs::showMessage(const MessageRequest& r) {
    Shown s;
    s.kind = Kind::Message;
    s.text = r.text;
    s.title = r.title;
    s.buttons = r.buttons;
    s.icon = r.icon;
    auto q = take(Kind::Message, s);
    // With no fitting answer, a message box returns EscapeAnswer for its buttons, while the input
    // and open-file boxes return nullopt, which is their Cancel.
    return q ? q->answer : EscapeAnswer(r.buttons);
}

std::optional<std::string> ScriptedDialogs::showInput(const InputRequest& r) {
    Shown s;
    s.kind = Kind::Input;
    s.text = r.prompt;
    s.title = r.title;
    s.defaultText = r.defaultText;
    s.masked = r.masked;
    auto q = take(Kind::Input, s);
    return q ? q->text : std::nullopt;
}

std::optional<std::string> ScriptedDialogs::showOpenFile(const OpenFileRequest& r) {
    Shown s;
    s.kind = Kind::OpenFile;
    // The filter is kept in the text field, which is what the failure descriptions quote.
    s.text = r.filter;
    s.title = r.title;
    s.defaultText = r.fileName;
    s.initialDir = r.initialDir;
    auto q = take(Kind::OpenFile, s);
    return q ? q->text : std::nullopt;
}

}  // namespace vvc::gui
