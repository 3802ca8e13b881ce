// The configuration type chooser driven through its window: first start, the
// three file forms byte for byte, pre-selection, CLOSE, a file that cannot be written.
#include <QRadioButton>

#include "about/about.h"
#include "app/chooser.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "gui/twips.h"

namespace vvc::test {
namespace {

using gui::MainWindow;
using gui::TypeChooser;
using gui::IsSetVisible;
using gui::LeftTwips;
using gui::TopTwips;
using gui::TwipsToPixels;

// A button expected to be shown, with its position in twips as the settings file stores it.
struct ButtonAt {
    const char* name;
    int left, top;
};

// option is the radio button's object name, bytes is the whole file SAVE must write, and kind is
// what configuredKind() reports afterwards.
struct ChooserCase {
    const char* option;
    const char* bytes;
    const char* kind;
    std::vector<ButtonAt> shown;  // the new-tunnel buttons shown; the others are hidden
};

class ChooserForms : public FlowTest, public ::testing::WithParamInterface<ChooserCase> {};

// The single-kind forms store one Left/top pair, and the Both form stores a position for each of
// its two buttons. For example, RBTNBOTH expects BTNNEWOP at 2430,4440 and BTNNEWIP at 3970,4440,
// the values in its bytes.
const ChooserCase kChooserCases[] = {
    {"RBTNOPENVPN",
     "Configuration Varnook Client\r\n\r\n[OpenVPN = True]\r\n[IPsec = False]\r\n[OpenVPN&IPsec = False]\r\n\r\n"
     "Left = 4440\r\ntop = 4440\r\n",
     "OpenVPN",
     {{"BTNnewopenvpn1", 4440, 4440}}},
    {"RBTNIPSEC",
     "Configuration Varnook Client\r\n\r\n[OpenVPN = False]\r\n[IPsec = True]\r\n[OpenVPN&IPsec = False]\r\n\r\n"
     "Left = 4440\r\ntop = 4440\r\n",
     "IPsec",
     {{"BTNnewipsec1", 4440, 4440}}},
    {"RBTNBOTH",
     "Configuration Varnook Client\r\n\r\n[OpenVPN = False]\r\n[IPsec = False]\r\n[OpenVPN&IPsec = True]\r\n\r\n"
     "btnovpnleft = 2430\r\nbtnovpntop = 4440\r\nbtnipsecleft = 3970\r\nbtnipsectop = 4440\r\n",
     "Both",
     {{"BTNNEWOP", 2430, 4440}, {"BTNNEWIP", 3970, 4440}}},
};

TEST_P(ChooserForms, FirstStartSavesTheFormAndShowsItsButtons) {
    const ChooserCase& c = GetParam();
    writeInstallRegistry();
    gui::StartProgram(*forms);
    settle();

    // No configuration yet: the chooser asks, the main window waits hidden.
    TypeChooser* chooser = forms->find<TypeChooser>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    // Without a settings file, Both is the option checked on first start.
    EXPECT_TRUE(chooser->bothOption->isChecked());
    ASSERT_NE(forms->find<MainWindow>(), nullptr);
    EXPECT_FALSE(forms->find<MainWindow>()->isVisible());

    // The option is found by object name; a wrong name gives nullptr.
    click(chooser->findChild<QRadioButton*>(c.option));
    click(chooser->saveButton);

    EXPECT_EQ(prefix.get(settingsFile()), c.bytes);
    EXPECT_EQ(forms->find<TypeChooser>(), nullptr);
    MainWindow& m = main();
    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(m.configuredKind(), c.kind);
    // All four new-tunnel buttons exist in every form. Visibility must match `shown` exactly;
    // positions are checked only for the shown buttons.
    for (const char* name : {"BTNnewopenvpn1", "BTNnewipsec1", "BTNNEWOP", "BTNNEWIP"}) {
        auto* b = m.findChild<gui::PictureButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        auto it = std::find_if(c.shown.begin(), c.shown.end(), [&](const ButtonAt& s) { return s.name == std::string(name); });
        EXPECT_EQ(IsSetVisible(b), it != c.shown.end()) << name;
        if (it == c.shown.end()) continue;
        EXPECT_EQ(LeftTwips(b), it->left) << name;
        EXPECT_EQ(TopTwips(b), it->top) << name;
        // The pixel position must agree with the twips values, converted for each button by
        // TwipsToPixels.
        EXPECT_EQ(b->pos(), QPoint(TwipsToPixels(it->left, b), TwipsToPixels(it->top, b))) << name;
    }
    EXPECT_FALSE(endedWith);
}

TEST_P(ChooserForms, OptionsPreselectsAndSaveRewritesTheSameBytes) {
    const ChooserCase& c = GetParam();
    writeInstallRegistry();
    writeSettings(c.bytes);
    MainWindow& m = start();
    trigger(m.optionsAction);

    TypeChooser* chooser = forms->find<TypeChooser>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->findChild<QRadioButton*>(c.option)->isChecked());
    // Emptying the file means an untouched file cannot pass: the equality below holds only if SAVE
    // wrote every byte again.
    prefix.put(settingsFile(), "");  // SAVE writes the file anew
    click(chooser->saveButton);
    EXPECT_EQ(prefix.get(settingsFile()), c.bytes);
    EXPECT_TRUE(main().isVisible());
}

INSTANTIATE_TEST_SUITE_P(EachOption, ChooserForms, ::testing::ValuesIn(kChooserCases),
                         [](const auto& info) { return std::string(info.param.option); });

class Chooser : public FlowTest {};

TEST_F(Chooser, PreselectionTakesTheLastKindLineOfAFileWithAGoodHeader) {
    writeInstallRegistry();
    // With the header line intact, the last kind line set to True decides. IPsec comes first and
    // OpenVPN last here, so sslTlsOption is checked.
    writeSettings("Configuration Varnook Client\r\n[IPsec = True]\r\n[OpenVPN = True]\r\n");
    trigger(start().optionsAction);
    EXPECT_TRUE(forms->find<TypeChooser>()->sslTlsOption->isChecked());
    click(forms->find<TypeChooser>()->closeButton);

    // A misspelt header ("Clint") leaves the same kind line unused, and Both, the first-start
    // choice, is checked.
    writeSettings("Configuration Varnook Clint\r\n[IPsec = True]\r\n");
    trigger(main().optionsAction);
    EXPECT_TRUE(forms->find<TypeChooser>()->bothOption->isChecked());
}

TEST_F(Chooser, CloseWritesNothingButRestartsTheMainWindow) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::IpsecOnly);
    MainWindow& before = start();
    // The dynamic property marks this window instance; a restarted main window does not carry it,
    // so property() returns an invalid value.
    before.setProperty("marker", true);
    trigger(before.optionsAction);
    TypeChooser* chooser = forms->find<TypeChooser>();
    click(chooser->bothOption);
    click(chooser->closeButton);

    // Choosing Both and then CLOSE leaves the settings file byte for byte as it was.
    EXPECT_EQ(prefix.get(settingsFile()), ClientSettingsBytes(ClientSettingsForm::IpsecOnly));
    EXPECT_EQ(forms->find<TypeChooser>(), nullptr);
    MainWindow& after = main();
    EXPECT_FALSE(after.property("marker").isValid()) << "the main window was not restarted";
    EXPECT_TRUE(after.isVisible());
    EXPECT_EQ(after.configuredKind(), "IPsec");
}

