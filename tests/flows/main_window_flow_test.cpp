// The main window driven through its controls: startup and the client
// configuration file, the tunnel list, selectedSuffix, menus, CLOSE against
// File > Close, a startup error.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

#include "about/about.h"
#include "app/chooser.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "gui/twips.h"
#include "platform/registry.h"
#include "platform/user_folders.h"

namespace vvc::test {
namespace {

using gui::MainWindow;
using gui::TypeChooser;
using gui::IsSetVisible;
using gui::LeftTwips;
using gui::TopTwips;

const std::string kConfig = "C:\\Program Files\\OpenVPN\\config\\";
const std::string kIpsecConf = "C:\\Program Files\\OpenVPN\\ipsec\\ipsec.conf";

// The export folder when the default profile names no Desktop: at the root of the
// prefix's drive; Windows takes the Desktop of the account running the program.
std::string WithoutTheDefaultDesktop() {
#ifdef _WIN32
    // Without a desktop folder, "?" makes the path differ from what the program reports, so the
    // test fails visibly.
    return platform::UserDesktopFolder().value_or("?") + "\\Varnook tunnels";
#else
    return "\\Varnook tunnels";
#endif
}

// The object names of the four new-tunnel buttons for which IsSetVisible holds, always in this
// fixed order, so that a layout compares as one vector.
std::vector<std::string> Shown(MainWindow& m) {
    std::vector<std::string> names;
    for (auto* b : {m.newSslTlsOnlyButton, m.newIpsecOnlyButton, m.newSslTlsButton, m.newIpsecButton})
        if (IsSetVisible(b)) names.push_back(b->objectName().toStdString());
    return names;
}

// ---------------------------------------------------------------- startup

struct HeaderCase {
    // Test instance name.
    const char* what;
    // The whole settings file.
    const char* bytes;
    // Whether the first line is accepted as the header, after which the kind line and the
    // remaining paths are read.
    bool passes;
    std::vector<std::string> shown;  // new-tunnel buttons shown afterwards
};

class StartupHeader : public FlowTest, public ::testing::WithParamInterface<HeaderCase> {};

// The header must start with exactly "Configuration Varnook Client", and text after it is allowed;
// a CR alone ends the first line, while an LF alone leaves "[IPsec = True]" inside it. Every case
// without a kind line, or with a rejected header, shows both buttons of the design state.
const HeaderCase kHeaderCases[] = {
    {"HeaderWithTrailingText", "Configuration Varnook Client 2.1\r\n\r\n[IPsec = True]\r\n", true, {"BTNnewipsec1"}},
    {"CaseOfOneLetter", "configuration Varnook Client\r\n\r\n[IPsec = True]\r\n", false,
     {"BTNnewopenvpn1", "BTNnewipsec1"}},
    {"ShortFirstLine", "Configuration Varnook\r\n[IPsec = True]\r\n", false, {"BTNnewopenvpn1", "BTNnewipsec1"}},
    {"EmptyFile", "", false, {"BTNnewopenvpn1", "BTNnewipsec1"}},
    {"CrAloneEndsALine", "Configuration Varnook Client\r[IPsec = True]", true, {"BTNnewipsec1"}},
    {"LfAloneStaysInTheLine", "Configuration Varnook Client\n[IPsec = True]\r\n", true,
     {"BTNnewopenvpn1", "BTNnewipsec1"}},
    {"HeaderAlone", "Configuration Varnook Client\r\n", true, {"BTNnewopenvpn1", "BTNnewipsec1"}},
};

TEST_P(StartupHeader, DecidesWhetherTheFileAndThePathsAreRead) {
    const HeaderCase& c = GetParam();
    writeInstallRegistry();
    // A client file exists, yet the list must stay empty, because a file without an accepted kind
    // leaves the list unfilled.
    prefix.put(kConfig + "home.ovpn", "remote x\r\n");
    writeSettings(c.bytes);
    MainWindow& m = start();

    EXPECT_TRUE(m.isVisible());
    EXPECT_EQ(forms->find<TypeChooser>(), nullptr);
    EXPECT_EQ(Shown(m), c.shown);
    // The install folder is read before the header, so it is set in every case.
    EXPECT_EQ(m.clientDir, "C:\\Program Files\\OpenVPN");
    // A failing header ends the startup before the other paths are read.
    EXPECT_EQ(m.configDir, c.passes ? kConfig : "");
    EXPECT_EQ(m.windowsDir, c.passes ? "C:\\Windows" : "");
    EXPECT_EQ(m.tunnelList->count(), 0);  // no kind: no list (the IPsec-only list has no ipsec.conf)
}

INSTANTIATE_TEST_SUITE_P(Files, StartupHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.what); });

