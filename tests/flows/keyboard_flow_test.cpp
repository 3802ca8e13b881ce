// The windows driven from the keyboard alone, as a Windows user drives them: the
// tunnel list reached with Tab selects an entry and Enter opens it; a group of
// option buttons is one Tab stop, entered at its checked button, and the arrows
// choose; Esc does what a window's CLOSE does.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <cstdlib>

#include "app/chooser.h"
#include "archive/export_window.h"
#include "archive/import_window.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "ssltls/ssltls_editor.h"

namespace vvc::test {
namespace {

using gui::MainWindow;
using gui::SslTlsEditor;
using gui::TypeChooser;
using gui::IpsecEditor;

// Ends with a backslash so that file names can be appended directly, as in kConfig + "alpha.ovpn".
const std::string kConfig = "C:\\Program Files\\OpenVPN\\config\\";
const std::string kIpsecConf = "C:\\Program Files\\OpenVPN\\ipsec\\ipsec.conf";
// One IPsec connection as ipsec.conf text, each line ended by CR LF and the block closed by a
// blank line; the editor loaded from it has MD5, RAS and No checked, which the group test relies
// on.
const std::string kOffice =
    "conn office\r\n left=%any\r\n Mac=aa:bb:cc:dd:ee:ff\r\n right=198.51.100.7\r\n rightsubnet=10.2.0.0/16\r\n"
    " rightca=OfficeCA\r\n network=ras\r\n auto=start\r\n rekey=3600\r\n authmode=MD5\r\n pfs=No\r\n\r\n";

// Key helpers that send a key to the widget holding the focus and report where the focus went, so
// each test is written as a walk through the Tab order.
class Keyboard : public FlowTest {
protected:
    // A key typed to whatever has the focus; returns what has it afterwards.
    static QWidget* press(int key, Qt::KeyboardModifiers modifiers = {}) {
        // With nothing focused there is no target for the key: the failure is recorded and null
        // comes back, which nameOf prints as "(none)".
        QWidget* focus = QApplication::focusWidget();
        EXPECT_NE(focus, nullptr) << "nothing has the focus";
        if (!focus) return nullptr;
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
        // Focus changes and the work they start arrive as events, so they are processed before the
        // new focus widget is read.
        settle();
        return QApplication::focusWidget();
    }
    static QWidget* tab() { return press(Qt::Key_Tab); }
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent together.
    static QWidget* backTab() { return press(Qt::Key_Backtab, Qt::ShiftModifier); }
    static void focus(QWidget* w) {
        // The window is activated first because QApplication::focusWidget only reports focus
        // inside the active window.
        QApplication::setActiveWindow(w->window());
        w->setFocus(Qt::OtherFocusReason);
        settle();
        // A failing ASSERT returns only from this helper; the calling test goes on and later
        // checks fail with names that show the focus.
        ASSERT_EQ(QApplication::focusWidget(), w);
    }
    // Tests compare focus by the object names the forms give their controls, such as "RBTNIPSEC",
    // rather than by pointer.
    static std::string nameOf(const QWidget* w) { return w ? w->objectName().toStdString() : "(none)"; }

