// The SSL/TLS editor driven through its controls against the sample installation:
// a new tunnel saved end to end (batch files, adapter name, files, cert.txt),
// reopening and saving again, renaming, overwriting, deleting, the key filter and
// the typing limits, templates that are missing, and the lines that say what the
// chosen certificate files are.
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QPixmap>
#include <cstdlib>
#include <thread>

#include "app/chooser.h"
#include "common/text_lines.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "platform/registry.h"
#include "ssltls/certificate_fixtures.h"
#include "ssltls/ssltls_editor.h"
#include "ssltls/tunnel_file.h"

namespace vvc::test {
namespace {

using gui::Answer;
using gui::MainWindow;
using gui::SslTlsEditor;
using gui::IsSetVisible;
using namespace vvc::ssltls;

const std::string kInst = "C:\\Program Files\\OpenVPN";
const std::string kConfig = kInst + "\\config\\";
const std::string kTemplates = kInst + "\\templates\\";
const std::string kAdapterClass =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// The certificate files the user picks.
const std::string kCa = "C:\\certs\\ca.pem";
const std::string kPub = "C:\\certs\\client.pem";
const std::string kKey = "C:\\certs\\client.key.pem";
const std::string kDh = "C:\\certs\\dh1024.pem";

std::string Crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The sample "Client" template written for Office_1, 192.0.2.10, port 1194.
const std::string kOffice1File = Crlf({
    "# Tunnel type: Client",
    "# OpenVPN client: routed tunnel to the office network",
    "# Authentication: TLS with the CA root, the public key and the private key",
    "client",
    "dev tun",
    "dev-node Office_1",
    "proto udp",
    "remote 192.0.2.10",
    "port 1194",
    "resolv-retry infinite",
    "nobind",
    "persist-key",
    "persist-tun",
    "ca Office_1_CA.pem",
    "cert Office_1_Publickey.pem",
    "key Office_1_Privatekey.pem",
    "remote-cert-tls server",
    "cipher AES-256-CBC",
    "auth SHA256",
    "verb 3",
});

// Connection names of the installed adapters, by identifier.
std::map<std::string, std::string> AdapterNames() {
    std::map<std::string, std::string> names;
    std::vector<std::string> ids;
    if (platform::RegEnumerate(RegRoot::LocalMachine, kAdapterClass, nullptr, &ids) != platform::kErrorSuccess)
        return names;
    for (const auto& id : ids)
        names[id] = RegString(GetRegistryValue(RegRoot::LocalMachine, kAdapterClass + "\\" + id + "\\Connection", "Name"));
    return names;
}

// Scripted answers that, like a user, close "Close this when all drivers are
// installed" only once the adapter installer has added its adapter.
class Answers : public gui::ScriptedDialogs {
public:
    bool awaitAdapter = true;  // false: the installer is meant to fail

protected:
    Answer showMessage(const gui::MessageRequest& r) override {
        if (r.text == kDriversText && awaitAdapter) {
            for (int i = 0; i < 600 && !HasNewAdapter(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(HasNewAdapter()) << "the adapter installer added no adapter";
        }
        return ScriptedDialogs::showMessage(r);
    }
    static bool HasNewAdapter() {
        for (const auto& [id, name] : AdapterNames())
            if (name.rfind("LAN-", 0) == 0) return true;
        return false;
    }
};

class EditorFlow : public FlowTest {
protected:
    EditorFlow() {
        answers.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
        forms = std::make_unique<gui::Forms>(answers);
        forms->onEnd = [this](int code) { endedWith = code; };
    }
    ~EditorFlow() override {
        forms.reset();
        settle();
    }
    void SetUp() override {
#ifdef VVC_TEST_REG_TOOL
        // The batch files reach the registry through the registry tool.
        if (!std::getenv("VARNOOK_REG")) setenv("VARNOOK_REG", VVC_TEST_REG_TOOL, 1);
#endif
        laySample();
        prefix.put(kCa, "CA certificate\r\n");
        prefix.put(kPub, "public key\r\n");
        prefix.put(kKey, "private key\r\n");
        prefix.put(kDh, "DH parameters\r\n");
    }
    void TearDown() override {
        FlowTest::TearDown();
        EXPECT_TRUE(answers.allAnswered()) << answers.pending() << " queued answer(s) were not asked for";
    }

    MainWindow& startWith(ClientSettingsForm form) {
        writeSettings(form);
        return start();
    }
    SslTlsEditor* editor() { return forms->find<SslTlsEditor>(); }
    static std::string text(QLineEdit* box) { return box->text().toStdString(); }
    static void type(QLineEdit* box, const QString& keys) {
        box->setFocus();
        QTest::keyClicks(box, keys);
    }
    static void retype(QLineEdit* box, const QString& keys) {
        box->selectAll();
        type(box, keys);
    }
    // Picks a file through a BROWSE button.
    void browse(gui::PictureButton* button, const std::string& file) {
        answers.answerOpenFile(file);
        click(button);
    }
    std::string file(const std::string& name, std::string_view suffix) { return prefix.get(SetFilePath(kConfig, name, suffix)); }
    bool exists(const std::string& name, std::string_view suffix) { return prefix.exists(SetFilePath(kConfig, name, suffix)); }

    // A stored tunnel of the "Client" type, saved as the editor saves it.
    void storeOffice1(bool withStaticKey = true) {
        TunnelFields f;
        f[kName] = "Office_1";
        f[kRemoteAddress] = "192.0.2.10";
        f[kRemotePort] = "1194";
        f[kCaSource] = kCa;
        f[kPublicKeySource] = kPub;
        f[kPrivateKeySource] = kKey;
        f[kTunnelType] = "Client";
        auto plan = PlanSave({kConfig, kTemplates, f, "", true});
        ASSERT_TRUE(plan);
        ExecuteSave(*plan);
        if (withStaticKey) prefix.put(SetFilePath(kConfig, "Office_1", kStaticKeySuffix), "static key\r\n");
        ASSERT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File);
    }
    // Opens the entry of the main window's list as a user does.
    SslTlsEditor& open(int row) {
        doubleClick(main().tunnelList, row);
        SslTlsEditor* e = editor();
        EXPECT_TRUE(e && e->isVisible()) << "the editor did not open";
        return e ? *e : forms->sslTlsEditor();
    }
    std::vector<std::string> certList() { return SplitLines(prefix.get(CertListPath(kConfig))); }
    std::vector<std::string> certLines(const std::string& name, std::vector<std::string_view> suffixes) {
        std::vector<std::string> lines;
        for (auto s : suffixes) lines.push_back(SetFilePath(kConfig, name, s));
        return lines;
    }

    Answers answers;
};

std::vector<std::string> Visible(SslTlsEditor& e) {
    std::vector<std::string> names;
    for (QWidget* w : std::initializer_list<QWidget*>{
             e.remoteAddressEdit, e.remotePortEdit, e.localEndPointEdit, e.remoteEndPointEdit, e.caRootEdit, e.caRootButton,
             e.publicKeyEdit, e.publicKeyButton, e.privateKeyEdit, e.privateKeyButton, e.dhParametersEdit, e.dhParametersButton})
        if (IsSetVisible(w)) names.push_back(w->objectName().toStdString());
    return names;
}

// ---------------------------------------------------------------- a new tunnel

TEST_F(EditorFlow, NewTunnelIsSavedEndToEnd) {
    MainWindow& m = startWith(ClientSettingsForm::SslTlsOnly);
    trigger(m.optionsAction);  // the chooser is open: the editor's load closes it
    ASSERT_NE(forms->find<gui::TypeChooser>(), nullptr);
    click(main().newSslTlsOnlyButton);

    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->isVisible());
    EXPECT_EQ(forms->find<gui::TypeChooser>(), nullptr);
    EXPECT_TRUE(e->isNew);
    EXPECT_FALSE(IsSetVisible(e->deleteButton));
    EXPECT_EQ(e->tunnelTypes(), (std::vector<std::string>{"Client", "Client_bridged", "Peer_static_key", "Peer_TLS"}));
    EXPECT_EQ(e->selectedType(), "Client");
    EXPECT_EQ(text(e->remotePortEdit), "1194");
    EXPECT_EQ(Visible(*e), (std::vector<std::string>{"TxtRemoteAddress", "TxtRemotePort", "TxtCARoot", "BtnCARoot",
                                                      "TxtPublicKey", "BtnPublicKey", "TxtPrivateKey",
                                                      "BtnPrivateKey"}));
    EXPECT_FALSE(e->dhParametersLabel->isEnabled()) << "the label of an unused field is greyed";

