#pragma once
// Shared by the window-driven tests: a QApplication, a temporary prefix, scripted
// dialogs and the Forms registry of the program, plus the few event simulations
// the tests need. Header-only so every test folder can include it.
//
//   class MyFlow : public vvc::test::FlowTest {};
//   TEST_F(MyFlow, Something) {
//       writeInstallRegistry();                 // registry values of an installation
//       writeSettings(ClientSettingsForm::Both);
//       MainWindow& main = start();                  // as the program starts
//       click(main.closeButton);
//       EXPECT_EQ(endedWith, 0);
//   }
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "client/client_settings.h"
#include "app/main_window.h"
#include "client/sample_installation.h"
#include "common/registry_helpers.h"
#include "gui/forms.h"
#include "gui/scripted_dialogs.h"
#include "platform/registry.h"
#include "support/temp_prefix.h"

namespace vvc::test {

// The one QApplication of a test program (never destroyed: widgets of a failed
// test may outlive a fixture).
inline QApplication& TestApplication() {
    // The offscreen platform says, for every window, what it cannot do; that is noise here.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message.startsWith(QLatin1String("This plugin does not support"))) return;
            if (previous) previous(type, context, message);
        });
    static int argc = 1;
    static char name[] = "varnook-client";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class FlowTest : public ::testing::Test {
protected:
    FlowTest() {
        TestApplication();
        dialogs.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
        forms = std::make_unique<gui::Forms>(dialogs);
        forms->onEnd = [this](int code) { endedWith = code; };
    }

    ~FlowTest() override {
        forms.reset();
        settle();
    }

    void TearDown() override {
        EXPECT_TRUE(dialogs.allAnswered()) << dialogs.pending() << " queued answer(s) were not asked for";
    }

    // ---- The installation.
    static constexpr const char* kInstallDir = "C:\\Program Files\\OpenVPN";

    // Registry values of an installation under C:\Program Files\OpenVPN (no files).
    void writeInstallRegistry() {
        setValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "inst_dir", kInstallDir);
        setValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "config_dir", "C:\\Program Files\\OpenVPN\\config");
        setValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "template_dir",
                 "C:\\Program Files\\OpenVPN\\templates");
        setValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "help", "C:\\Program Files\\OpenVPN\\help");
        setValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "windir", "C:\\Windows");
        setValue(RegRoot::Users,
                 ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Desktop",
                 "C:\\Users\\Default\\Desktop");
        prefix.mkdir(std::string(kInstallDir) + "\\bin");
        prefix.mkdir(std::string(kInstallDir) + "\\ipsec");
        prefix.mkdir(std::string(kInstallDir) + "\\config");
    }

    // The whole sample installation, batch file stand-ins included.
    void laySample() { LaySampleInstallation(prefix.root(), SampleInstallationDir()); }

    static void setValue(RegRoot root, const std::string& key, const std::string& name, const std::string& text) {
        platform::RegCreateKey(root, key);
        ASSERT_TRUE(SetRegistryValue(root, key, name, RegVariant{text})) << key << " " << name;
    }

    static std::string settingsFile() { return std::string(kInstallDir) + "\\bin\\vnkcfg.dll"; }
    void writeSettings(ClientSettingsForm form) { prefix.put(settingsFile(), ClientSettingsBytes(form)); }
    void writeSettings(const std::string& bytes) { prefix.put(settingsFile(), bytes); }

    // ---- The program.
    // Starts the windows as the program does and returns the main window.
    gui::MainWindow& start() {
        gui::StartProgram(*forms);
        settle();
        return main();
    }
    gui::MainWindow& main() {
        gui::MainWindow* m = forms->find<gui::MainWindow>();
        EXPECT_NE(m, nullptr) << "the main window is not loaded";
        return m ? *m : forms->mainWindow();
    }

    // Lets queued work run: deferred deletions, the end-of-program check.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static void click(QAbstractButton* b) {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        settle();
    }
    static void trigger(QAction* a) {
        ASSERT_TRUE(a);
        a->trigger();
        settle();
    }
    // A double-click as a user makes it: a click, then the double-click at the same point.
    static void doubleClick(QListWidget* list, int row) {
        ASSERT_TRUE(list);
        ASSERT_LT(row, list->count());
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        settle();
    }
    static void select(QListWidget* list, int row) {
        ASSERT_TRUE(list);
        ASSERT_LT(row, list->count());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        settle();
    }

    TempPrefix prefix;
    gui::ScriptedDialogs dialogs;
    std::unique_ptr<gui::Forms> forms;
    std::optional<int> endedWith;  // set when the program ended, with its exit code
};

}  // namespace vvc::test
