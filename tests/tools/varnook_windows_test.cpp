// varnook and the windows side by side: the same tunnel made through the editor and
// through varnook gives identical files, each loads what the other made, and an
// archive exported by either imports with the other.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "archive/export_window.h"
#include "archive/import_window.h"
#include "flows/flow_fixture.h"
#include "gui/picture_button.h"
#include "ipsec/ipsec_editor.h"
#include "platform/files.h"
#include "ssltls/ssltls_editor.h"
#include "ssltls/tunnel_file.h"
#include "support/run_process.h"

namespace vvc::test {
namespace {

namespace fs = std::filesystem;
using gui::Answer;

// The client's installation folder as the program sees it. kConfig keeps its trailing backslash so
// a file name can be appended directly, as in kConfig + "Branch.ovpn".
const std::string kInst = "C:\\Program Files\\OpenVPN";
const std::string kConfig = kInst + "\\config\\";
const std::string kAdapterClass =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// Reads the Connection\Name value of each subkey under the adapter class key, in the order
// RegEnumerate lists them. The first test expects exactly {"Office_1"}, so any adapter already in
// the prefix would fail it.
std::vector<std::string> AdapterNames() {
    std::vector<std::string> ids, names;
    platform::RegEnumerate(RegRoot::LocalMachine, kAdapterClass, nullptr, &ids);
    for (const auto& id : ids)
        names.push_back(RegString(GetRegistryValue(RegRoot::LocalMachine, kAdapterClass + "\\" + id + "\\Connection", "Name")));
    return names;
}

// Closes the drivers box, as a user does, once the installer has added its adapter.
class Answers : public gui::ScriptedDialogs {
protected:
    // Before answering the drivers box, polls for an adapter whose name starts with "LAN-". Every
    // other message goes straight to the scripted answers.
    Answer showMessage(const gui::MessageRequest& r) override {
        if (r.text == ssltls::kDriversText) {
            auto added = [] {
                for (const auto& n : AdapterNames())
                    if (n.rfind("LAN-", 0) == 0) return true;
                return false;
            };
            // The wait is at most 600 × 50 ms = 30 s. If no adapter appears, the box is answered
            // anyway, and the test's later AdapterNames check reports the problem.
            for (int i = 0; i < 600 && !added(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The queued answer is used up in both cases, so allAnswered in TearDown still holds.
        return ScriptedDialogs::showMessage(r);
    }
};

// Every file of a folder tree but the adapter list (its adapter identifiers are new
// on every machine), by relative path.
std::map<std::string, std::string> Tree(const fs::path& root) {
    // Keying by path relative to the root lets two trees under different roots be compared with
    // one EXPECT_EQ, whatever order the directory walk gives.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // The skip goes by file name alone, so a libadap32.dll at any depth is left out.
        if (!e.is_regular_file() || e.path().filename() == "libadap32.dll") continue;
        // Binary mode keeps CRLF line ends, so the comparison is byte for byte.
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), root).string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Builds the forms on the scripted answers, so each dialog a window opens is answered from the
// queue instead of waiting for a user.
class VarnookAndWindows : public FlowTest {
protected:
    VarnookAndWindows() {
        // A dialog with no queued answer fails the test instead of blocking it.
        answers.onUnexpected = [](const std::string& what) { ADD_FAILURE() << what; };
        forms = std::make_unique<gui::Forms>(answers);
    }
    // Destroys the forms first, while the answers they were built on still exist, then lets
    // pending events run.
    ~VarnookAndWindows() override {
        forms.reset();
        settle();
    }
    void SetUp() override {
        // Each test needs both variables; without them the test stops here.
        ASSERT_NE(std::getenv("VARNOOK"), nullptr) << "VARNOOK names the program";
        ASSERT_NE(std::getenv("VARNOOK_REG"), nullptr) << "the batch files reach the registry through it";
        // After the sample installation, these three files are the CA, public key and private key
        // that the tests pick in the editor and pass to varnook.
        laySample();
        prefix.put("C:\\certs\\ca.pem", "CA certificate\r\n");
        prefix.put("C:\\certs\\client.pem", "public key\r\n");
        prefix.put("C:\\certs\\client.key.pem", "private key\r\n");
    }
    // Runs FlowTest's teardown first, then requires every queued answer to have been used. A
    // leftover answer means a dialog the test expected never appeared.
    void TearDown() override {
        FlowTest::TearDown();
        EXPECT_TRUE(answers.allAnswered()) << answers.pending() << " queued answer(s) were not asked for";
    }

    // varnook on this test's prefix, or on another one.
    ProcessResult varnook(const std::vector<std::string>& args, const std::string& input = {},
                          const fs::path& on = {}) {
        // VARNOOK_PREFIX tells the child process which machine root to work on. An empty `on`
        // means this test's prefix, so varnook and the windows share files; another path gives a
        // separate machine.
        return RunProcess(std::getenv("VARNOOK"), args, input,
                          {{"VARNOOK_PREFIX", (on.empty() ? prefix.root() : on).string()}});
    }
    // Maps a program path such as "C:\\certs\\ca.pem" to its file under the prefix. varnook's file
    // options take these host paths.
    std::string native(const std::string& programPath) const { return prefix.native(programPath).string(); }

    // Typing key by key, after focusing the box, goes through the same input handling a user
    // triggers, unlike setText.
    static void type(QLineEdit* box, const QString& keys) {
        box->setFocus();
        QTest::keyClicks(box, keys);
    }

    // The forms hold a reference to this queue. The destructor resets forms before this member is
    // destroyed.
    Answers answers;
};

TEST_F(VarnookAndWindows, TheSameTunnelThroughTheEditorAndThroughVarnookGivesIdenticalFiles) {
    // SslTlsOnly is what makes the main window offer newSslTlsOnlyButton.
    writeSettings(ClientSettingsForm::SslTlsOnly);
    gui::MainWindow& m = start();
    click(m.newSslTlsOnlyButton);
    gui::SslTlsEditor* e = forms->find<gui::SslTlsEditor>();
    ASSERT_NE(e, nullptr);
    // A new SSL/TLS tunnel starts on the Client template, the same type passed to varnook below.
    ASSERT_EQ(e->selectedType(), "Client");
    type(e->nameEdit, "Office 1");
    type(e->remoteAddressEdit, "192.0.2.10");
    for (auto [button, file] : {std::pair{e->caRootButton, "C:\\certs\\ca.pem"}, std::pair{e->publicKeyButton, "C:\\certs\\client.pem"},
                                std::pair{e->privateKeyButton, "C:\\certs\\client.key.pem"}}) {
        // Each button opens a file dialog, so its answer must be queued before the click.
        answers.answerOpenFile(std::string(file));
        click(button);
    }
    // The drivers box appears during the save; Answers holds this Ok until the installer's adapter
    // shows up.
    answers.answerMessage(Answer::Ok, std::string(ssltls::kDriversText));
    click(e->submitButton);
    ASSERT_EQ(forms->find<gui::SslTlsEditor>(), nullptr) << "the save closes the editor";
    // The name "Office 1" becomes "Office_1" for the adapter, as it does for the file
    // Office_1.ovpn.
    EXPECT_EQ(AdapterNames(), (std::vector<std::string>{"Office_1"}));

    // The same input to varnook, on a machine of its own (a new prefix: varnook lays
    // the sample installation there itself).
    const fs::path other = prefix.root() / "other-machine";
    const ProcessResult r = varnook({"add-ssltls", "--type", "Client", "--name", "Office 1", "--remote-address",
                                     "192.0.2.10", "--ca", native("C:\\certs\\ca.pem"), "--public-key",
                                     native("C:\\certs\\client.pem"), "--private-key",
                                     native("C:\\certs\\client.key.pem")},
                                    {}, other);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto byEditor = Tree(prefix.native(kConfig));
    const auto byVarnook = Tree(other / "drive_c" / "Program Files" / "OpenVPN" / "config");
    EXPECT_EQ(byVarnook, byEditor);
    // Both trees being empty would also compare equal; these counts make sure the tunnel file and
    // cert.txt were actually written.
    EXPECT_EQ(byEditor.count("Office_1.ovpn"), 1u);
    EXPECT_EQ(byEditor.count("cert.txt"), 1u);

    // varnook shows the editor's tunnel with the values typed into it.
    const ProcessResult shown = varnook({"show", "Office_1", "--kind", "ssltls"});
    // Port 1194 was never typed: it is the template default, which both the editor and varnook
    // fill in.
    EXPECT_TRUE(shown.out.find("remote-address: 192.0.2.10\nremote-port: 1194\n") != std::string::npos) << shown.out;
}

// Options left out of add-ipsec are what the editor starts with: the same tunnel
// saved in the editor untouched and made by varnook gives the same ipsec.conf.
TEST_F(VarnookAndWindows, AddIpsecLeavesOutWhatTheEditorLeavesAtItsDefaults) {
    // Both is needed for newIpsecButton; SslTlsOnly would not offer IPsec.
    writeSettings(ClientSettingsForm::Both);
    gui::MainWindow& m = start();
    click(m.newIpsecButton);
    gui::IpsecEditor* i = forms->find<gui::IpsecEditor>();
    ASSERT_NE(i, nullptr);
    i->configurationTypeBox->setCurrentIndex(1);
    // Lets the handlers of the type change run before the text is checked and the preshared key
    // box is typed into.
    settle();
    ASSERT_EQ(i->configurationTypeBox->currentText().toStdString(), "Preshared key");
    type(i->configNameEdit, "branch");
    type(i->ipAddressEdit, "198.51.100.7");
    type(i->remoteSubnetEdit, "10.2.0.0/16");
    type(i->presharedKeyEdit, "s3cret");
    click(i->submitButton);
    ASSERT_EQ(forms->find<gui::IpsecEditor>(), nullptr);

    const fs::path other = prefix.root() / "other-machine";
    // The key is read from the first line of standard input, without its line end, so "s3cret\n"
    // gives the same key that was typed.
    const ProcessResult r = varnook({"add-ipsec", "--auth", "psk", "--name", "branch", "--ip", "198.51.100.7",
                                     "--remote-subnet", "10.2.0.0/16", "--psk-stdin"},
                                    "s3cret\n", other);
    ASSERT_EQ(r.code, 0) << r.err;
    // The editor left every other option at its start value, so varnook's defaults must give this
    // file byte for byte.
    std::ifstream in(other / "drive_c" / "Program Files" / "OpenVPN" / "ipsec" / "ipsec.conf", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              prefix.get(kInst + "\\ipsec\\ipsec.conf"));
}

TEST_F(VarnookAndWindows, TheWindowsListAndLoadWhatVarnookMade) {
    // With --no-adapter no installer runs and no drivers box appears, which is why no answer is
    // queued in this test.
    ASSERT_EQ(varnook({"add-ssltls", "--type", "Client", "--name", "Branch", "--remote-address", "198.51.100.4",
                       "--remote-port", "443", "--ca", native("C:\\certs\\ca.pem"), "--no-adapter"})
                  .code,
              0);
    // Unlike the defaults test, --network ras is given explicitly.
    ASSERT_EQ(varnook({"add-ipsec", "--auth", "psk", "--name", "Home", "--ip", "203.0.113.9", "--remote-subnet",
                       "10.2.0.0/16", "--network", "ras", "--psk-stdin"},
                      "pre shared\n")
                  .code,
              0);
    writeSettings(ClientSettingsForm::Both);
    gui::MainWindow& m = start();
    // IPsec entries are listed before SSL/TLS ones, each followed by three spaces and its kind.
    // This fixes the rows: 0 is Home, 1 is Branch.
    ASSERT_EQ(m.entries(), (std::vector<std::string>{"Home   (IPsec)", "Branch   (SSL/TLS)"}));

    FlowTest::doubleClick(m.tunnelList, 1);
    gui::SslTlsEditor* e = forms->find<gui::SslTlsEditor>();
    ASSERT_TRUE(e && e->isVisible());
    EXPECT_EQ(e->nameEdit->text().toStdString(), "Branch");
    EXPECT_EQ(e->selectedType(), "Client");
    EXPECT_EQ(e->remoteAddressEdit->text().toStdString(), "198.51.100.4");
    EXPECT_EQ(e->remotePortEdit->text().toStdString(), "443");
    // varnook copied the CA into the config folder as NAME_CA.pem, and the editor shows that copy
    // rather than C:\certs\ca.pem.
    EXPECT_EQ(e->caRootEdit->text().toStdString(), kConfig + "Branch_CA.pem");
    click(e->closeButton);

    // main() is read again after the SSL/TLS editor was closed.
    FlowTest::doubleClick(main().tunnelList, 0);
    gui::IpsecEditor* i = forms->find<gui::IpsecEditor>();
    ASSERT_TRUE(i && i->isVisible());
    EXPECT_EQ(i->configNameEdit->text().toStdString(), "Home");
    EXPECT_EQ(i->configurationTypeBox->currentText().toStdString(), "Preshared key");
    EXPECT_EQ(i->ipAddressEdit->text().toStdString(), "203.0.113.9");
    // The editor shows the preshared key, which varnook's show never prints.
    EXPECT_EQ(i->presharedKeyEdit->text().toStdString(), "pre shared");
    click(i->closeButton);
}

TEST_F(VarnookAndWindows, AnArchiveExportedByEitherImportsWithTheOther) {
    ASSERT_EQ(varnook({"add-ssltls", "--type", "Client", "--name", "Branch", "--remote-address", "198.51.100.4",
                       "--ca", native("C:\\certs\\ca.pem"), "--no-adapter"})
                  .code,
              0);
    // Snapshot of varnook's files, so each import below can be checked against the original bytes.
    const std::string tunnel = prefix.get(kConfig + "Branch.ovpn");
    const std::string ca = prefix.get(kConfig + "Branch_CA.pem");
    writeSettings(ClientSettingsForm::SslTlsOnly);
    gui::MainWindow& m = start();

    // The window's encrypted export, imported by varnook.
    trigger(m.exportAction);
    gui::ExportWindow& zip = forms->exportWindow();
    // With encryption on, the export asks for a password twice; both answers are queued before the
    // click.
    zip.encryptBox->setChecked(true);
    answers.answerInput("window pass", "Enter password:");
    answers.answerInput("window pass", "Confirm password:");
    answers.answerMessage(Answer::Ok, "Exported to: ");
    click(zip.exportButton);
    click(zip.closeButton);
    // The window's export goes to the default user's desktop folder under the prefix, which is
    // then handed to varnook as a host path.
    const std::string windowArchive = native("C:\\Users\\Default\\Desktop\\Varnook tunnels\\varnook.zip");
    // Both files are deleted so the import has to recreate them. With nothing to replace, no
    // --replace or --keep is needed.
    platform::DeleteFile(kConfig + "Branch.ovpn");
    platform::DeleteFile(kConfig + "Branch_CA.pem");
    ProcessResult r = varnook({"import", windowArchive, "--password-stdin"}, "window pass\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(prefix.get(kConfig + "Branch.ovpn"), tunnel);
    EXPECT_EQ(prefix.get(kConfig + "Branch_CA.pem"), ca);

    // varnook's encrypted export, imported by the window.
    const std::string cliArchive = (prefix.root() / "cli.zip").string();
    // varnook writes its archive at the prefix root, outside the config folder, so deleting the
    // tunnel files leaves it in place.
    r = varnook({"export", "--to", cliArchive, "--password-stdin"}, "cli pass\n");
    ASSERT_EQ(r.code, 0) << r.err;
    platform::DeleteFile(kConfig + "Branch.ovpn");
    platform::DeleteFile(kConfig + "Branch_CA.pem");
    trigger(main().importAction);
    gui::ImportWindow& unzip = forms->importWindow();
    // The path is set directly; the import window asks for the password only once it finds the
    // archive encrypted.
    unzip.archivePathEdit->setText(QString::fromStdString(cliArchive));
    answers.answerInput("cli pass", "encrypted");
    answers.answerMessage(Answer::Ok, "imported");
    click(unzip.importButton);
    EXPECT_EQ(prefix.get(kConfig + "Branch.ovpn"), tunnel);
    EXPECT_EQ(prefix.get(kConfig + "Branch_CA.pem"), ca);
}

}  // namespace
}  // namespace vvc::test