    // Because a settings file with a kind exists before the start, the main window comes up
    // directly and no chooser opens.
    MainWindow& startWith(ClientSettingsForm kinds) {
        laySample();
        writeSettings(kinds);
        return start();
    }
};

// ---------------------------------------------------------------- the tunnel list

TEST_F(Keyboard, TheListReachedWithTabSelectsAnEntryAndEnterOpensIt) {
    laySample();
    prefix.put(kConfig + "alpha.ovpn", "# Tunnel type: Client\r\n");
    prefix.put(kConfig + "beta.ovpn", "# Tunnel type: Client\r\n");
    writeSettings(ClientSettingsForm::SslTlsOnly);
    MainWindow& m = start();
    // The two client files are listed by name in alphabetical order.
    ASSERT_EQ(m.entries(), (std::vector<std::string>{"alpha", "beta"}));

    // Nothing current: the first entry. Shift+Tab from the first button comes back to the list.
    focus(m.helpButton);
    ASSERT_EQ(backTab(), m.tunnelList);
    EXPECT_EQ(m.selectedEntry(), "alpha");

    // A current entry without a selection (Ctrl+Space took it away) is selected again.
    m.tunnelList->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    m.tunnelList->clearSelection();
    focus(m.helpButton);
    ASSERT_EQ(backTab(), m.tunnelList);
    EXPECT_EQ(m.selectedEntry(), "beta");

    // Enter opens the selected tunnel, as a double-click does.
    press(Qt::Key_Return);
    SslTlsEditor* editor = forms->find<SslTlsEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // The editor shows the name of the entry that Shift+Tab selected.
    EXPECT_EQ(editor->nameEdit->text(), "beta");
}

TEST_F(Keyboard, AClickOrAnEmptyListSelectsNothingByItself) {
    MainWindow& m = startWith(ClientSettingsForm::SslTlsOnly);
    ASSERT_EQ(m.tunnelList->count(), 0);
    focus(m.helpButton);
    ASSERT_EQ(backTab(), m.tunnelList);
    // An empty list has no current row, so entering it selects nothing and Return below has
    // nothing to open.
    EXPECT_EQ(m.selectedEntry(), "");
    press(Qt::Key_Return);  // nothing to open
    EXPECT_EQ(forms->find<SslTlsEditor>(), nullptr);

    // A file is added and the main window restarted so that the list has an entry to select.
    prefix.put(kConfig + "alpha.ovpn", "");
    MainWindow& again = forms->restartMain();
    settle();
    // Focus given with the reason a mouse click gives, unlike Tab, must leave the selection alone.
    again.tunnelList->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(again.selectedEntry(), "") << "a click selects what it clicks, nothing else";
}

// ---------------------------------------------------------------- option groups

TEST_F(Keyboard, TheChoosersGroupIsEnteredAtItsCheckedButtonAndTheArrowsChoose) {
    MainWindow& m = startWith(ClientSettingsForm::IpsecOnly);
    trigger(m.optionsAction);
    TypeChooser* chooser = forms->find<TypeChooser>();
    ASSERT_NE(chooser, nullptr);
    // The IpsecOnly settings make the chooser open with its IPsec option checked.
    ASSERT_TRUE(chooser->ipsecOption->isChecked());

    focus(chooser->helpButton);
    EXPECT_EQ(nameOf(backTab()), "RBTNIPSEC") << "Shift+Tab enters the group at its checked button";

    // Each key and the object name that must then have the focus and be checked; the button order
    // is OPENVPN, IPSEC, BOTH, where Down and Right move forward, Up and Left move back, and
    // moving past BOTH wraps to OPENVPN.
    struct Step {
        int key;
        const char* chosen;
    } steps[] = {{Qt::Key_Down, "RBTNBOTH"},     {Qt::Key_Down, "RBTNOPENVPN"},  // round to the first
                 {Qt::Key_Up, "RBTNBOTH"},       {Qt::Key_Left, "RBTNIPSEC"},
                 {Qt::Key_Right, "RBTNBOTH"}};
    for (const Step& s : steps) {
        QWidget* now = press(s.key);
        EXPECT_EQ(nameOf(now), s.chosen);
        EXPECT_TRUE(now && static_cast<QRadioButton*>(now)->isChecked()) << s.chosen << " is chosen, not only focused";
    }
    // The last step chose RBTNBOTH, so the chooser now reports Both.
    EXPECT_EQ(chooser->selectedForm(), ClientSettingsForm::Both);

    // The group is one stop: Tab leaves it, Shift+Tab comes back at the button chosen.
    EXPECT_EQ(tab(), chooser->helpButton);
    EXPECT_EQ(nameOf(backTab()), "RBTNBOTH");
}

TEST_F(Keyboard, TheIpsecEditorsGroupsAreOneStopEachAtTheirCheckedButton) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::IpsecOnly);
    // Registry values and folders only, without the sample; the one ipsec.conf connection gives
    // the list its single row.
    prefix.put(kIpsecConf, kOffice);
    MainWindow& m = start();
    doubleClick(m.tunnelList, 0);
    IpsecEditor* e = forms->find<IpsecEditor>();
    ASSERT_NE(e, nullptr);
    // Loaded: MD5, RAS and No are checked.
    focus(e->caCertificateEdit);
    EXPECT_EQ(nameOf(tab()), "RBMD5");
    EXPECT_EQ(nameOf(tab()), "TxtRekeying");
    EXPECT_EQ(nameOf(tab()), "RBRAS") << "not the group's first button";
    // RBTNBoth is the button behind autoOption, so Right checks it as well as focusing it.
    EXPECT_EQ(nameOf(press(Qt::Key_Right)), "RBTNBoth");
    EXPECT_TRUE(e->autoOption->isChecked());
    EXPECT_EQ(nameOf(tab()), "RBNO");
    // RBYES comes before RBNO in its group, so Down from the last button wraps to it.
    EXPECT_EQ(nameOf(press(Qt::Key_Down)), "RBYES") << "round to the first";
    EXPECT_TRUE(e->pfsYesOption->isChecked());
    // Coming back into the group lands on the button checked a moment ago, not on RBRAS.
    EXPECT_EQ(nameOf(backTab()), "RBTNBoth");
    EXPECT_EQ(nameOf(backTab()), "TxtRekeying");
}