    type(e->nameEdit, "Office 1");
    type(e->remoteAddressEdit, "192.0.2.10");
    browse(e->caRootButton, kCa);
    browse(e->publicKeyButton, kPub);
    answers.answerOpenFile(std::nullopt);  // Cancel keeps the box as it is
    click(e->privateKeyButton);
    EXPECT_EQ(text(e->privateKeyEdit), "");
    browse(e->privateKeyButton, kKey);
    EXPECT_EQ(text(e->caRootEdit), kCa);
    EXPECT_EQ(text(e->privateKeyEdit), kKey);
    // The shared dialog: its design-time filter and folder, then the last chosen file.
    const auto& shown = answers.shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Certificate Files|*.pem");
    EXPECT_EQ(shown[0].initialDir, "C:\\");
    EXPECT_EQ(shown[0].defaultText, "");
    EXPECT_EQ(shown[1].defaultText, kCa);
    EXPECT_EQ(shown[3].defaultText, kPub);

    answers.clearShown();
    answers.answerMessage(Answer::Ok, std::string(kDriversText));
    click(e->submitButton);

    ASSERT_EQ(answers.shown().size(), 1u);
    EXPECT_EQ(answers.shown()[0].title, "Please wait");
    EXPECT_EQ(answers.shown()[0].buttons, gui::Buttons::Ok);
    EXPECT_EQ(answers.shown()[0].icon, gui::Icon::None);
    EXPECT_EQ(editor(), nullptr) << "a completed save closes the editor";
    EXPECT_EQ(main().entries(), (std::vector<std::string>{"Office_1"}));
    EXPECT_TRUE(main().isVisible());