class Startup : public FlowTest {};

TEST_F(Startup, ReadsThePathsWithTheirSuffixes) {
    writeInstallRegistry();
    // A value that already ends in a backslash still gets one appended, which gives D:\cfg\\.
    setValue(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", "config_dir", "D:\\cfg\\");
    // With the default profile's Desktop value gone, the export folder falls back to
    // WithoutTheDefaultDesktop.
    platform::RegDeleteValue(RegRoot::Users,
                             ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                             "Desktop");
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    // The trailing backslash is added without checking whether one is already there.
    EXPECT_EQ(m.configDir, "D:\\cfg\\\\");
    EXPECT_EQ(m.templateDir, "C:\\Program Files\\OpenVPN\\templates\\");
    EXPECT_EQ(m.helpDir, "C:\\Program Files\\OpenVPN\\help\\");
    EXPECT_EQ(m.exportDir, WithoutTheDefaultDesktop());
    // The Windows folder comes back without a trailing backslash.
    EXPECT_EQ(m.windowsDir, "C:\\Windows");
}

TEST_F(Startup, WithoutTheInstallKeyTheDefaultsApply) {
    // Nothing in the registry: the chooser opens for the default install folder.
    gui::StartProgram(*forms);
    settle();
    EXPECT_NE(forms->find<TypeChooser>(), nullptr);
    // The defaults are spelled "Program files" and "Config", unlike the registry values of
    // writeInstallRegistry.
    EXPECT_EQ(forms->main().clientDir, "C:\\Program files\\OpenVPN");
    EXPECT_EQ(forms->main().configDir, "C:\\Program files\\OpenVPN\\Config\\");
    EXPECT_EQ(forms->main().exportDir, WithoutTheDefaultDesktop());
}

TEST_F(Startup, LaterLinesWinAndPositionsAreTakenFromTheirCharacter) {
    writeInstallRegistry();
    // The OpenVPN line is followed by an IPsec line, and the first Left is followed by a second
    // one; "Left = 4440" takes its number from character 7 on, which here is all of "4440", and
    // the lower-case "top" is accepted.
    writeSettings(
        "Configuration Varnook Client\r\n[OpenVPN = True]\r\n[IPsec = True]\r\n"
        "Left = 4440\r\ntop = 4440\r\nLeft = 100\r\n");
    MainWindow& m = start();
    EXPECT_EQ(m.configuredKind(), "IPsec");
    EXPECT_EQ(Shown(m), std::vector<std::string>{"BTNnewipsec1"});
    // Both one-kind buttons are moved by the same Left and Top lines.
    for (auto* b : {m.newSslTlsOnlyButton, m.newIpsecOnlyButton}) {  // "Left" and "top" move both
        EXPECT_EQ(LeftTwips(b), 100);
        EXPECT_EQ(TopTwips(b), 4440);
    }

    // "Left=4440" takes its text from character 7: "440". A word moves nothing.
    writeSettings("Configuration Varnook Client\r\n[OpenVPN = True]\r\nLeft=4440\r\ntop = seven\r\n");
    MainWindow& again = forms->restartMain();
    EXPECT_EQ(LeftTwips(again.newSslTlsOnlyButton), 440);
    // "seven" yields no number, so the button keeps its design top of 4800 twips.
    EXPECT_EQ(TopTwips(again.newSslTlsOnlyButton), 4800);  // design position
}

TEST_F(Startup, AFileWithoutAKindLineKeepsTheKindOfTheLastStart) {
    writeInstallRegistry();
    prefix.put(kConfig + "home.ovpn", "");
    writeSettings(ClientSettingsForm::Both);
    start();
    // Only the header: no kind line and no positions.
    writeSettings("Configuration Varnook Client\r\n");
    MainWindow& m = forms->restartMain();
    EXPECT_EQ(m.configuredKind(), "Both");
    EXPECT_EQ(Shown(m), (std::vector<std::string>{"BTNnewopenvpn1", "BTNnewipsec1"}));  // design state
    // The list is still built for Both, so the entry carries its suffix.
    EXPECT_EQ(m.entries(), std::vector<std::string>{"home   (SSL/TLS)"});
}

TEST_F(Startup, AnUnsupportedRegistryValueIsShownAndEndsTheProgram) {
    writeInstallRegistry();
    platform::RegKeyPtr key;
    ASSERT_EQ(platform::RegOpenKey(RegRoot::LocalMachine, "SOFTWARE\\OpenVPN-GUI", platform::kKeyWrite, &key),
              platform::kErrorSuccess);
    // Inst_dir is rewritten as a REG_QWORD, a type the program's registry reading does not accept.
    const std::uint8_t qword[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(platform::RegSetValue(*key, "inst_dir", platform::kRegQword, qword, 8), platform::kErrorSuccess);
    platform::RegCloseKey(key);

    // The answer is queued for the message whose text contains "Unsupported value type".
    dialogs.answerMessage(gui::Answer::Ok, "Unsupported value type");
    gui::StartProgram(*forms);
    settle();
    EXPECT_EQ(dialogs.shown().back().icon, gui::Icon::Critical);
    ASSERT_TRUE(endedWith);
    // The program ends with a non-zero code, and afterwards no loaded window may be visible.
    EXPECT_NE(*endedWith, 0);
    for (gui::Form* f : forms->loaded()) EXPECT_FALSE(f->isVisible());
}

// ---------------------------------------------------------------- tunnel list

struct ListCase {
    const char* what;
    ClientSettingsForm form;
    // The files are written into the prefix before the start.
    std::vector<std::pair<std::string, std::string>> files;  // program path -> bytes
    std::vector<std::string> entries;
};

// The SSL/TLS list takes a.b.ovpn as "a" and x.ovpn.bak as "x", and leaves out Old.OVPN,
// notes.txt, .hidden.ovpn and the folder folder.ovpn. The IPsec list takes the text after "conn "
// on lines that start with it exactly, which gives "office", "%default", " two" and "", and leaves
// out "Conn upper" and " conn indented".
const std::vector<std::pair<std::string, std::string>> kTunnels = {
    {kConfig + "office.ovpn", ""},  {kConfig + "home.ovpn", ""},  {kConfig + "notes.txt", ""},
    {kConfig + "Old.OVPN", ""},     {kConfig + "x.ovpn.bak", ""}, {kConfig + "a.b.ovpn", ""},
    {kConfig + ".hidden.ovpn", ""}, {kConfig + "folder.ovpn\\inner.txt", ""},
    {kIpsecConf, "conn office\r\n  keyexchange=ikev1\r\nconn %default\r\nConn upper\r\n conn indented\r\n"
                 "conn  two\r\nconn \r\n"},
};

class TunnelList : public FlowTest, public ::testing::WithParamInterface<ListCase> {};

// With Both, the IPsec entries come first in file order, then the SSL/TLS entries in alphabetical
// order, each followed by three spaces and its kind. An ipsec.conf of a single line lists nothing.
const ListCase kListCases[] = {
    {"SslTlsOnly", ClientSettingsForm::SslTlsOnly, kTunnels, {"a", "home", "office", "x"}},
    {"IpsecOnly", ClientSettingsForm::IpsecOnly, kTunnels, {"office", "%default", " two", ""}},
    {"Both",
     ClientSettingsForm::Both,
     kTunnels,
     {"office   (IPsec)", "%default   (IPsec)", " two   (IPsec)", "   (IPsec)", "a   (SSL/TLS)", "home   (SSL/TLS)",
      "office   (SSL/TLS)", "x   (SSL/TLS)"}},
    {"IpsecOnlyOneLine", ClientSettingsForm::IpsecOnly, {{kIpsecConf, "conn solo\r\n"}}, {}},
    {"IpsecOnlyNoFile", ClientSettingsForm::IpsecOnly, {}, {}},
    {"BothNoIpsecConf", ClientSettingsForm::Both, {{kConfig + "home.ovpn", ""}}, {"home   (SSL/TLS)"}},
    {"BothEmptyIpsecConf", ClientSettingsForm::Both, {{kIpsecConf, ""}, {kConfig + "home.ovpn", ""}},
     {"home   (SSL/TLS)"}},
};

TEST_P(TunnelList, ListsWhatTheConfiguredKindOffers) {
    const ListCase& c = GetParam();
    writeInstallRegistry();
    for (const auto& [file, bytes] : c.files) prefix.put(file, bytes);
    writeSettings(c.form);
    MainWindow& m = start();
    EXPECT_EQ(m.entries(), c.entries);
    // The entries are checked again through the widget's own item texts, so that the model and the
    // display agree.
    ASSERT_EQ(m.tunnelList->count(), static_cast<int>(c.entries.size()));
    for (int i = 0; i < m.tunnelList->count(); ++i)
        EXPECT_EQ(m.tunnelList->item(i)->text().toStdString(), c.entries[i]);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TunnelList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(Startup, ListTunnelsTakesTheKindExactly) {
    writeInstallRegistry();
    for (const auto& [file, bytes] : kTunnels) prefix.put(file, bytes);
    writeSettings(ClientSettingsForm::SslTlsOnly);
    MainWindow& m = start();
    const auto before = m.entries();
    // Neither a lower-case "both" nor an empty kind changes the list; only the exact "IPsec"
    // switches it.
    m.listTunnels("both");
    m.listTunnels("");
    EXPECT_EQ(m.entries(), before);
    m.listTunnels("IPsec");
    EXPECT_EQ(m.entries(), (std::vector<std::string>{"office", "%default", " two", ""}));
}

// ---------------------------------------------------------------- selectedSuffix

struct SuffixCase {
    const char* what;
    ClientSettingsForm form;
    int row;
    std::string suffix;
};

class selectedSuffix : public FlowTest, public ::testing::WithParamInterface<SuffixCase> {};

// The suffix of an IPsec entry is three spaces before "(IPsec)", and that of an SSL/TLS entry is
// one space before "(SSL/TLS)", unlike the three spaces in the list text. With Both, row 0 is the
// IPsec entry and row 1 is home.
const SuffixCase kSuffixCases[] = {
    {"BothIpsecEntry", ClientSettingsForm::Both, 0, "   (IPsec)"},
    {"BothSslTlsEntry", ClientSettingsForm::Both, 1, " (SSL/TLS)"},
    {"SslTlsOnly", ClientSettingsForm::SslTlsOnly, 0, " (SSL/TLS)"},
    {"IpsecOnly", ClientSettingsForm::IpsecOnly, 0, "   (IPsec)"},
};

TEST_P(selectedSuffix, IsSetByTheDoubleClick) {
    const SuffixCase& c = GetParam();
    laySample();  // the double-click opens the editors: they need templates and batch files
    // Two lines, because a one-line ipsec.conf would give the list no entry.
    prefix.put(kIpsecConf, "conn office\r\n  left=%any\r\n");
    prefix.put(kConfig + "home.ovpn", "");
    writeSettings(c.form);
    MainWindow& m = start();
    ASSERT_GT(m.tunnelList->count(), c.row);
    doubleClick(m.tunnelList, c.row);
    EXPECT_EQ(m.selectedSuffix(), c.suffix);

    // Enter on the selected entry opens it the same way; the suffix lives on in a restart.
    forms->main().selectedSuffix.clear();
    m.tunnelList->setFocus();
    QTest::keyClick(m.tunnelList, Qt::Key_Return);
    EXPECT_EQ(m.selectedSuffix(), c.suffix);
    // The restarted main window reports the suffix the old one set.
    EXPECT_EQ(forms->restartMain().selectedSuffix(), c.suffix);
}

INSTANTIATE_TEST_SUITE_P(Layouts, selectedSuffix, ::testing::ValuesIn(kSuffixCases),
                         [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- menus and controls

struct MenuEntry {
    const char* name;
    const char* text;
    const char* shortcut;
};

class MainWindowFlow : public FlowTest {};

TEST_F(MainWindowFlow, HasEveryMenuEntryWithItsAccessKeyAndShortcut) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    EXPECT_EQ(m.windowTitle(), "Varnook Velquist Client");

    QStringList top;
    for (QAction* a : m.menuBar->actions()) top << a->text();
    // Each top-level text carries its access key after the "&".
    EXPECT_EQ(top, (QStringList{"&File", "&Extra", "&Set as service", "&About"}));

    // The actions are found by object name; an empty shortcut string stands for no shortcut.
    const MenuEntry entries[] = {
        {"file", "&File", ""},
        {"mnImportExport", "Import / Export", ""},
        {"mnImport", "Import", "Ctrl+I"},
        {"mnExport", "Export", "Ctrl+E"},
        {"close", "Close", ""},
        {"extra", "&Extra", ""},
        {"ipsecmap", "Ipsec", ""},
        {"start_ipsec", "Start IPsec", "Ctrl+S"},
        {"ipseclog", "IPsec log", "Ctrl+L"},
        {"DIPsecs", "delete IPsec service", "Ctrl+D"},
        {"delssltls", "delete SSL/TLS service", "Ctrl+T"},
        {"options", "Options", "Ctrl+O"},
        {"StartupVPN", "&Set as service", ""},
        {"mnAbout", "&About", ""},
    };
    for (const auto& e : entries) {
        auto* a = m.findChild<QAction*>(e.name);
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->text(), e.text) << e.name;
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(e.shortcut))) << e.name;
        EXPECT_TRUE(a->isEnabled() && a->isVisible()) << e.name;
    }
    // The tree: File > Import / Export > Import, Export; Extra > Ipsec > ...
    EXPECT_EQ(m.fileMenu->actions(), (QList<QAction*>{m.importExportMenu->menuAction(), m.closeAction}));
    EXPECT_EQ(m.importExportMenu->actions(), (QList<QAction*>{m.importAction, m.exportAction}));
    EXPECT_EQ(m.extraMenu->actions(), (QList<QAction*>{m.ipsecMenu->menuAction(), m.deleteSslTlsServiceAction, m.optionsAction}));
    EXPECT_EQ(m.ipsecMenu->actions(), (QList<QAction*>{m.startIpsecAction, m.ipsecLogAction, m.deleteIpsecServiceAction}));
}

TEST_F(MainWindowFlow, ShortcutsWorkFromTheWindow) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    // The window must be active for its Ctrl+O shortcut to reach the Options action.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    QTest::keyClick(&m, Qt::Key_O, Qt::ControlModifier);
    settle();
    ASSERT_NE(forms->find<TypeChooser>(), nullptr);
    EXPECT_TRUE(forms->find<TypeChooser>()->isVisible());
}