TEST_F(Chooser, ClosedOnTheFirstStartLeavesTheMainWindowWithoutAKind) {
    writeInstallRegistry();
    gui::StartProgram(*forms);
    settle();
    click(forms->find<TypeChooser>()->closeButton);

    EXPECT_FALSE(prefix.exists(settingsFile()));
    EXPECT_EQ(forms->find<TypeChooser>(), nullptr);
    MainWindow& m = main();
    EXPECT_TRUE(m.isVisible());
    // Without a file there is no kind and the tunnel list is empty, yet the program keeps running.
    EXPECT_EQ(m.configuredKind(), "");
    EXPECT_EQ(m.tunnelList->count(), 0);
    EXPECT_FALSE(endedWith);

    // The window system's close box does the same.
    trigger(m.optionsAction);
    // QWidget::close closes the window directly, as the window system's close box would, instead
    // of going through the CLOSE button.
    forms->find<TypeChooser>()->QWidget::close();
    settle();
    EXPECT_EQ(forms->find<TypeChooser>(), nullptr);
    EXPECT_TRUE(main().isVisible());
    EXPECT_FALSE(endedWith);
}

TEST_F(Chooser, AFileThatCannotBeWrittenIsReportedAndTheProgramGoesOn) {
    writeInstallRegistry();
    // inst_dir points at a folder with no bin, so the settings file C:\Nowhere\bin\vnkcfg.dll
    // cannot be written.
    setValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "inst_dir", "C:\\Nowhere");  // no bin folder
    gui::StartProgram(*forms);
    settle();
    // The OK answer is queued before the click for the message that names that path.
    dialogs.answerMessage(gui::Answer::Ok, "C:\\Nowhere\\bin\\vnkcfg.dll");
    click(forms->find<TypeChooser>()->saveButton);

    EXPECT_EQ(dialogs.shown().back().icon, gui::Icon::Critical);
    // After the critical message the chooser stays open, so the user can choose again or close.
    ASSERT_NE(forms->find<TypeChooser>(), nullptr);
    EXPECT_TRUE(forms->find<TypeChooser>()->isVisible());
    EXPECT_FALSE(endedWith);
    click(forms->find<TypeChooser>()->closeButton);
    EXPECT_TRUE(main().isVisible());
}

}  // namespace
}  // namespace vvc::test