    EXPECT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File);
    EXPECT_EQ(file("Office_1", kCaSuffix), "CA certificate\r\n");
    EXPECT_EQ(file("Office_1", kPublicKeySuffix), "public key\r\n");
    EXPECT_EQ(file("Office_1", kPrivateKeySuffix), "private key\r\n");
    EXPECT_FALSE(exists("Office_1", kDhSuffix));
    EXPECT_EQ(certList(), certLines("Office_1", {kCaSuffix, kPublicKeySuffix, kPrivateKeySuffix}));
#ifndef _WIN32  // POSIX modes; Windows files keep their folder's access list
    const auto mode = std::filesystem::status(prefix.native(SetFilePath(kConfig, "Office_1", kPrivateKeySuffix))).permissions();
    EXPECT_EQ(mode & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
#endif

    // The installer's adapter now carries the tunnel's (cleaned) name.
    const auto adapters = AdapterNames();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters.begin()->second, "Office_1");
}

TEST_F(EditorFlow, OnlyTheFirstListedNewAdapterIsNamed) {
    // Two adapters not named yet, listed in this order.
    const std::string first = "{00000000-0000-0000-0000-00000000000B}";
    const std::string second = "{00000000-0000-0000-0000-00000000000A}";
    for (const auto& [id, name] : {std::pair{first, "LAN-7"}, std::pair{second, "LAN-8"}})
        setValue(RegRoot::LocalMachine, kAdapterClass + "\\" + id + "\\Connection", "Name", name);
    startWith(ClientSettingsForm::Both);
    click(main().newSslTlsButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    type(e->nameEdit, "Home");
    answers.answerMessage(Answer::Ok, std::string(kDriversText));
    click(e->submitButton);
    EXPECT_EQ(main().entries(), (std::vector<std::string>{"Home   (SSL/TLS)"}));

    const std::vector<std::string> listed = SplitLines(prefix.get(AdapterListPath(kConfig)));
    ASSERT_GE(listed.size(), 2u);
    const auto adapters = AdapterNames();
    // The list's first line names whichever of the adapters the lister lists first.
    const std::string firstListed = *AdapterIdentifier(listed[0]);
    EXPECT_EQ(adapters.at(firstListed), "Home");
    int named = 0;
    for (const auto& [id, name] : adapters) named += name == "Home";
    EXPECT_EQ(named, 1);
    // The installer may still be adding its adapter: let it finish inside this prefix.
    for (int i = 0; i < 600 && AdapterNames().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// ---------------------------------------------------------------- a stored tunnel

TEST_F(EditorFlow, ReopenedTunnelShowsItsFieldsAndSavesUnchangedWithoutAQuestion) {
    storeOffice1();
    const auto listBefore = certList();
    MainWindow& m = startWith(ClientSettingsForm::Both);
    ASSERT_EQ(m.entries(), (std::vector<std::string>{"Office_1   (SSL/TLS)"}));
    SslTlsEditor& e = open(0);

    EXPECT_FALSE(e.isNew);
    EXPECT_EQ(e.previousName, "Office_1");
    EXPECT_TRUE(IsSetVisible(e.deleteButton));
    EXPECT_EQ(e.selectedType(), "Client");
    EXPECT_EQ(text(e.nameEdit), "Office_1");
    EXPECT_EQ(text(e.remoteAddressEdit), "192.0.2.10");
    EXPECT_EQ(text(e.remotePortEdit), "1194");
    EXPECT_EQ(text(e.caRootEdit), kConfig + "Office_1_CA.pem");
    EXPECT_EQ(text(e.publicKeyEdit), kConfig + "Office_1_Publickey.pem");
    EXPECT_EQ(text(e.privateKeyEdit), kConfig + "Office_1_Privatekey.pem");
    EXPECT_EQ(text(e.dhParametersEdit), "");
    EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
    EXPECT_EQ(e.activatedValues, e.fieldValues());

    click(e.submitButton);  // no question, no adapter
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File);
    auto expected = listBefore;
    for (const auto& l : certLines("Office_1", {kCaSuffix, kPublicKeySuffix, kPrivateKeySuffix})) expected.push_back(l);
    EXPECT_EQ(certList(), expected) << "each save lists the files once more";
    EXPECT_TRUE(AdapterNames().empty());
}

TEST_F(EditorFlow, ChangesAreConfirmedAndNoTakesTheDeclinedPath) {
    storeOffice1();
    startWith(ClientSettingsForm::Both);  // without ipsec.conf
    SslTlsEditor& e = open(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    retype(e.remoteAddressEdit, "198.51.100.7");
    e.remotePortEdit->clear();  // an emptied field is no change

    answers.answerMessage(Answer::No, std::string(kSaveChangesText));
    click(e.submitButton);
    EXPECT_EQ(answers.shown().back().title, "Save Changes");
    EXPECT_EQ(answers.shown().back().buttons, gui::Buttons::YesNo);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File);
    EXPECT_EQ(main().entries(), (std::vector<std::string>{"Office_1   (SSL/TLS)"})) << "rebuilt, not appended to";

    // Yes saves the change.
    SslTlsEditor& again = open(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    retype(again.remoteAddressEdit, "198.51.100.7");
    answers.answerMessage(Answer::Yes, std::string(kSaveChangesText));
    click(again.submitButton);
    EXPECT_EQ(editor(), nullptr);
    const auto lines = SplitLines(prefix.get(kConfig + "Office_1.ovpn"));
    EXPECT_EQ(lines[7], "remote 198.51.100.7");
}

TEST_F(EditorFlow, ValuesEditedBeforeTheWindowWasActivatedAgainAreNoChange) {
    storeOffice1();
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    retype(e.remoteAddressEdit, "198.51.100.7");
    forms->show(main());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main()));
    forms->show(e);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    EXPECT_EQ(e.activatedValues[kRemoteAddress], "198.51.100.7");
    click(e.submitButton);  // no question
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(SplitLines(prefix.get(kConfig + "Office_1.ovpn"))[7], "remote 198.51.100.7");
}

// Only another window of this program activates the editor: coming back from a box of
// its own or from another program takes no values again, so the question is still asked.
struct ComingBack {
    const char* what;
    // settle: lets the program's queued work run (the fixture's).
    void (*leaveAndComeBack)(gui::Forms& forms, SslTlsEditor& e, void (*settle)());
};

class Activation : public EditorFlow, public ::testing::WithParamInterface<ComingBack> {};

const ComingBack kComingBack[] = {
    {"FromABox",
     [](gui::Forms& forms, SslTlsEditor& e, void (*)()) {
         // A box of the window (here one a timer closes) takes the focus for a moment.
         QMessageBox box(QMessageBox::NoIcon, "t", "x", QMessageBox::Ok);
         QTimer::singleShot(100, &box, [&box] { box.accept(); });
         box.exec();
         forms.show(e);
     }},
    {"FromAnotherProgram",
     [](gui::Forms&, SslTlsEditor& e, void (*settle)()) {
         QApplication::setActiveWindow(nullptr);  // another program's window is active
         settle();
         QApplication::setActiveWindow(&e);
     }},
};

TEST_P(Activation, ComingBackIsNoActivation) {
    storeOffice1();
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    retype(e.remoteAddressEdit, "198.51.100.7");
    GetParam().leaveAndComeBack(*forms, e, &EditorFlow::settle);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e));
    settle();
    EXPECT_EQ(e.activatedValues[kRemoteAddress], "192.0.2.10");
    answers.answerMessage(Answer::Yes, std::string(kSaveChangesText));
    click(e.submitButton);
    EXPECT_EQ(editor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(EditorFlow, Activation, ::testing::ValuesIn(kComingBack),
                         [](const auto& info) { return std::string(info.param.what); });

// Double-clicking an SSL/TLS entry while the IPsec editor is open closes that
// editor (which rebuilds the main window) and still opens the entry's tunnel.
TEST_F(EditorFlow, AnSslTlsEntryOpensWhileTheIpsecEditorIsOpen) {
    storeOffice1();
    prefix.put(kInst + "\\ipsec\\ipsec.conf", "conn tokyo\r\n right=192.0.2.1\r\n pfs=No\r\n\r\n");
    startWith(ClientSettingsForm::Both);
    ASSERT_EQ(main().entries(), (std::vector<std::string>{"tokyo   (IPsec)", "Office_1   (SSL/TLS)"}));
    doubleClick(main().tunnelList, 0);
    ASSERT_NE(forms->find<gui::IpsecEditor>(), nullptr);
    SslTlsEditor& e = open(1);
    EXPECT_EQ(forms->find<gui::IpsecEditor>(), nullptr);
    EXPECT_EQ(text(e.nameEdit), "Office_1");
    EXPECT_EQ(text(e.remoteAddressEdit), "192.0.2.10");
    EXPECT_TRUE(answers.shown().empty());
}

TEST_F(EditorFlow, RenameMovesTheSetAndNamesAnAdapter) {
    storeOffice1();
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    retype(e.nameEdit, "Branch (2)");
    answers.answerMessage(Answer::Yes, std::string(kSaveChangesText));
    answers.answerMessage(Answer::Ok, std::string(kDriversText));
    click(e.submitButton);

    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(main().entries(), (std::vector<std::string>{"Branch__2_"}));
    EXPECT_FALSE(prefix.exists(kConfig + "Office_1.ovpn"));
    for (auto suffix : kSetSuffixes) EXPECT_FALSE(exists("Office_1", suffix)) << suffix;
    EXPECT_EQ(file("Branch__2_", kCaSuffix), "CA certificate\r\n");
    EXPECT_EQ(file("Branch__2_", kStaticKeySuffix), "static key\r\n");
    std::string expected = kOffice1File;
    for (std::size_t at; (at = expected.find("Office_1")) != std::string::npos;) expected.replace(at, 8, "Branch__2_");
    EXPECT_EQ(prefix.get(kConfig + "Branch__2_.ovpn"), expected);
    const auto adapters = AdapterNames();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters.begin()->second, "Branch__2_");
}

// ---------------------------------------------------------------- overwrite

struct OverwriteCase {
    const char* what;
    Answer answer;
    bool editorStays;
    bool replaced;
};

class Overwrite : public EditorFlow, public ::testing::WithParamInterface<OverwriteCase> {};

const OverwriteCase kOverwriteCases[] = {
    {"Yes", Answer::Yes, false, true},
    {"No", Answer::No, false, false},
    {"Cancel", Answer::Cancel, true, false},
};

TEST_P(Overwrite, NewTunnelUnderATakenName) {
    const OverwriteCase& c = GetParam();
    storeOffice1();
    prefix.put(SetFilePath(kConfig, "Office_1", kDhSuffix), "old DH\r\n");
    const std::string storedCa = SetFilePath(kConfig, "Office_1", kCaSuffix);
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    e->tunnelTypeBox->setCurrentIndex(e->tunnelTypeBox->findText("Client_bridged"));
    type(e->nameEdit, "Office 1");
    type(e->remoteAddressEdit, "203.0.113.5");
    // The CA box names the stored CA file itself (spelt with a doubled separator):
    // it is neither removed nor copied.
    e->caRootEdit->setText(QString::fromStdString(kConfig + "\\Office_1_CA.pem"));
    browse(e->publicKeyButton, kDh);  // another file for the public key

    answers.answerMessage(c.answer, std::string(kOverwriteText));
    click(e->submitButton);
    const auto& asked = answers.shown().back();
    EXPECT_EQ(asked.title, "Warning");
    EXPECT_EQ(asked.buttons, gui::Buttons::YesNoCancel);
    EXPECT_EQ(asked.icon, gui::Icon::None);

    EXPECT_EQ(editor() != nullptr, c.editorStays);
    if (c.editorStays) {
        EXPECT_EQ(text(editor()->nameEdit), "Office_1");
    }
    EXPECT_EQ(prefix.get(storedCa), "CA certificate\r\n");
    if (c.replaced) {
        EXPECT_EQ(SplitLines(prefix.get(kConfig + "Office_1.ovpn"))[0], "# Tunnel type: Client_bridged");
        EXPECT_EQ(file("Office_1", kPublicKeySuffix), "DH parameters\r\n");
        EXPECT_FALSE(exists("Office_1", kPrivateKeySuffix));
        EXPECT_FALSE(exists("Office_1", kDhSuffix));
        EXPECT_FALSE(exists("Office_1", kStaticKeySuffix));
    } else {
        EXPECT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File);
        EXPECT_EQ(file("Office_1", kPublicKeySuffix), "public key\r\n");
        EXPECT_EQ(file("Office_1", kDhSuffix), "old DH\r\n");
        EXPECT_EQ(file("Office_1", kStaticKeySuffix), "static key\r\n");
    }
    EXPECT_TRUE(AdapterNames().empty()) << "no adapter for a tunnel whose file exists";
}