TEST_F(MainWindowFlow, EveryControlHasItsNameAndAnAccessibleName) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    // Options and About are opened too, so that their controls are checked along with the main
    // window's.
    trigger(m.optionsAction);
    trigger(main().aboutAction);
    for (gui::Form* f : forms->loaded()) {
        for (QWidget* w : f->findChildren<QWidget*>()) {
            // Only buttons, labels and list widgets are checked.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
                                 qobject_cast<QListWidget*>(w);
            // Children that Qt creates itself carry the "qt_" prefix.
            if (!control || w->objectName().startsWith(QLatin1String("qt_"))) continue;  // Qt's own parts
            EXPECT_FALSE(w->objectName().isEmpty()) << f->objectName().toStdString() << ": a control without a name";
            EXPECT_FALSE(w->accessibleName().isEmpty())
                << f->objectName().toStdString() << "." << w->objectName().toStdString();
            if (auto* b = qobject_cast<gui::PictureButton*>(w)) {
                EXPECT_TRUE(b->text().isEmpty()) << "a picture button has no caption";
                // A picture button shows no caption, so its word is what a screen reader
                // announces.
                EXPECT_EQ(b->accessibleName(), b->word());
                // StrongFocus lets the picture button be reached by both Tab and click.
                EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
            }
            if (auto* rb = qobject_cast<QRadioButton*>(w)) {
                EXPECT_EQ(rb->accessibleName(), rb->text());
            }
        }
    }
    EXPECT_EQ(main().tunnelList->accessibleName(), "Tunnel name");
}

