// The scripted dialogs tests drive the windows with: queued answers, records,
// failure on a box nobody expected.
#include <gtest/gtest.h>

#include "gui/scripted_dialogs.h"

namespace vvc::gui {
namespace {

// Answers are taken in the order queued, each by the next box of its kind; the message answer's
// "overwrite" must occur in the box's text.
TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryBox) {
    ScriptedDialogs d;
    std::vector<std::string> failures;
    d.onUnexpected = [&](const std::string& m) { failures.push_back(m); };
    d.answerMessage(Answer::No, "overwrite");
    d.answerInput("secret");
    d.answerInput(std::nullopt);
    d.answerOpenFile("C:\\certs\\ca.pem");

    EXPECT_EQ(d.message("Do you want to overwrite it?", "Warning", Buttons::YesNoCancel), Answer::No);
    // The fourth argument asks for masked input, which the record keeps.
    EXPECT_EQ(d.input("Password:", "", "", true), "secret");
    EXPECT_EQ(d.input("Comment:"), std::nullopt);
    EXPECT_EQ(d.openFile({"", "Certificate Files|*.pem", "C:\\", ""}), "C:\\certs\\ca.pem");
    // True once every queued answer has been taken.
    EXPECT_TRUE(d.allAnswered());
    EXPECT_TRUE(failures.empty());

    // shown() records boxes of every kind, while messageTexts() lists message boxes alone.
    ASSERT_EQ(d.shown().size(), 4u);
    EXPECT_EQ(d.shown()[0].title, "Warning");
    EXPECT_EQ(d.shown()[0].buttons, Buttons::YesNoCancel);
    EXPECT_TRUE(d.shown()[1].masked);
    EXPECT_EQ(d.shown()[1].title, "varnook-client") << "a box without a title carries the application's";
    EXPECT_EQ(d.shown()[3].initialDir, "C:\\");
    EXPECT_EQ(d.messageTexts(), std::vector<std::string>{"Do you want to overwrite it?"});
}

// Each case shows one box the queue does not fit; onUnexpected gets one message holding the
// needle, the box still goes into shown(), and a fallback answer comes back: No for YesNo, Cancel
// for OkCancel, nullopt for input.
TEST(ScriptedDialogs, ABoxNobodyExpectedFails) {
    struct Case {
        const char* what;
        std::function<void(ScriptedDialogs&)> queue;
        std::function<void(ScriptedDialogs&)> show;
        std::string needle;
    };
    const Case cases[] = {
        {"nothing queued", [](ScriptedDialogs&) {},
         [](ScriptedDialogs& d) { EXPECT_EQ(d.message("Sure?", "", Buttons::YesNo), Answer::No); }, "no answer queued"},
        {"another kind", [](ScriptedDialogs& d) { d.answerInput("x"); },
         [](ScriptedDialogs& d) { EXPECT_EQ(d.message("Hello", "", Buttons::OkCancel), Answer::Cancel); },
         "input box"},
        {"another text", [](ScriptedDialogs& d) { d.answerMessage(Answer::Yes, "delete"); },
         [](ScriptedDialogs& d) { EXPECT_EQ(d.message("Save?", "", Buttons::YesNo), Answer::No); }, "delete"},
        {"input cancelled", [](ScriptedDialogs&) {}, [](ScriptedDialogs& d) { EXPECT_EQ(d.input("Name"), std::nullopt); },
         "Name"},
    };
    for (const auto& c : cases) {
        ScriptedDialogs d;
        std::vector<std::string> failures;
        d.onUnexpected = [&](const std::string& m) { failures.push_back(m); };
        c.queue(d);
        c.show(d);
        ASSERT_EQ(failures.size(), 1u) << c.what;
        EXPECT_NE(failures[0].find(c.needle), std::string::npos) << c.what << ": " << failures[0];
        EXPECT_EQ(d.shown().size(), 1u) << c.what;
    }
}

// With no onUnexpected handler set, an unexpected box ends the process with a message holding its
// text, which EXPECT_DEATH matches.
TEST(ScriptedDialogsDeathTest, FailsTheTestByDefault) {
    EXPECT_DEATH(
        {
            ScriptedDialogs d;
            d.message("Unexpected");
        },
        "Unexpected");
}

}  // namespace
}  // namespace vvc::gui