INSTANTIATE_TEST_SUITE_P(Answers, Overwrite, ::testing::ValuesIn(kOverwriteCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(EditorFlow, RenameOntoAnotherStoredTunnelAsksTheOverwriteQuestion) {
    storeOffice1();
    prefix.put(kConfig + "Home.ovpn", "# Tunnel type: Client\r\n");
    prefix.put(SetFilePath(kConfig, "Home", kCaSuffix), "home CA\r\n");
    startWith(ClientSettingsForm::SslTlsOnly);
    ASSERT_EQ(main().entries(), (std::vector<std::string>{"Home", "Office_1"}));
    SslTlsEditor& e = open(1);
    retype(e.nameEdit, "Home");
    answers.answerMessage(Answer::Yes, std::string(kSaveChangesText));
    answers.answerMessage(Answer::Cancel, std::string(kOverwriteText));
    click(e.submitButton);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(file("Home", kCaSuffix), "home CA\r\n");
    EXPECT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File);

    answers.answerMessage(Answer::Yes, std::string(kSaveChangesText));
    answers.answerMessage(Answer::Yes, std::string(kOverwriteText));
    click(editor()->submitButton);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(main().entries(), (std::vector<std::string>{"Home"}));
    EXPECT_EQ(file("Home", kCaSuffix), "CA certificate\r\n");
    EXPECT_EQ(file("Home", kStaticKeySuffix), "static key\r\n");
}

// ---------------------------------------------------------------- fields

TEST_F(EditorFlow, AHiddenFieldsFileIsStillCopied) {
    storeOffice1();
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    e.tunnelTypeBox->setCurrentIndex(e.tunnelTypeBox->findText("Peer_TLS"));
    ASSERT_TRUE(IsSetVisible(e.dhParametersButton));
    browse(e.dhParametersButton, kDh);
    e.tunnelTypeBox->setCurrentIndex(e.tunnelTypeBox->findText("Client"));
    EXPECT_FALSE(IsSetVisible(e.dhParametersEdit));
    EXPECT_EQ(text(e.dhParametersEdit), kDh) << "hiding a field keeps its text";

    answers.answerMessage(Answer::Yes, std::string(kSaveChangesText));
    click(e.submitButton);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(file("Office_1", kDhSuffix), "DH parameters\r\n");
    EXPECT_EQ(certList().back(), SetFilePath(kConfig, "Office_1", kDhSuffix));
    EXPECT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File) << "the template has no [dh] line";
}