TEST_F(MainWindowFlow, AboutOpensOnceAndComesBackUp) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    trigger(m.aboutAction);
    gui::AboutWindow* about = forms->find<gui::AboutWindow>();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    trigger(m.aboutAction);
    // A second About opens no new window; it brings the same one back.
    EXPECT_EQ(forms->find<gui::AboutWindow>(), about);
}

// ---------------------------------------------------------------- ending

TEST_F(MainWindowFlow, CloseEndsTheProgramWithoutOtherUnloadHandlers) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    trigger(m.optionsAction);  // the chooser's unload handler would restart the main window
    trigger(main().aboutAction);
    // CLOSE unloads every loaded form, the chooser and About included, and ends the program with
    // code 0.
    click(main().closeButton);
    ASSERT_TRUE(endedWith);
    EXPECT_EQ(*endedWith, 0);
    EXPECT_TRUE(forms->loaded().empty());
}

TEST_F(MainWindowFlow, FileCloseUnloadsOnlyTheMainWindow) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::Both);
    MainWindow& m = start();
    trigger(m.aboutAction);
    // File > Close unloads only the main window, so the program keeps running while About is still
    // open.
    trigger(main().closeAction);
    EXPECT_EQ(forms->find<MainWindow>(), nullptr);
    ASSERT_NE(forms->find<gui::AboutWindow>(), nullptr);
    EXPECT_TRUE(forms->find<gui::AboutWindow>()->isVisible());
    EXPECT_FALSE(endedWith);

    // The program ends with its last window.
    click(forms->find<gui::AboutWindow>()->okButton);
    ASSERT_TRUE(endedWith);
    EXPECT_EQ(*endedWith, 0);
}

TEST_F(MainWindowFlow, TheCloseBoxDoesWhatFileCloseDoes) {
    writeInstallRegistry();
    writeSettings(ClientSettingsForm::Both);
    // QWidget::close is the path the title bar's close box takes, and it ends the program just as
    // File > Close does when no other window is open.
    static_cast<QWidget&>(start()).close();
    settle();
    EXPECT_EQ(forms->find<MainWindow>(), nullptr);
    ASSERT_TRUE(endedWith);
    EXPECT_EQ(*endedWith, 0);
}

}  // namespace
}  // namespace vvc::test