TEST_F(Keyboard, AGroupWithNothingCheckedIsEnteredAtItsFirstButton) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::IpsecOnly);
    MainWindow& m = start();
    // A new tunnel, unlike a loaded one, leaves the authentication buttons unchecked.
    click(m.newIpsecOnlyButton);
    IpsecEditor* e = forms->find<IpsecEditor>();
    ASSERT_NE(e, nullptr);
    e->configurationTypeBox->setCurrentIndex(0);  // X.509: the authentication row is shown
    settle();
    ASSERT_FALSE(e->md5Option->isChecked() || e->shaOption->isChecked());
    focus(e->caCertificateEdit);
    EXPECT_EQ(nameOf(tab()), "RBMD5");
    EXPECT_FALSE(e->md5Option->isChecked()) << "entering chooses nothing";
    // An arrow key both moves to RBSHA and checks it, and checking it unchecks MD5.
    EXPECT_EQ(nameOf(press(Qt::Key_Down)), "RBSHA");
    EXPECT_TRUE(e->shaOption->isChecked());
    EXPECT_FALSE(e->md5Option->isChecked());
}

// ---------------------------------------------------------------- Esc

struct EscapeCase {
    // The window's name, which also names each test instance.
    const char* window;
    // Opens the window and gives the focus to one of its controls; returns the window.
    std::function<gui::Form*(Keyboard&, MainWindow&)> open;
};

// focus is protected in Keyboard, so this public wrapper lets the namespace-level lambdas of
// kEscapeCases call it.
class Escape : public Keyboard, public ::testing::WithParamInterface<EscapeCase> {
public:
    static void focusIn(QWidget* w) { focus(w); }
};

// Each case opens a window through the main window's own control and leaves the focus, and in some
// cases an unsaved change, inside it.
const EscapeCase kEscapeCases[] = {
    {"SslTlsEditor",
     [](Keyboard&, MainWindow& m) -> gui::Form* {
         // The button's own click() does not settle; DoesWhatCloseDoes settles after open returns.
         m.newSslTlsButton->click();
         SslTlsEditor& e = m.forms().sslTlsEditor();
         Escape::focusIn(e.nameEdit);
         // Typed text gives the editor unsaved input that Esc must drop without asking.
         QTest::keyClicks(e.nameEdit, "typed");
         return &e;
     }},
    {"IpsecEditor",
     [](Keyboard&, MainWindow& m) -> gui::Form* {
         m.newIpsecButton->click();
         IpsecEditor& e = m.forms().ipsecEditor();
         Escape::focusIn(e.configurationTypeBox);
         return &e;
     }},
    {"ExportWindow",
     [](Keyboard&, MainWindow& m) -> gui::Form* {
         m.exportAction->trigger();
         gui::ExportWindow& w = m.forms().exportWindow();
         Escape::focusIn(w.encryptBox);
         return &w;
     }},
    {"ImportWindow",
     [](Keyboard&, MainWindow& m) -> gui::Form* {
         m.importAction->trigger();
         gui::ImportWindow& w = m.forms().importWindow();
         Escape::focusIn(w.archivePathEdit);
         return &w;
     }},
    {"Chooser",
     [](Keyboard&, MainWindow& m) -> gui::Form* {
         m.optionsAction->trigger();
         TypeChooser& c = m.forms().typeChooser();
         Escape::focusIn(c.sslTlsOption);
         // Space checks the SSL/TLS option; the test then expects the kind to stay Both and the
         // settings file to be unchanged.
         QTest::keyClick(c.sslTlsOption, Qt::Key_Space);  // chosen, not saved
         return &c;
     }},
};