TEST_F(EditorFlow, KeyFilterAndTypingLimitsActOnTypedKeysOnly) {
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);

    e->remotePortEdit->clear();
    type(e->remotePortEdit, "1a.9-");
    EXPECT_EQ(text(e->remotePortEdit), "1.9");
    QTest::keyClick(e->remotePortEdit, Qt::Key_Backspace);
    EXPECT_EQ(text(e->remotePortEdit), "1.");
    type(e->remotePortEdit, "23456");
    EXPECT_EQ(text(e->remotePortEdit), "1.234") << "at most five characters";
    type(e->remoteAddressEdit, QStringLiteral("10.0.x0.1 "));
    QKeyEvent eacute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"));
    QApplication::sendEvent(e->remoteAddressEdit, &eacute);
    EXPECT_EQ(text(e->remoteAddressEdit), "10.0.0.1");
    // Select all, then a digit: shortcuts pass the filter.
    QTest::keyClick(e->remoteAddressEdit, Qt::Key_A, Qt::ControlModifier);
    type(e->remoteAddressEdit, "7");
    EXPECT_EQ(text(e->remoteAddressEdit), "7");
    // The endpoints are not filtered.
    type(e->localEndPointEdit, "10.8.0.1 peer-a");
    EXPECT_EQ(text(e->localEndPointEdit), "10.8.0.1 peer-a");

    type(e->nameEdit, QString(60, QLatin1Char('n')));
    EXPECT_EQ(e->nameEdit->text().size(), 50);
}

TEST_F(EditorFlow, LongerValuesOfAStoredTunnelAreNeitherCutNorFiltered) {
    const std::string name(55, 'n');
    prefix.put(kConfig + name + ".ovpn", "# Tunnel type: Client_bridged\r\nremote vpn.example.org 1194\r\n");
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    EXPECT_EQ(text(e.nameEdit), name);
    EXPECT_EQ(text(e.remoteAddressEdit), "vpn.example.org 1194");
    type(e.remoteAddressEdit, "9");
    EXPECT_EQ(text(e.remoteAddressEdit), "vpn.example.org 1194") << "typing stops at the limit";
    QTest::keyClick(e.remoteAddressEdit, Qt::Key_Backspace);
    EXPECT_EQ(text(e.remoteAddressEdit), "vpn.example.org 119") << "a long text can still be shortened";
}

// Pasted text passes the key filter as typed text does, by Ctrl+V or the menu.
TEST_F(EditorFlow, PastedTextIsFilteredLikeTypedText) {
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    struct Case { const char* what; QLineEdit* box; const char* clip, *want; bool shortcut; } cases[] = {
        {"letters by Ctrl+V", e->remoteAddressEdit, "abc", "", true},
        {"mixed by Ctrl+V", e->remoteAddressEdit, "10.a0.0.1 x", "10.0.0.1", true},
        {"mixed by the menu's paste", e->remoteAddressEdit, "1x9\u00e9.2", "19.2", false},
        {"port, then the typing limit", e->remotePortEdit, "p1o2r3t4:56", "12345", true},
        {"endpoints are not filtered", e->localEndPointEdit, "peer a", "peer a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.box->clear();
        c.box->setFocus();
        QApplication::clipboard()->setText(QString::fromUtf8(c.clip));
        if (c.shortcut) QTest::keyClick(c.box, Qt::Key_V, Qt::ControlModifier);
        else c.box->paste();  // what the context menu's Paste calls
        EXPECT_EQ(text(c.box), c.want);
    }
}

// Loading another tunnel fills only what its file holds: a box it does not fill
// keeps its text exactly, also text the code page cannot hold.
TEST_F(EditorFlow, BoxesTheLoadDoesNotFillStayAsTheyWere) {
    storeOffice1();
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    e.localEndPointEdit->setText(QStringLiteral("\u03a9x"));
    e.dhParametersEdit->setText(QStringLiteral("C:\\\u0444.pem"));
    SslTlsEditor& again = open(0);
    ASSERT_EQ(&again, &e);
    EXPECT_EQ(e.localEndPointEdit->text(), QStringLiteral("\u03a9x"));
    EXPECT_EQ(e.dhParametersEdit->text(), QStringLiteral("C:\\\u0444.pem"));
    EXPECT_EQ(text(e.remoteAddressEdit), "192.0.2.10");
}

TEST_F(EditorFlow, TextTheCodePageCannotHoldIsRefusedBeforeAnythingIsWritten) {
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    e->nameEdit->setText(QStringLiteral("Офис"));
    answers.answerMessage(Answer::Ok, "Tunnel Name holds a character that cannot be stored");
    click(e->submitButton);
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(AdapterNames().empty());
    EXPECT_FALSE(prefix.exists(CertListPath(kConfig)));
}

TEST_F(EditorFlow, ADevicesNameIsRefusedBeforeAnyQuestionOrChange) {
    storeOffice1();
    startWith(ClientSettingsForm::SslTlsOnly);
    // A new tunnel: nothing installed, nothing written, the window stays.
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    type(e->nameEdit, "nul");
    answers.answerMessage(Answer::Ok, "Tunnel Name \"nul\" is a name Windows keeps for a device");
    click(e->submitButton);
    ASSERT_EQ(editor(), e);
    EXPECT_TRUE(e->isVisible());
    EXPECT_TRUE(AdapterNames().empty());
    EXPECT_FALSE(prefix.exists(kConfig + "nul.ovpn"));
    click(e->closeButton);

    // A stored tunnel renamed to one: refused before "save the changes?".
    SslTlsEditor& stored = open(0);
    retype(stored.nameEdit, "COM1");
    answers.answerMessage(Answer::Ok, "Tunnel Name \"COM1\" is a name Windows keeps for a device");
    click(stored.submitButton);
    EXPECT_EQ(editor(), &stored);
    EXPECT_EQ(prefix.get(kConfig + "Office_1.ovpn"), kOffice1File);
    EXPECT_FALSE(prefix.exists(kConfig + "COM1.ovpn"));
}

TEST_F(EditorFlow, MissingBatchFilesAreReportedNamingThemAndTheTunnelIsStillSaved) {
    const std::string lister = kConfig + "\\showadapters.bat";
    const std::string installer = kInst + "\\bin\\addtap.bat";
    std::filesystem::remove(prefix.native(lister));
    std::filesystem::remove(prefix.native(installer));
    startWith(ClientSettingsForm::SslTlsOnly);
    answers.answerMessage(Answer::Ok, "The batch file does not exist: " + lister);
    click(main().newSslTlsOnlyButton);
    ASSERT_NE(editor(), nullptr);
    type(editor()->nameEdit, "Office");
    answers.answerMessage(Answer::Ok, "The batch file does not exist: " + installer);
    answers.answerMessage(Answer::Ok, "The batch file does not exist: " + lister);
    click(editor()->submitButton);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(prefix.exists(kConfig + "Office.ovpn"));
    for (const auto& shown : answers.shown()) EXPECT_NE(shown.text, kDriversText) << "no installer: nothing to wait for";
}

// The installer ends with a non-zero exit code: the editor says so with its last
// output, and the tunnel is saved all the same (only no adapter carries its name).
TEST_F(EditorFlow, AFailingAdapterInstallerIsReportedAndTheTunnelIsStillSaved) {
    const std::string installer = kInst + "\\bin\\addtap.bat";
#ifdef _WIN32
    prefix.put(installer, "@echo off\r\necho addtap: the driver was refused 1>&2\r\nexit /b 2\r\n");
#else
    prefix.put(installer, "#!/bin/sh\necho 'addtap: the driver was refused' >&2\nexit 2\n");
    std::filesystem::permissions(prefix.native(installer), std::filesystem::perms::owner_all);
#endif
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    ASSERT_NE(editor(), nullptr);
    type(editor()->nameEdit, "Office");
    answers.awaitAdapter = false;
    answers.answerMessage(Answer::Ok, std::string(kDriversText));
    answers.answerMessage(Answer::Ok, "The batch file failed with exit code 2: " + installer +
                                          "\n\nIts last output:\naddtap: the driver was refused");
    click(editor()->submitButton);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(prefix.exists(kConfig + "Office.ovpn"));
    EXPECT_TRUE(AdapterNames().empty());
}

TEST_F(EditorFlow, EmptyNameSavesNothingAndKeepsTheEditor) {
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    ASSERT_NE(editor(), nullptr);
    click(editor()->submitButton);
    EXPECT_NE(editor(), nullptr);
    EXPECT_TRUE(answers.shown().empty());
    EXPECT_TRUE(AdapterNames().empty());
}

// ---------------------------------------------------------------- delete

struct DeleteCase {
    const char* what;
    Answer answer;
    bool deleted;
};

class Delete : public EditorFlow, public ::testing::WithParamInterface<DeleteCase> {};

const DeleteCase kDeleteCases[] = {{"Ok", Answer::Ok, true}, {"Cancel", Answer::Cancel, false}};

TEST_P(Delete, AsksThenRebuildsTheMainWindowAndClosesTheEditor) {
    const DeleteCase& c = GetParam();
    storeOffice1();
    prefix.put(SetFilePath(kConfig, "Office_1", kDhSuffix), "DH\r\n");
    const auto listBefore = certList();
    startWith(ClientSettingsForm::Both);
    SslTlsEditor& e = open(0);
    answers.answerMessage(c.answer);
    click(e.deleteButton);

    const auto& asked = answers.shown().back();
    EXPECT_EQ(asked.text, "Do you really want to delete tunnel: Office_1");
    EXPECT_EQ(asked.title, "Message Title");
    EXPECT_EQ(asked.buttons, gui::Buttons::OkCancel);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(main().isVisible());
    EXPECT_EQ(main().entries(), c.deleted ? std::vector<std::string>{}
                                          : std::vector<std::string>{"Office_1   (SSL/TLS)"});
    EXPECT_EQ(prefix.exists(kConfig + "Office_1.ovpn"), !c.deleted);
    for (auto suffix : kCopiedSuffixes) EXPECT_EQ(exists("Office_1", suffix), !c.deleted) << suffix;
    EXPECT_TRUE(exists("Office_1", kStaticKeySuffix));
    EXPECT_EQ(certList(), listBefore);
}

INSTANTIATE_TEST_SUITE_P(Answers, Delete, ::testing::ValuesIn(kDeleteCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(EditorFlow, DeleteOfANameWithoutATunnelDoesNothing) {
    storeOffice1();
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    // Taken as typed: no such file. A wild card names no tunnel either, though files match it.
    for (const char* name : {"Office 1", "Off*", "Office?1", "*"}) {
        SCOPED_TRACE(name);
        retype(e.nameEdit, name);
        click(e.deleteButton);
        EXPECT_EQ(editor(), &e);
        EXPECT_TRUE(answers.shown().empty());
        EXPECT_TRUE(prefix.exists(kConfig + "Office_1.ovpn"));
    }
}

// ---------------------------------------------------------------- what cannot be opened

TEST_F(EditorFlow, TypeWhoseTemplateVanishedIsToldAndNothingIsSaved) {
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    std::filesystem::remove(prefix.native(kTemplates + "Client_bridged.ovpn"));
    std::filesystem::remove(prefix.native(kTemplates + "Client.ovpn"));

    answers.answerMessage(Answer::Ok, "The template of the tunnel type Client_bridged does not exist: " + kTemplates +
                                          "Client_bridged.ovpn");
    e->tunnelTypeBox->setCurrentIndex(e->tunnelTypeBox->findText("Client_bridged"));
    EXPECT_TRUE(Visible(*e).empty());

    answers.answerMessage(Answer::Ok, "Client does not exist");  // said again when that type is chosen
    e->tunnelTypeBox->setCurrentIndex(e->tunnelTypeBox->findText("Client"));
    type(e->nameEdit, "Office");
    answers.answerMessage(Answer::Ok, "The tunnel was not saved");
    click(e->submitButton);
    EXPECT_NE(editor(), nullptr);
    EXPECT_FALSE(prefix.exists(kConfig + "Office.ovpn"));
    EXPECT_TRUE(AdapterNames().empty()) << "nothing ran before the check";
}

TEST_F(EditorFlow, TemplateFolderTypesAndTheirProblems) {
    prefix.put(kTemplates + "x.y", "");               // shorter than five characters
    prefix.put(kTemplates + "README.txt", "notes");   // not named type + ".ovpn"
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->tunnelTypes(),
              (std::vector<std::string>{"Client", "Client_bridged", "Peer_static_key", "Peer_TLS"}));
    click(editor()->closeButton);
    EXPECT_EQ(editor(), nullptr);

    std::filesystem::remove_all(prefix.native(kTemplates));
    prefix.mkdir(kTemplates);
    answers.answerMessage(Answer::Ok, "No tunnel templates were found in " + kTemplates);
    click(main().newSslTlsOnlyButton);
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_TRUE(Visible(*editor()).empty());
    type(editor()->nameEdit, "Office");
    answers.answerMessage(Answer::Ok, "There is no tunnel type to choose");
    click(editor()->submitButton);
    EXPECT_NE(editor(), nullptr);
}

struct UnopenableCase {
    const char* what;
    std::string tunnelFile;  // "" = the file is gone
    std::string message;     // "" = none
};

class Unopenable : public EditorFlow, public ::testing::WithParamInterface<UnopenableCase> {};

const UnopenableCase kUnopenableCases[] = {
    {"FileGone", "", "The tunnel Office_1 cannot be opened: its file does not exist: " + kConfig + "Office_1.ovpn"},
    {"NoTypeLine", "# Tunnel type:Client\r\nremote 1.2.3.4\r\n", ""},
    {"TemplateMissing", "# Tunnel type: Retired\r\n",
     "The tunnel Office_1 cannot be opened: the template of its tunnel type Retired does not exist: " + kTemplates +
         "Retired.ovpn"},
    {"TypeNotOffered", "# Tunnel type: client\r\n",
     "The tunnel Office_1 cannot be opened: its tunnel type client is not one of the tunnel types offered"},
};

TEST_P(Unopenable, IsToldAndLeavesNoHiddenEditor) {
    const UnopenableCase& c = GetParam();
    prefix.put(kConfig + "Office_1.ovpn", "# Tunnel type: Client\r\n");
    startWith(ClientSettingsForm::Both);
    if (c.tunnelFile.empty()) std::filesystem::remove(prefix.native(kConfig + "Office_1.ovpn"));
    else prefix.put(kConfig + "Office_1.ovpn", c.tunnelFile);
    if (!c.message.empty()) answers.answerMessage(Answer::Ok, c.message);
    doubleClick(main().tunnelList, 0);
    EXPECT_EQ(answers.shown().size(), c.message.empty() ? 0u : 1u);
    EXPECT_EQ(editor(), nullptr);

    // An editor that is open already stays as it was.
    click(main().newSslTlsButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    type(e->nameEdit, "Draft");
    if (!c.message.empty()) answers.answerMessage(Answer::Ok, c.message);
    doubleClick(main().tunnelList, 0);
    ASSERT_EQ(editor(), e);
    EXPECT_EQ(text(e->nameEdit), "Draft");
    EXPECT_TRUE(e->isNew);
    EXPECT_FALSE(IsSetVisible(e->deleteButton));
}

INSTANTIATE_TEST_SUITE_P(Cases, Unopenable, ::testing::ValuesIn(kUnopenableCases),
                         [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- certificate lines

// The test PKI's files, under C:\pki\.
void PutPki(const TempPrefix& prefix) {
    for (const auto& [name, bytes] : CertificateFixtures()) prefix.put("C:\\pki\\" + name, bytes);
}
std::string Pki(const std::string& name) { return "C:\\pki\\" + name; }

bool Marked(SslTlsEditor& e, QLabel* line) {
    const QLabel* sign = e.findChild<QLabel*>(line->objectName() + "Sign");
    return sign && IsSetVisible(sign) && !sign->pixmap().isNull();
}

TEST_F(EditorFlow, ChosenCertificateFilesAreDescribedAndTheirFaultsMarked) {
    PutPki(prefix);
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    e->tunnelTypeBox->setCurrentIndex(e->tunnelTypeBox->findText("Peer_TLS"));
    ASSERT_TRUE(IsSetVisible(e->dhParametersEdit));
    EXPECT_FALSE(IsSetVisible(e->caRootFacts)) << "no file, no line";

    browse(e->caRootButton, Pki("ca.pem"));
    browse(e->publicKeyButton, Pki("client.pem"));
    browse(e->privateKeyButton, Pki("client.key"));
    browse(e->dhParametersButton, Pki("dh2048.pem"));
    const std::pair<QLabel*, const char*> good[] = {
        {e->caRootFacts, "Test CA, issued by Test CA, valid until 2050-01-01"},
        {e->publicKeyFacts, "Office_1, issued by Test CA, valid until 2049-01-01"},
        {e->privateKeyFacts, "EC key, 256 bits"},
        {e->dhParametersFacts, "DH parameters, 2048 bits"}};
    for (const auto& [line, text] : good) {
        EXPECT_EQ(line->text().toStdString(), text) << "a good file's line is shown whole";
        EXPECT_TRUE(IsSetVisible(line));
        EXPECT_FALSE(Marked(*e, line)) << text;
    }
    EXPECT_EQ(e->privateKeyEdit->accessibleDescription().toStdString(), "EC key, 256 bits");

    // Each fault is marked beside the file it is in; another box's choice can cause it.
    struct Fault {
        gui::PictureButton* button;
        const char* file;
        QLabel* line;
        std::string text;
    };
    const Fault faults[] = {
        {e->publicKeyButton, "expired.pem", e->publicKeyFacts, "expired on 2021-01-01"},
        {e->publicKeyButton, "other_ca_client.pem", e->publicKeyFacts, "not signed by the chosen CA"},
        {e->publicKeyButton, "client_rsa.pem", e->privateKeyFacts, "does not belong to the certificate"},
        {e->publicKeyButton, "client.der", e->publicKeyFacts, "no PEM certificate in this file"},
        {e->privateKeyButton, "encrypted_pkcs8.key", e->privateKeyFacts,
         "encrypted key: the client will ask for its password"},
        {e->dhParametersButton, "dh1024.pem", e->dhParametersFacts, "DH parameters of 1024 bits: weak"},
        {e->caRootButton, "garbage.pem", e->caRootFacts, "no PEM certificate in this file"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.file);
        browse(f.button, Pki(f.file));
        // The whole line (a narrow window shows its start, and the rest as a tip).
        const QString whole = f.line->accessibleName();
        EXPECT_TRUE(whole.startsWith(QString::fromStdString(f.text))) << whole.toStdString();
        EXPECT_EQ(f.line->text() == whole, f.line->toolTip().isEmpty());
        EXPECT_TRUE(Marked(*e, f.line));
    }

    // Typed paths are checked once typing stops; a file that is not there is said so.
    retype(e->caRootEdit, QString::fromStdString(Pki("none.pem")));
    QTRY_VERIFY(e->caRootFacts->accessibleName().startsWith("cannot be read"));
    EXPECT_TRUE(Marked(*e, e->caRootFacts));
    // A box the type does not offer has no line.
    e->tunnelTypeBox->setCurrentIndex(e->tunnelTypeBox->findText("Client"));
    EXPECT_FALSE(IsSetVisible(e->dhParametersFacts));
    EXPECT_FALSE(Marked(*e, e->dhParametersFacts));
    click(e->closeButton);
}

TEST_F(EditorFlow, AStoredTunnelsCertificateSetIsCheckedWhenItOpens) {
    PutPki(prefix);
    storeOffice1();
    // The stored set's certificate is replaced by one that expired.
    prefix.put(SetFilePath(kConfig, "Office_1", kCaSuffix), CertificateFixtures().at("ca.pem"));
    prefix.put(SetFilePath(kConfig, "Office_1", kPublicKeySuffix), CertificateFixtures().at("expired.pem"));
    prefix.put(SetFilePath(kConfig, "Office_1", kPrivateKeySuffix), CertificateFixtures().at("client.key"));
    startWith(ClientSettingsForm::SslTlsOnly);
    SslTlsEditor& e = open(0);
    EXPECT_EQ(e.caRootFacts->text().toStdString(), "Test CA, issued by Test CA, valid until 2050-01-01");
    EXPECT_TRUE(e.publicKeyFacts->accessibleName().startsWith("expired on 2021-01-01"));
    EXPECT_TRUE(Marked(e, e.publicKeyFacts));
    EXPECT_EQ(e.privateKeyFacts->text().toStdString(), "EC key, 256 bits");
    // Saving is not held up by a fault, and asks nothing more.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&e));
    click(e.submitButton);
    EXPECT_EQ(editor(), nullptr);
}

// ---------------------------------------------------------------- controls

TEST_F(EditorFlow, EveryControlHasItsNameAndAnAccessibleName) {
    startWith(ClientSettingsForm::SslTlsOnly);
    click(main().newSslTlsOnlyButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), "Varnook Velquist Client");
    EXPECT_EQ(e->headingLabel->text(), "SSL/TLS Tunnel Configuration");
    const std::pair<QWidget*, const char*> named[] = {
        {e->tunnelTypeBox, "Tunnel Type"},      {e->nameEdit, "Tunnel Name"},
        {e->remoteAddressEdit, "Remote Address"}, {e->remotePortEdit, "Remote Port"},
        {e->localEndPointEdit, "Local Endpoint"}, {e->remoteEndPointEdit, "Remote Endpoint"},
        {e->caRootEdit, "Upload CA Root"},        {e->publicKeyEdit, "Upload Public Key"},
        {e->privateKeyEdit, "Upload Private Key"}, {e->dhParametersEdit, "Upload DH Parameters"},
        {e->caRootButton, "BROWSE"},                {e->helpButton, "HELP"},
        {e->deleteButton, "DELETE"},                {e->submitButton, "SUBMIT"},
        {e->closeButton, "CLOSE"}};
    for (const auto& [w, name] : named) EXPECT_EQ(w->accessibleName().toStdString(), name) << w->objectName().toStdString();
    for (QLabel* l : e->findChildren<QLabel*>()) EXPECT_EQ(l->accessibleName(), l->text());
    EXPECT_EQ(e->dhParametersButton->accessibleDescription(), "Upload DH Parameters");
}

// ---------------------------------------------------------------- pictures for review

TEST_F(EditorFlow, Screenshots) {
    const char* dir = std::getenv("VVC_SHOTS_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "VVC_SHOTS_DIR is not set";
    storeOffice1();
    startWith(ClientSettingsForm::Both);
    auto save = [&](QWidget* w, const std::string& name) {
        QTest::qWait(200);
        ASSERT_TRUE(w->grab().save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png")) << name;
    };
    click(main().newSslTlsButton);
    SslTlsEditor* e = editor();
    ASSERT_NE(e, nullptr);
    type(e->nameEdit, "Branch Amsterdam");
    type(e->remoteAddressEdit, "198.51.100.20");
    type(e->localEndPointEdit, "10.8.0.1");
    type(e->remoteEndPointEdit, "10.8.0.2");
    e->caRootEdit->setText(QString::fromStdString(kCa));
    e->publicKeyEdit->setText(QString::fromStdString(kPub));
    e->privateKeyEdit->setText(QString::fromStdString(kKey));
    e->dhParametersEdit->setText(QString::fromStdString(kDh));
    for (const std::string& t : e->tunnelTypes()) {
        e->tunnelTypeBox->setCurrentIndex(e->tunnelTypeBox->findText(QString::fromStdString(t)));
        save(e, "editor_new_" + t);
    }
    click(e->closeButton);

    // The certificate lines: a good set, then every fault at once.
    PutPki(prefix);
    click(main().newSslTlsButton);
    e = editor();
    ASSERT_NE(e, nullptr);
    type(e->nameEdit, "Branch Amsterdam");
    type(e->remoteAddressEdit, "198.51.100.20");
    e->tunnelTypeBox->setCurrentIndex(e->tunnelTypeBox->findText("Peer_TLS"));
    auto pick = [&](gui::PictureButton* button, const char* file) { browse(button, Pki(file)); };
    pick(e->caRootButton, "ca.pem");
    pick(e->publicKeyButton, "client.pem");
    pick(e->privateKeyButton, "client.key");
    pick(e->dhParametersButton, "dh2048.pem");
    save(e, "editor_certificates_good");
    pick(e->publicKeyButton, "expired.pem");
    pick(e->privateKeyButton, "client_rsa.key");
    pick(e->dhParametersButton, "dh1024.pem");
    save(e, "editor_certificates_expired_mismatch_weak");
    pick(e->caRootButton, "other_ca.pem");
    pick(e->publicKeyButton, "not_yet_valid.pem");
    pick(e->privateKeyButton, "encrypted_rsa.key");
    pick(e->dhParametersButton, "client.der");
    save(e, "editor_certificates_unsigned_future_encrypted_notpem");
    click(e->closeButton);

    open(0);
    save(editor(), "editor_stored_Office_1");
    click(editor()->closeButton);

    std::filesystem::remove_all(prefix.native(kTemplates));
    answers.answerMessage(Answer::Ok, "No tunnel templates were found");
    click(main().newSslTlsButton);
    save(editor(), "editor_no_templates");
}

}  // namespace
}  // namespace vvc::test