TEST_P(Escape, DoesWhatCloseDoes) {
    const EscapeCase& c = GetParam();
    // The bytes the file must still hold after Esc, taken from the same form the program starts
    // with.
    const std::string settings = ClientSettingsBytes(ClientSettingsForm::Both);
    MainWindow& m = startWith(ClientSettingsForm::Both);
    gui::Form* w = c.open(*this, m);
    settle();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    // QPointer turns null if the window is deleted, so the check below accepts a deleted window as
    // well as a hidden one.
    QPointer<gui::Form> window(w);

    press(Qt::Key_Escape);
    EXPECT_TRUE(window.isNull() || !window->isVisible()) << c.window << " is still open";
    EXPECT_TRUE(forms->find<gui::MainWindow>() && main().isVisible());
    EXPECT_EQ(main().configuredKind(), "Both");
    EXPECT_EQ(prefix.get(settingsFile()), settings) << "Esc saves nothing";
    EXPECT_FALSE(endedWith.has_value());
    // Esc must close without any message box, such as a question about unsaved changes.
    EXPECT_TRUE(dialogs.shown().empty());
}

// Instances are named after the window, for example Windows/Escape.DoesWhatCloseDoes/Chooser.
INSTANTIATE_TEST_SUITE_P(Windows, Escape, ::testing::ValuesIn(kEscapeCases),
                         [](const auto& info) { return std::string(info.param.window); });

TEST_F(Keyboard, EscOnTheFirstStartsChooserLeavesTheMainWindowWithoutAKind) {
    // Registry values without a settings file make the start open the chooser.
    writeInstallRegistry();
    gui::StartProgram(*forms);
    settle();
    TypeChooser* chooser = forms->find<TypeChooser>();
    ASSERT_NE(chooser, nullptr);
    // The Both option has the focus but is not saved, because Esc does what CLOSE does.
    focus(chooser->bothOption);
    press(Qt::Key_Escape);
    EXPECT_EQ(forms->find<TypeChooser>(), nullptr);
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(main().configuredKind(), "");
    EXPECT_FALSE(prefix.exists(settingsFile())) << "as CLOSE: nothing written";
    EXPECT_FALSE(endedWith.has_value());
}

TEST_F(Keyboard, EscInTheMainWindowClosesNothing) {
    MainWindow& m = startWith(ClientSettingsForm::Both);
    focus(m.tunnelList);
    // The main window has no CLOSE that Esc could stand for, so the program keeps running.
    press(Qt::Key_Escape);
    EXPECT_TRUE(m.isVisible());
    EXPECT_FALSE(endedWith.has_value());
}

// ---------------------------------------------------------------- pictures for review

TEST_F(Keyboard, Screenshots) {
    // Like the desktop session, this runs only when a folder for the pictures is named.
    const char* dir = std::getenv("VVC_SHOTS_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "VVC_SHOTS_DIR is not set";
    const QString folder = QString::fromLocal8Bit(dir);
    // The wait lets the window paint before grab copies it.
    auto save = [&](QWidget* w, const char* name) {
        QTest::qWait(200);
        ASSERT_TRUE(w->grab().save(folder + "/" + name + ".png")) << name;
    };
    laySample();
    prefix.put(kConfig + "alpha.ovpn", "# Tunnel type: Client\r\n");
    prefix.put(kConfig + "beta.ovpn", "# Tunnel type: Client\r\n");
    prefix.put(kIpsecConf, kOffice);
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    focus(m.helpButton);
    // Shows the list as Tab reaches it, with its first entry selected.
    backTab();
    save(&m, "keyboard_list_reached_with_tab");
    trigger(m.optionsAction);
    TypeChooser* chooser = forms->find<TypeChooser>();
    ASSERT_NE(chooser, nullptr);
    focus(chooser->helpButton);
    backTab();
    // From the checked option, Up chooses the option before it.
    press(Qt::Key_Up);
    save(chooser, "keyboard_chooser_arrow_chose");
}

}  // namespace
}  // namespace vvc::test
